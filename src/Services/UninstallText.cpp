#include "Services/UninstallText.hpp"

#include <memory>
#include <mutex>

namespace tilio {

namespace {
std::mutex gMutex;
std::shared_ptr<const std::function<std::string(const std::string&)>> gLookup;
}  // namespace

std::string UninstallText::localized(std::string_view key) {
    std::shared_ptr<const std::function<std::string(const std::string&)>> lookup;
    {
        std::lock_guard lock(gMutex);
        lookup = gLookup;
    }
    if (!lookup || !*lookup) return std::string(key);
    return (*lookup)(std::string(key));
}

void UninstallText::setLookup(std::function<std::string(const std::string&)> lookup) {
    std::lock_guard lock(gMutex);
    gLookup = std::make_shared<const std::function<std::string(const std::string&)>>(std::move(lookup));
}

std::string UninstallText::format(std::string_view format, const std::vector<std::string>& arguments) {
    std::string text;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '@') {
            if (next < arguments.size()) text += arguments[next++];
            ++i;
        } else {
            text.push_back(format[i]);
        }
    }
    return text;
}

}  // namespace tilio
