/*
 * Gives each uninstall-list row, which holds either the application or one data item in a variant,
 * a uniform title, path, size and badge test, and builds a plan's rows with the application first.
 * The two static helpers work on paths alone: one looks for protected Library folders by
 * substring, and the other inserts zero-width spaces so long paths wrap.
 */
#include "Views/Uninstaller/Core/UninstallDisplayTarget.hpp"

#include <array>
#include <string_view>

namespace tilio {

namespace {
// Merges several lambdas into one callable, so std::visit picks the lambda whose parameter matches
// the active alternative.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;
}  // namespace

// A custom name set on the item wins over its display name. A data item shows only its file name,
// so two items in different folders can share a title.
std::string UninstallDisplayTarget::title() const {
    return std::visit(Overloaded{[](const App& app) { return app.item.customDisplayName.value_or(app.item.displayName); },
                                 [](const ApplicationUninstallTarget& target) { return target.url.filename().string(); }},
                      value);
}

std::string UninstallDisplayTarget::id() const { return url().string(); }

const std::filesystem::path& UninstallDisplayTarget::url() const {
    return std::visit(Overloaded{[](const App& app) -> const std::filesystem::path& { return app.url; },
                                 [](const ApplicationUninstallTarget& target) -> const std::filesystem::path& {
                                     return target.url;
                                 }},
                      value);
}

std::int64_t UninstallDisplayTarget::byteCount() const {
    return std::visit(Overloaded{[](const App& app) { return app.byteCount; },
                                 [](const ApplicationUninstallTarget& target) { return target.byteCount; }},
                      value);
}

// Only data items can carry the badge; the application row always answers false.
bool UninstallDisplayTarget::mayCarryPermissionBadge() const {
    const auto* target = std::get_if<ApplicationUninstallTarget>(&value);
    return target && requiresFullDiskAccess(target->url);
}

std::vector<UninstallDisplayTarget> UninstallDisplayTarget::forPlan(const LaunchItem& item,
                                                                    const ApplicationUninstallPlan& plan) {
    std::vector<UninstallDisplayTarget> targets;
    targets.push_back({App{item, plan.appURL, plan.appByteCount}});
    for (const auto& target : plan.dataTargets) targets.push_back({target});
    return targets;
}

bool UninstallDisplayTarget::requiresFullDiskAccess(const std::filesystem::path& url) {
    static constexpr std::array<std::string_view, 6> folders{
        "/Library/Containers/",     "/Library/Group Containers/", "/Library/Application Scripts/",
        "/Library/Mail/",           "/Library/Messages/",         "/Library/Safari/"};
    // Normalising and dropping trailing slashes turns a protected folder itself, such as
    // "/Users/a/Library/Mail/", into ".../Library/Mail", which no longer matches, while
    // ".../Library/Mail/V10" does. The size check keeps a lone "/".
    std::string path = url.lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();  // a file URL's path has no trailing slash
    for (auto folder : folders)
        if (path.find(folder) != std::string::npos) return true;
    return false;
}

std::string UninstallDisplayTarget::breakablePath(const std::string& path) {
    // After every slash, and inside a long run without one (identifiers, hashes)
    // every `longestRun` characters, so the path wraps instead of running on.
    constexpr int longestRun = 24;
    std::string shown;
    shown.reserve(path.size() + path.size() / 4);
    int run = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        shown += c;
        if (c == '/' || c == ' ') {
            if (c == '/') shown += "\u200B";
            run = 0;
            continue;
        }
        // Runs count characters, not bytes: a byte ends a character unless the next byte is a
        // UTF-8 continuation byte (10xxxxxx). A space resets the run without a marker. No marker
        // is added before a slash or space, which break anyway. A 50-character hash gets markers
        // after its 24th and 48th characters.
        const bool endsCharacter = i + 1 == path.size() || (static_cast<unsigned char>(path[i + 1]) & 0xC0) != 0x80;
        if (endsCharacter && ++run >= longestRun && i + 1 < path.size() && path[i + 1] != '/' && path[i + 1] != ' ') {
            shown += "\u200B";
            run = 0;
        }
    }
    return shown;
}

}  // namespace tilio
