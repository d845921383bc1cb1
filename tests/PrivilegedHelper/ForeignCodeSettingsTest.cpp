#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Processes/LaunchEnvironment.hpp"
#include "PrivilegedHelper/CallerValidator.hpp"
#include "Shared/ForeignCodeSettings.hpp"

using namespace tilio;
using namespace std::string_literals;

namespace {
enum class Verdict {
    kept,     // the program keeps it and the helper accepts it
    leftOut,  // the program starts again without it, and the helper refuses a caller started with it
    refused,  // the program keeps it (the loader acted on it before the program ran) and the helper refuses it
};

const std::string plain = "HOME=/home/ann\0PATH=/usr/bin\0"s;
const std::string plainCommandLine = "/usr/bin/Tilio\0--launched-at-login\0"s;

// The helper's verdict on a caller, not dumpable, untraced and in its user namespace, started so: empty when accepted.
std::string refusal(const std::string& environment, const std::string& commandLine) {
    CallerProcessFacts facts;
    facts.inHelpersUserNamespace = true;
    facts.startEnvironment = environment;
    facts.commandLine = commandLine;
    const auto judged = CallerValidator::judgeProcess(facts, 1000, true);
    return judged ? std::string() : judged.error().message;
}

std::string commandLineOf(const std::vector<std::string>& arguments) {
    std::string line;
    for (const auto& argument : arguments) line += argument + '\0';
    return line;
}

std::vector<const char*> environmentOf(const std::vector<std::string>& entries) {
    std::vector<const char*> pointers;
    for (const auto& entry : entries) pointers.push_back(entry.c_str());
    pointers.push_back(nullptr);
    return pointers;
}
}  // namespace

