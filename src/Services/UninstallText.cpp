/*
 * Returns the uninstall engine's texts through a lookup that can be replaced, falling back to
 * TilioL10n when none is set, and formats them with TilioL10n's placeholders. The lookup is held
 * in a shared pointer, so a caller keeps using the copy it took even if another thread replaces
 * it.
 */
#include "Services/UninstallText.hpp"

#include <memory>
#include <mutex>

#include "Support/TilioL10n.hpp"

namespace tilio {

namespace {
std::mutex gMutex;
std::shared_ptr<const std::function<std::string(const std::string&)>> gLookup;
}  // namespace

std::string UninstallText::localized(std::string_view key) {
    std::shared_ptr<const std::function<std::string(const std::string&)>> lookup;
    {
        std::lock_guard lock(gMutex);
        // Only the pointer copy is locked; the lookup itself runs outside the lock.
        lookup = gLookup;
    }
    // Setting an empty function also restores the TilioL10n fallback.
    if (!lookup || !*lookup) return TilioL10n::localizedString(key);
    return (*lookup)(std::string(key));
}

void UninstallText::setLookup(std::function<std::string(const std::string&)> lookup) {
    std::lock_guard lock(gMutex);
    gLookup = std::make_shared<const std::function<std::string(const std::string&)>>(std::move(lookup));
}

std::string UninstallText::format(std::string_view format, const std::vector<std::string>& arguments) {
    std::vector<TilioL10n::Argument> values(arguments.begin(), arguments.end());
    return TilioL10n::format(format, values);
}

}  // namespace tilio
