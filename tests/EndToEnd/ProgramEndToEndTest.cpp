/*
 * Runs the built program under Xvfb through ProgramUnderXvfb and checks how it starts, how later
 * starts reach it, and how a click on a tile launches an application. Each test skips when a tool
 * or the build is missing. It waits for the panel and for a settled screen with tiles before
 * acting, then judges by window visibility, the launch log and the program's own log. Later starts
 * toggle the panel: the first hides it and the next shows it again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "EndToEnd/ProgramUnderXvfb.hpp"
#include "fixtures/ScopedEnvironment.hpp"

using namespace tilio::testing;

TEST(ProgramEndToEnd, StartsShowingThePanelASecondStartHidesItAndF4ShowsItAgain) {
    if (const auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    ProgramUnderXvfb program;
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForPanelShown()) << "a normal start shows the panel at once";
    // The 30 s allow for the first scan of the sample home before any tile shows.
    const QImage shown = program.settledScreenshot(ProgramUnderXvfb::showsTiles, 30);
    ASSERT_FALSE(shown.isNull()) << "the panel shows the sample applications";
    ProgramUnderXvfb::save(shown, "end-to-end-shown");

    EXPECT_EQ(program.runSecondInstance(), 0) << "the second start hands over and ends";
    EXPECT_TRUE(program.waitForPanelHidden()) << "the running program hid its panel";

    ASSERT_TRUE(program.key("F4"));
    EXPECT_TRUE(program.waitForPanelFocused()) << "F4 shows the panel again, with the keyboard";
    const QImage again = program.settledScreenshot(ProgramUnderXvfb::showsTiles);
    EXPECT_FALSE(again.isNull()) << "the panel shows the sample applications again";
    ProgramUnderXvfb::save(again, "end-to-end-after-f4");
    EXPECT_TRUE(program.isRunning());

    // Too busy to answer at once, the program keeps its place and takes the request later.
    int secondStart = -1;
    // SIGSTOP holds the program while the second start runs, so the second start gets no answer at
    // once; it must still exit with 0, and the hide comes once the program continues.
    program.holdUpWhile([&] { secondStart = program.runSecondInstance(); });
    EXPECT_EQ(secondStart, 0) << "a second start while the program is held up hands over and ends";
    EXPECT_TRUE(program.waitForPanelHidden()) << "the running program hid its panel once free again";
    EXPECT_TRUE(program.isRunning());

    // Counts the lines with that text over the whole run, the F4 and both second starts included:
    // a second such line would mean another first frame was logged.
    std::istringstream log(program.programLog());
    int firstFrames = 0;
    for (std::string line; std::getline(log, line);)
        if (line.find("Panel first frame composed") != std::string::npos) ++firstFrames;
    EXPECT_EQ(firstFrames, 1) << "the start-up measurement waits for this line, written once a run";
}

// Starts of the program for the same home from a shell without the runtime folder (su, ssh, cron) or
// with another one reach the program already running: each hands it its request and ends.
TEST(ProgramEndToEnd, StartsFromOtherEnvironmentsHandTheirRequestToTheProgramRunningForTheHome) {
    if (const auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    ProgramUnderXvfb program({.folderPrefix = "tilio-end-to-end-environments"});
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForPanelShown());
    ASSERT_FALSE(program.settledScreenshot(ProgramUnderXvfb::showsTiles, 30).isNull());

    // The changed environment is this process's, which the second starts inherit; leaving
    // XDG_RUNTIME_DIR unset stands for a shell without the runtime folder.
    tilio::fixtures::ScopedEnvironment environment;
    environment.unset("XDG_RUNTIME_DIR");
    EXPECT_EQ(program.runSecondInstance(), 0) << "a start without the runtime folder hands over and ends";
    EXPECT_TRUE(program.waitForPanelHidden()) << "the running program hid its panel";

    const auto otherRuntime = program.folder() / "other-runtime";
    // A second runtime folder, readable only by its owner, unlike the one the program started
    // with.
    std::filesystem::create_directories(otherRuntime);
    std::filesystem::permissions(otherRuntime, std::filesystem::perms::owner_all);
    environment.set("XDG_RUNTIME_DIR", otherRuntime.string());
    EXPECT_EQ(program.runSecondInstance(), 0) << "a start with another runtime folder hands over and ends";
    // The previous start hid the panel, so this one shows it again.
    EXPECT_TRUE(program.waitForPanelShown()) << "the running program showed its panel again";
    EXPECT_TRUE(program.isRunning()) << "the first program runs on, the only one";
    // The program logged no line saying later starts cannot reach it.
    EXPECT_EQ(program.programLog().find("Later starts cannot reach"), std::string::npos);
}

TEST(ProgramEndToEnd, ClickingATileOfTheGridStartsItsApplicationAndClosesThePanel) {
    if (const auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    ProgramUnderXvfb program({.folderPrefix = "tilio-end-to-end-click"});
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForPanelShown());
    const QImage grid = program.settledScreenshot(ProgramUnderXvfb::showsTiles, 30);
    ASSERT_FALSE(grid.isNull()) << "the grid shows the sample applications";
    ProgramUnderXvfb::save(grid, "end-to-end-grid");
    ASSERT_TRUE(program.launches().empty());

    // Slot 0 is the grid's first tile, which the sample home fills with 3D Sculptor.
    ASSERT_TRUE(program.click(program.tileIconCentre(0)));
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return !program.launches().empty(); }))
        << "the clicked application started";
    // A launch log line holds the path inside the started bundle, so the first line names the
    // bundle that was clicked.
    EXPECT_NE(program.launches().front().find("3D Sculptor.app/Contents/MacOS/"), std::string::npos)
        << "the first tile's application: " << program.launches().front();
    EXPECT_TRUE(program.waitForPanelHidden()) << "launching closes the panel";
    EXPECT_TRUE(program.isRunning());
}