// One line for the program and the helper: what the program leaves out of its own start the
// helper refuses, and what it keeps the helper accepts, but for the loader's variables. A theme
// named by plain names stays; a value that could name a folder or a file goes, and generic
// plugins go whatever they are called.
TEST(ForeignCodeSettings, TheProgramAndTheHelperDrawOneLineThroughTheVariables) {
    struct Case {
        std::string entry;
        Verdict verdict;
    };
    const std::vector<Case> cases = {
        {"QT_PLUGIN_PATH=/opt/kde/plugins", Verdict::leftOut},
        {"QT_PLUGIN_PATH=", Verdict::leftOut},
        {"QT_QPA_PLATFORM_PLUGIN_PATH=plugins", Verdict::leftOut},
        {"QT_VULKAN_LIB=libvulkan.so.1", Verdict::leftOut},
        {"QT_QPA_PLATFORMTHEME=qt6ct", Verdict::kept},
        {"QT_QPA_PLATFORMTHEME=gtk3:dark.v2", Verdict::kept},
        {"QT_QPA_PLATFORMTHEME=", Verdict::kept},
        {"QT_QPA_PLATFORMTHEME=/home/ann/themes/libevil.so", Verdict::leftOut},
        {"QT_QPA_PLATFORMTHEME=../../tmp/evil", Verdict::leftOut},
        {"QT_QPA_PLATFORMTHEME=qt6ct/", Verdict::leftOut},
        {"QT_QPA_PLATFORMTHEME=~", Verdict::leftOut},
        {"QT_QPA_PLATFORMTHEME=qt6ct ", Verdict::leftOut},
        {"QT_QPA_PLATFORMTHEME=qt6ct\xff", Verdict::leftOut},
        {"QT_QPA_GENERIC_PLUGINS=tslib", Verdict::leftOut},
        {"QT_QPA_GENERIC_PLUGINS=evdevtouch,tuiotouch:udp=3333", Verdict::leftOut},
        {"QT_QPA_GENERIC_PLUGINS=evdevtouch:/dev/input/event3", Verdict::leftOut},
        {"QT_QPA_GENERIC_PLUGINS=", Verdict::leftOut},
        {"QT_QPA_PLATFORM=xcb", Verdict::kept},
        {"QT_STYLE_OVERRIDE=fusion", Verdict::kept},
        {"QT_PLUGIN_PATHS=/p", Verdict::kept},
        {"MY_QT_PLUGIN_PATH=/p", Verdict::kept},
        {"LD_LIBRARY_PATH=/l", Verdict::refused},
        {"LD_PRELOAD=/tmp/x.so", Verdict::refused},
        // What the program carries through its own start is no setting of the toolkit.
        {LaunchEnvironment::carrier(4242, {"QT_PLUGIN_PATH=/opt/kde/plugins", "LD_PRELOAD=/tmp/x.so"}), Verdict::kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(ForeignCodeSettings::leavesOut(c.entry), c.verdict == Verdict::leftOut);
        const std::string name = c.entry.substr(0, c.entry.find('='));
        const std::string refused = c.verdict == Verdict::kept ? "" : "it was started with " + name;
        EXPECT_EQ(refusal(plain + c.entry + '\0' + plain, plainCommandLine), refused);
        EXPECT_EQ(ForeignCodeSettings::variableIn(c.entry), c.verdict == Verdict::kept ? std::nullopt : std::optional(name));
    }
}

// The options the same: each left out with its value, paired as the toolkit pairs them, and
// everything else kept in its order. The program started again without them is accepted.
// A theme by name stays; a generic plugin goes whatever it is called.
TEST(ForeignCodeSettings, TheProgramAndTheHelperDrawOneLineThroughTheOptions) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> kept;
        std::string refused;  // the helper's refusal of the arguments as given; empty: accepted
    };
    const std::vector<Case> cases = {
        {"none", {"Tilio", "--launched-at-login"}, {"Tilio", "--launched-at-login"}, ""},
        {"a theme by name", {"Tilio", "-platformtheme", "qt6ct", "-platform", "xcb"},
         {"Tilio", "-platformtheme", "qt6ct", "-platform", "xcb"}, ""},
        {"a plugin by name", {"Tilio", "--plugin", "tuiotouch:udp=3333", "-platform", "xcb"},
         {"Tilio", "-platform", "xcb"}, "it was started with --plugin"},
        {"the touchscreen library's plugin", {"Tilio", "-plugin", "tslib", "--launched-at-login"},
         {"Tilio", "--launched-at-login"}, "it was started with -plugin"},
        {"a folder of platform plugins, whatever it is called",
         {"Tilio", "-platformpluginpath", "plugins", "--launched-at-login"}, {"Tilio", "--launched-at-login"},
         "it was started with -platformpluginpath"},
        {"a theme that is a path", {"Tilio", "--platformtheme", "/home/ann/libevil.so", "-platform", "xcb"},
         {"Tilio", "-platform", "xcb"}, "it was started with --platformtheme"},
        {"a plugin with a device path", {"Tilio", "-plugin", "evdevtouch:/dev/input/event3"}, {"Tilio"},
         "it was started with -plugin"},
        {"a name kept beside a folder and a plugin left out",
         {"Tilio", "-platformtheme", "qt6ct", "-platformpluginpath", "/p", "-plugin", "tuiotouch"},
         {"Tilio", "-platformtheme", "qt6ct"}, "it was started with -platformpluginpath"},
        // Taken as the theme's name, "-platformpluginpath" would be the toolkit's option with "/p" its folder.
        {"an option where a name should be", {"Tilio", "-platformtheme", "-platformpluginpath", "/p"}, {"Tilio", "/p"},
         "it was started with -platformtheme"},
        {"an option where a plugin should be", {"Tilio", "-plugin", "-platformpluginpath", "/p"}, {"Tilio", "/p"},
         "it was started with -plugin"},
        {"an option without its value, last", {"Tilio", "--launched-at-login", "--platformtheme"},
         {"Tilio", "--launched-at-login"}, "it was started with --platformtheme"},
        {"forms the toolkit does not read", {"-plugin", "-platformpluginpath=/p", "---plugin", "plugin"},
         {"-plugin", "-platformpluginpath=/p", "---plugin", "plugin"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ForeignCodeSettings::withoutToolkitOptions(c.arguments), c.kept);
        EXPECT_EQ(refusal(plain, commandLineOf(c.arguments)), c.refused);
        EXPECT_EQ(refusal(plain, commandLineOf(c.kept)), "");
    }
}

