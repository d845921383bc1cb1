#include "Shared/ForeignCodeSettings.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace tilio {

namespace {
constexpr std::array<std::string_view, 3> loader{"LD_PRELOAD", "LD_LIBRARY_PATH", "LD_AUDIT"};
// Folders of plugins, plugins to load by name, and the graphics library the toolkit opens.
constexpr std::array<std::string_view, 5> toolkit{"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH",
                                                  "QT_QPA_GENERIC_PLUGINS", "QT_QPA_PLATFORMTHEME", "QT_VULKAN_LIB"};
// A folder of platform plugins, and what the generic-plugin and theme variables say; each
// takes the next argument as its value, and the toolkit reads it after one dash or two.
constexpr std::array<std::string_view, 3> options{"platformpluginpath", "plugin", "platformtheme"};

bool sets(std::string_view entry, std::string_view name) {
    return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

bool isToolkitOption(std::string_view argument) {
    if (argument.starts_with("--"))
        argument.remove_prefix(2);
    else if (argument.starts_with("-"))
        argument.remove_prefix(1);
    else
        return false;
    return std::find(options.begin(), options.end(), argument) != options.end();
}

// Calls `visit` with each NUL-ended entry of `block` until it returns true; that entry, or none.
template <typename Visit>
std::optional<std::string_view> firstEntry(std::string_view block, Visit visit) {
    while (!block.empty()) {
        const auto end = block.find('\0');
        const auto entry = block.substr(0, end);
        if (visit(entry)) return entry;
        if (end == std::string_view::npos) break;
        block.remove_prefix(end + 1);
    }
    return std::nullopt;
}
}  // namespace

std::optional<std::string> ForeignCodeSettings::variableIn(std::string_view environment) {
    std::optional<std::string> found;
    firstEntry(environment, [&](std::string_view entry) {
        for (std::string_view name : loader)
            if (sets(entry, name)) found = std::string(name);
        for (std::string_view name : toolkit)
            if (sets(entry, name)) found = std::string(name);
        return found.has_value();
    });
    return found;
}

std::optional<std::string> ForeignCodeSettings::optionIn(std::string_view commandLine) {
    bool first = true;
    const auto found = firstEntry(commandLine, [&](std::string_view argument) {
        return !std::exchange(first, false) && isToolkitOption(argument);
    });
    return found ? std::optional<std::string>(*found) : std::nullopt;
}

bool ForeignCodeSettings::setsToolkitVariable(std::string_view entry) {
    return std::any_of(toolkit.begin(), toolkit.end(), [&](std::string_view name) { return sets(entry, name); });
}

std::vector<std::string> ForeignCodeSettings::withoutToolkitOptions(const std::vector<std::string>& arguments) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0 && isToolkitOption(arguments[i])) {
            ++i;  // and its value
            continue;
        }
        kept.push_back(arguments[i]);
    }
    return kept;
}

}  // namespace tilio
