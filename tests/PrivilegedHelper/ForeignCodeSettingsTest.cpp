#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Shared/ForeignCodeSettings.hpp"

using namespace tilio;

// The program starts itself again without the toolkit's plugin settings: only
// they go, each option with its value, and everything else stays in its order.
TEST(ForeignCodeSettings, TheProgramLeavesOutTheToolkitsPluginSettingsAndKeepsTheRest) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"none", {"Tilio", "--launched-at-login"}, {"Tilio", "--launched-at-login"}},
        {"each option with its value",
         {"Tilio", "-platformpluginpath", "/p", "--launched-at-login", "--plugin", "tuiotouch", "-platformtheme", "x",
          "-platform", "xcb"},
         {"Tilio", "--launched-at-login", "-platform", "xcb"}},
        {"an option without its value, last", {"Tilio", "--launched-at-login", "--platformpluginpath"},
         {"Tilio", "--launched-at-login"}},
        {"forms the toolkit does not read", {"-plugin", "-platformpluginpath=/p", "---plugin", "plugin"},
         {"-plugin", "-platformpluginpath=/p", "---plugin", "plugin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ForeignCodeSettings::withoutToolkitOptions(c.arguments), c.kept);
    }

    struct Entry {
        const char* entry;
        bool left;
    };
    const Entry entries[] = {
        {"QT_PLUGIN_PATH=/p", true},        {"QT_QPA_PLATFORM_PLUGIN_PATH=", true},
        {"QT_QPA_GENERIC_PLUGINS=x", true}, {"QT_QPA_PLATFORMTHEME=gtk3", true},
        {"QT_VULKAN_LIB=/l.so", true},      {"QT_QPA_PLATFORM=xcb", false},
        {"QT_PLUGIN_PATHS=/p", false},      {"MY_QT_PLUGIN_PATH=/p", false},
        // The loader has acted on these before the program runs, and the program may need them to start.
        {"LD_LIBRARY_PATH=/l", false},
    };
    for (const auto& e : entries) EXPECT_EQ(ForeignCodeSettings::setsToolkitVariable(e.entry), e.left) << e.entry;
}