// Starting again leaves out the arguments and variables above and carries the variables for the
// processes the program starts, written for the process that starts again: they get the
// environment it was started with, byte for byte. What was handed back to the start carries on
// unless the start sets it again, and then its own value wins. The start it makes needs no
// other, and the helper accepts it.
TEST(ForeignCodeSettings, StartingAgainCarriesWhatItLeavesOutForTheProcessesItStarts) {
    const std::string folder = "QT_PLUGIN_PATH=/opt/kde/plugins:/home/ann/plug ins\xff=";
    const std::string theme = "QT_QPA_PLATFORMTHEME=qt6ct";
    const std::string devices = "QT_QPA_GENERIC_PLUGINS=tslib";
    const pid_t pid = 4242;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        std::vector<std::string> handedBack;
        std::optional<std::vector<std::string>> carried;  // none: no start again
    };
    const std::vector<Case> cases = {
        {"nothing to leave out", {"Tilio"}, {"HOME=/home/ann", theme}, {}, std::nullopt},
        {"nothing to leave out, something handed back", {"Tilio"}, {"HOME=/home/ann"}, {folder}, std::nullopt},
        {"variables",
         {"Tilio", "--launched-at-login"},
         {"HOME=/home/ann", folder, theme, devices, "PATH=/usr/bin"},
         {},
         std::vector<std::string>{folder, devices}},
        {"an option only", {"Tilio", "-platformpluginpath", "/p"}, {"HOME=/home/ann", theme}, {}, std::vector<std::string>{}},
        {"a name set twice: the first, as the toolkit reads it",
         {"Tilio"},
         {devices, "QT_QPA_GENERIC_PLUGINS=evdevtouch"},
         {},
         std::vector<std::string>{devices}},
        {"what was handed back and more, the start's own value first",
         {"Tilio"},
         {"HOME=/home/ann", "QT_PLUGIN_PATH=/new", devices},
         {folder, "QT_VULKAN_LIB=libvulkan.so.1"},
         std::vector<std::string>{"QT_PLUGIN_PATH=/new", devices, "QT_VULKAN_LIB=libvulkan.so.1"}},
        {"a carrier in the environment is not carried on",
         {"Tilio"},
         {"HOME=/home/ann", LaunchEnvironment::carrier(pid, {"STALE=1"}), devices},
         {},
         std::vector<std::string>{devices}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto environment = environmentOf(c.environment);
        const auto start = ForeignCodeSettings::startAgain(c.arguments, environment.data(), c.handedBack, pid);
        ASSERT_EQ(start.has_value(), c.carried.has_value());
        if (!start) continue;
        EXPECT_EQ(start->arguments, ForeignCodeSettings::withoutToolkitOptions(c.arguments));
        std::string startEnvironment;
        for (const auto& entry : start->environment) startEnvironment += entry + '\0';
        EXPECT_EQ(refusal(startEnvironment, commandLineOf(start->arguments)), "");
        const auto again = environmentOf(start->environment);
        EXPECT_FALSE(ForeignCodeSettings::startAgain(start->arguments, again.data(), {}, pid).has_value());

        EXPECT_EQ(LaunchEnvironment::carried(again.data(), pid), *c.carried);
        EXPECT_TRUE(LaunchEnvironment::carried(again.data(), pid + 1).empty()) << "written for this process only";
        std::vector<std::string> kept;
        for (const auto& entry : c.environment)
            if (!ForeignCodeSettings::leavesOut(entry) && !LaunchEnvironment::isCarrier(entry)) kept.push_back(entry);
        EXPECT_EQ(LaunchEnvironment::merged(again.data(), {}), kept);
    }
}
