// The program under Xvfb, driven with xdotool: typing searches, Return starts
// the best result, Escape clears and then dismisses, F4 brings the panel back
// with the search field taking the keys. Keys are typed as soon as the panel
// is mapped, as a launcher's user types, also coming from another application.
#include <gtest/gtest.h>

#include "EndToEnd/ProgramUnderXvfb.hpp"

using namespace tilio::testing;

TEST(PanelSearchEndToEnd, TypeReturnEscapeAndSummonAgain) {
    if (const auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    ProgramUnderXvfb program({.folderPrefix = "tilio-panel-end-to-end"});
    // The first page of the sample shows at least 30 coloured icons; a search for "clock" one or two.
    auto fullPage = [&](const QImage& screen) { return program.colouredIconsShown(screen) >= 30; };
    auto fewResults = [&](const QImage& screen) {
        const int shown = program.colouredIconsShown(screen);
        return shown >= 1 && shown <= 3;
    };

    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForPanelShown()) << "a normal start shows the panel";
    ASSERT_FALSE(program.settledScreenshot(fullPage, 30).isNull()) << "the first scan filled the grid";
    ASSERT_TRUE(program.type("quill"));
    ASSERT_TRUE(program.key("Return"));
    EXPECT_TRUE(program.waitForLaunches("Quill.app", 1)) << "Return started the best result of the typed query";
    EXPECT_TRUE(program.waitForPanelHidden()) << "the panel closed for the launch";

    ASSERT_TRUE(program.key("F4"));
    ASSERT_TRUE(program.waitForPanelShown()) << "F4 summons the panel";
    ASSERT_TRUE(program.type("clock"));
    const QImage searching = program.settledScreenshot(fewResults);
    EXPECT_FALSE(searching.isNull()) << "the keys typed at once after F4 searched";
    ProgramUnderXvfb::save(searching.isNull() ? program.screenshot() : searching, "end-to-end-search-clock");
    ASSERT_TRUE(program.key("Escape"));
    EXPECT_FALSE(program.settledScreenshot(fullPage).isNull()) << "the first Escape cleared the search";
    EXPECT_TRUE(program.panelShown()) << "the first Escape only clears the search";
    ASSERT_TRUE(program.key("Escape"));
    EXPECT_TRUE(program.waitForPanelHidden()) << "the second Escape dismisses the panel";

    // From another application: the keys typed as soon as the panel appears are the panel's,
    // however long the program takes to draw it.
    ASSERT_TRUE(program.focusAnotherWindow());
    ASSERT_TRUE(program.key("F4"));
    ASSERT_TRUE(program.waitForPanelShown()) << "F4 summons the panel again";
    ASSERT_TRUE(program.type("quill"));
    ASSERT_TRUE(program.key("Return"));
    EXPECT_TRUE(program.waitForLaunches("Quill.app", 2))
        << "the search field had the keys at once after F4; the cleared query did not come back";
    EXPECT_EQ(program.launchesOf("Clockwork.app"), 0);
}
