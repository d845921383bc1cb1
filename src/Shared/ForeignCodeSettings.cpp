#include "Shared/ForeignCodeSettings.hpp"

#include <algorithm>
#include <array>

#include "Platform/Processes/LaunchEnvironment.hpp"

namespace tilio {

namespace {
constexpr std::array<std::string_view, 3> loader{"LD_PRELOAD", "LD_LIBRARY_PATH", "LD_AUDIT"};
// Folders of plugins and the graphics library the toolkit opens: left out whatever they hold.
constexpr std::array<std::string_view, 3> toolkitPaths{"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_VULKAN_LIB"};
// The theme and the generic plugins, looked up by name among the plugins the toolkit finds.
constexpr std::array<std::string_view, 2> toolkitNames{"QT_QPA_PLATFORMTHEME", "QT_QPA_GENERIC_PLUGINS"};
// Each takes the next argument as its value, and the toolkit reads it after one dash or two:
// a folder of platform plugins, and what the theme and generic-plugin variables say.
constexpr std::string_view pathOption = "platformpluginpath";
constexpr std::array<std::string_view, 2> nameOptions{"platformtheme", "plugin"};

bool sets(std::string_view entry, std::string_view name) {
    return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

template <std::size_t count>
bool setsOneOf(std::string_view entry, const std::array<std::string_view, count>& names) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view name) { return sets(entry, name); });
}

// Plugin keys with their ":" parameters and "," lists. No "/", so nothing in it names a folder or a
// file; no "-" first, so the toolkit, pairing its options otherwise, cannot read it as an option.
bool plainNames(std::string_view value) {
    if (value.starts_with('-')) return false;
    return std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("._-:=,").find(c) != std::string_view::npos;
    });
}

std::optional<std::string_view> toolkitOption(std::string_view argument) {
    if (argument.starts_with("--"))
        argument.remove_prefix(2);
    else if (argument.starts_with("-"))
        argument.remove_prefix(1);
    else
        return std::nullopt;
    if (argument == pathOption || std::find(nameOptions.begin(), nameOptions.end(), argument) != nameOptions.end())
        return argument;
    return std::nullopt;
}

// The indexes of `arguments` (the program's name first) the program leaves out, in order: each
// option it leaves out, then its value when there is one. A theme or plugin option with plain
// names stays with its value, which is then no option of its own, as the toolkit pairs them.
std::vector<std::size_t> leftOutIndexes(const std::vector<std::string_view>& arguments) {
    std::vector<std::size_t> leftOut;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const auto option = toolkitOption(arguments[i]);
        if (!option) continue;
        const bool valued = i + 1 < arguments.size();
        if (*option != pathOption && valued && plainNames(arguments[i + 1])) {
            ++i;
            continue;
        }
        leftOut.push_back(i);
        if (valued) leftOut.push_back(++i);
    }
    return leftOut;
}

// The NUL-ended entries of `block`.
std::vector<std::string_view> entriesOf(std::string_view block) {
    std::vector<std::string_view> entries;
    while (!block.empty()) {
        const auto end = block.find('\0');
        entries.push_back(block.substr(0, end));
        if (end == std::string_view::npos) break;
        block.remove_prefix(end + 1);
    }
    return entries;
}
}  // namespace

std::optional<std::string> ForeignCodeSettings::variableIn(std::string_view environment) {
    for (std::string_view entry : entriesOf(environment)) {
        for (std::string_view name : loader)
            if (sets(entry, name)) return std::string(name);
        if (leavesOut(entry)) return std::string(entry.substr(0, entry.find('=')));
    }
    return std::nullopt;
}

std::optional<std::string> ForeignCodeSettings::optionIn(std::string_view commandLine) {
    const auto arguments = entriesOf(commandLine);
    const auto leftOut = leftOutIndexes(arguments);
    if (leftOut.empty()) return std::nullopt;
    return std::string(arguments[leftOut.front()]);
}

bool ForeignCodeSettings::leavesOut(std::string_view entry) {
    if (setsOneOf(entry, toolkitPaths)) return true;
    return setsOneOf(entry, toolkitNames) && !plainNames(entry.substr(entry.find('=') + 1));
}

std::vector<std::string> ForeignCodeSettings::withoutToolkitOptions(const std::vector<std::string>& arguments) {
    const auto leftOut = leftOutIndexes(std::vector<std::string_view>(arguments.begin(), arguments.end()));
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < arguments.size(); ++i)
        if (!std::binary_search(leftOut.begin(), leftOut.end(), i)) kept.push_back(arguments[i]);
    return kept;
}

std::optional<ForeignCodeSettings::Start> ForeignCodeSettings::startAgain(const std::vector<std::string>& arguments,
                                                                          const char* const* environment) {
    Start start{withoutToolkitOptions(arguments), {}};
    std::vector<std::string> carried = LaunchEnvironment::carried(environment);
    const std::size_t carriedBefore = carried.size();
    for (const char* const* entry = environment; *entry; ++entry) {
        if (leavesOut(*entry))
            carried.emplace_back(*entry);
        else if (!LaunchEnvironment::isCarrier(*entry))
            start.environment.emplace_back(*entry);
    }
    if (carried.size() == carriedBefore && start.arguments.size() == arguments.size()) return std::nullopt;
    if (!carried.empty()) start.environment.push_back(LaunchEnvironment::carrier(carried));
    return start;
}

}  // namespace tilio
