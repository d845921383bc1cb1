/*
 * Saves a window grab of every settings pane in each of three languages, naming each file after
 * the pane and the language, and asserts only that each pane has a view.
 */
#include <gtest/gtest.h>

#include "SettingsPaneFixture.hpp"

using namespace tilio;
using namespace tilio::testing;

// Every pane in every interface language, for a person to look at.
TEST(SettingsScreenshots, EveryPaneInEveryLanguage) {
    for (const char* language : {"english", "simplifiedChinese", "japanese"}) {
        // A new fixture for each language, since the language is written to the defaults in the
        // fixture's constructor.
        SettingsPaneFixture f(language);
        f.open(SettingsPane::general);
        for (SettingsPane pane : allSettingsPanes) {
            f.controller->show(pane);
            f.settle();
            ASSERT_NE(f.controller->detail()->paneView(), nullptr);
            writeScreenshot(f.window().grab(), "settings-" + std::string(rawValue(pane)) + "-" + language);
        }
    }
}
