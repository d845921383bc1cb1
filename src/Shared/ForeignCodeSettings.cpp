#include "Shared/ForeignCodeSettings.hpp"

#include <algorithm>
#include <array>

#include "Platform/Processes/LaunchEnvironment.hpp"

namespace tilio {

namespace {
constexpr std::array<std::string_view, 3> loader{"LD_PRELOAD", "LD_LIBRARY_PATH", "LD_AUDIT"};
// Left out whatever they hold: folders of plugins, the graphics library the toolkit opens, and the
// generic plugins, which a launcher has no use for and which load more code as their own settings say.
constexpr std::array<std::string_view, 4> toolkitAlways{"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH",
                                                        "QT_VULKAN_LIB", "QT_QPA_GENERIC_PLUGINS"};
// The theme, looked up by name among the installed plugins.
constexpr std::string_view toolkitTheme = "QT_QPA_PLATFORMTHEME";
// Each takes the next argument as its value, and the toolkit reads it after one dash or two: a
// folder of platform plugins and generic plugins, left out whatever they say, and the theme.
constexpr std::array<std::string_view, 2> alwaysOptions{"platformpluginpath", "plugin"};
constexpr std::string_view themeOption = "platformtheme";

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
    if (argument == themeOption || std::find(alwaysOptions.begin(), alwaysOptions.end(), argument) != alwaysOptions.end())
        return argument;
    return std::nullopt;
}

// The indexes of `arguments` (the program's name first) the program leaves out, in order: each
// option it leaves out, then its value when there is one. A theme option with plain names stays
// with its value, which is then no option of its own, as the toolkit pairs them.
std::vector<std::size_t> leftOutIndexes(const std::vector<std::string_view>& arguments) {
    std::vector<std::size_t> leftOut;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const auto option = toolkitOption(arguments[i]);
        if (!option) continue;
        const bool valued = i + 1 < arguments.size();
        if (*option == themeOption && valued && plainNames(arguments[i + 1])) {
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
    if (setsOneOf(entry, toolkitAlways)) return true;
    return sets(entry, toolkitTheme) && !plainNames(entry.substr(entry.find('=') + 1));
}

std::vector<std::string> ForeignCodeSettings::withoutToolkitOptions(const std::vector<std::string>& arguments) {
    const auto leftOut = leftOutIndexes(std::vector<std::string_view>(arguments.begin(), arguments.end()));
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < arguments.size(); ++i)
        if (!std::binary_search(leftOut.begin(), leftOut.end(), i)) kept.push_back(arguments[i]);
    return kept;
}

std::optional<ForeignCodeSettings::Start> ForeignCodeSettings::startAgain(const std::vector<std::string>& arguments,
                                                                          const char* const* environment,
                                                                          const std::vector<std::string>& handedBack,
                                                                          pid_t pid) {
    Start start{withoutToolkitOptions(arguments), {}};
    std::vector<std::string> leftOut;
    for (const char* const* entry = environment; *entry; ++entry) {
        if (leavesOut(*entry))
            leftOut.emplace_back(*entry);
        else if (!LaunchEnvironment::isCarrier(*entry))
            start.environment.emplace_back(*entry);
    }
    if (leftOut.empty() && start.arguments.size() == arguments.size()) return std::nullopt;
    // What this start left out wins over what was handed back to it; of a name set twice, the
    // value the toolkit would have read, the first.
    std::vector<const char*> ownEntries;
    for (const auto& entry : leftOut) {
        const std::string_view name(entry.data(), entry.find('='));
        if (std::none_of(ownEntries.begin(), ownEntries.end(), [&](const char* e) { return sets(e, name); }))
            ownEntries.push_back(entry.c_str());
    }
    ownEntries.push_back(nullptr);
    const auto carried = LaunchEnvironment::merged(ownEntries.data(), handedBack);
    if (!carried.empty()) start.environment.push_back(LaunchEnvironment::carrier(pid, carried));
    return start;
}

}  // namespace tilio
