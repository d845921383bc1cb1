// The program under Xvfb, a window manager and a system tray that embeds its icon: once the tray
// icon's menu has been opened and closed, by Escape or by choosing Settings, the panel summoned
// with F4 takes the pointer as before — a click on a tile opens it, at the first summon after the
// menu and at a later one. The menu asked for right after a hide stays until Escape, on one
// monitor and on two. The panel's own gear menu, which the program going inactive no longer
// closes, goes with the panel.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "EndToEnd/ProgramUnderXvfb.hpp"
#include "EndToEnd/ScreenTiles.hpp"
#include "EndToEnd/ShownGridEndToEnd.hpp"
#include "EndToEnd/SystemTrayUnderXvfb.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

enum class MenuClosing { escape, settingsChosen };

std::string nameOf(MenuClosing closing) { return closing == MenuClosing::escape ? "Escape" : "SettingsChosen"; }
void PrintTo(MenuClosing closing, std::ostream* out) { *out << nameOf(closing); }

class TrayMenuEndToEnd : public ShownGridEndToEnd, public ::testing::WithParamInterface<MenuClosing> {
protected:
    TrayMenuEndToEnd() : ShownGridEndToEnd("end-to-end-tray-menu") {}

    void SetUp() override {
        if (auto missing = SystemTrayUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
        ShownGridEndToEnd::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        icon_ = tray_.waitForIcon("Tilio", patience);
        ASSERT_TRUE(icon_.has_value()) << "the tray embedded the program's icon";
    }

    // The tray is there before the program, as on a desktop.
    void beforeStart() override { ASSERT_TRUE(tray_.start()); }

    // Opens the tray icon's menu with a right click and closes it as `closing` says.
    void openAndCloseTheTrayMenu(MenuClosing closing) {
        ASSERT_TRUE(program().key("Escape"));
        ASSERT_TRUE(program().waitForPanelHidden(patience));
        // The icon sometimes lets the first right click after it was embedded go by: the menu is
        // asked for again then, a few times at most.
        std::optional<QRect> menu;
        for (int attempt = 0; attempt < 3 && !menu; ++attempt) {
            const auto before = program().popupFrames();
            ASSERT_TRUE(program().click(icon_->center(), 3));
            ProgramUnderXvfb::waitUntil(
                [&] {
                    for (const QRect& frame : program().popupFrames())
                        if (std::find(before.begin(), before.end(), frame) == before.end()) menu = frame;
                    return menu.has_value();
                },
                attempt < 2 ? 10 : patience);
        }
        ASSERT_TRUE(menu.has_value()) << "a right click on the tray icon opened its menu";
        ASSERT_FALSE(program().settledScreenshot({}, patience).isNull());
        save(program().screenshot(), "menu");
        if (closing == MenuClosing::escape) {
            ASSERT_TRUE(program().key("Escape"));
        } else {
            // Settings is the menu's first entry.
            ASSERT_TRUE(program().click({menu->center().x(), menu->top() + 10}));
            ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return program().windowShown(settingsWindow); }, patience))
                << "choosing Settings opened the settings window";
        }
        ASSERT_TRUE(ProgramUnderXvfb::waitUntil(
            [&] {
                const auto popups = program().popupFrames();
                return std::find(popups.begin(), popups.end(), *menu) == popups.end();
            },
            patience))
            << "the menu closed";
    }

    // Summons the panel and clicks the tile at `slot`: its application opens and the panel goes.
    void summonAndClickOpens(int slot, const std::string& moment) {
        QImage shown;
        summonAgain(moment, shown);
        ASSERT_TRUE(drawnAsBefore(shown)) << "the panel came back as it was";
        const std::string bundle = bundleNamed(program(), initial_[0][std::size_t(slot)]);
        ASSERT_FALSE(bundle.empty());
        const int before = program().launchesOf(bundle);
        ASSERT_TRUE(program().click(program().tileIconCentre(slot)));
        EXPECT_TRUE(program().waitForLaunches(bundle, before + 1, patience))
            << "a click on " << initial_[0][std::size_t(slot)] << " at the " << moment << " opened nothing";
        EXPECT_TRUE(program().waitForPanelHidden(patience));
        restPointer();
    }

    static constexpr const char* settingsWindow = "Tilio Settings";
    SystemTrayUnderXvfb tray_;
    std::optional<QRect> icon_;
};

TEST_P(TrayMenuEndToEnd, ClicksOnTilesOpenThemAtTheFirstSummonAfterTheMenuAndALaterOne) {
    openAndCloseTheTrayMenu(GetParam());
    if (HasFatalFailure()) return;
    summonAndClickOpens(2, "first-summon");
    if (HasFatalFailure()) return;
    summonAndClickOpens(3, "later-summon");
}

INSTANTIATE_TEST_SUITE_P(MenuClosings, TrayMenuEndToEnd,
                         ::testing::Values(MenuClosing::escape, MenuClosing::settingsChosen),
                         [](const auto& info) { return nameOf(info.param); });

// Hiding the panel makes the program inactive, and the toolkit reports that a moment late. The
// menu asked for in that moment stays all the same, until Escape. With one monitor the panel is
// hidden, then at once the tray icon right-clicked; with two, the panel shown on the first and
// the tray on the second, the right click itself hides the panel.
class TrayMenuRightAfterAHide : public ::testing::TestWithParam<int> {
protected:
    static constexpr double patience = 60;  // seconds; the suite runs under the sanitizers too
    static constexpr int tries = 20;

    void SetUp() override {
        ProgramUnderXvfb::Options options;
        options.folderPrefix = "tilio-end-to-end-tray-after-hide";
        options.windowManager = true;
        options.monitors = GetParam();
        if (auto missing = ProgramUnderXvfb::missingTools(options); !missing.empty()) GTEST_SKIP() << missing;
        if (auto missing = SystemTrayUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
        program_.emplace(options);
        ASSERT_TRUE(program_->serverRunning()) << "the X server runs with " << options.monitors << " monitors";
        ASSERT_TRUE(tray_.start(trayMonitor()));
        // The panel shows on the monitor under the pointer.
        const QRect first = program_->monitorFrame(0);
        ASSERT_TRUE(program_->moveTo({first.center().x(), first.bottom() - 8}));
        ASSERT_TRUE(program_->start());
        ASSERT_TRUE(summon());
        icon_ = tray_.waitForIcon("Tilio", patience);
        ASSERT_TRUE(icon_.has_value()) << "the tray embedded the program's icon";
        ASSERT_TRUE(program_->monitorFrame(trayMonitor()).contains(*icon_)) << "the icon lies on the tray's monitor";
    }

    int trayMonitor() const { return GetParam() - 1; }

    // F4 with the pointer on the first monitor: the panel shows there and takes the keyboard.
    bool summon() {
        ProgramUnderXvfb& program = *program_;
        const QRect first = program.monitorFrame(0);
        if (!program.panelShown() && (!program.moveTo({first.center().x(), first.bottom() - 8}) || !program.key("F4")))
            return false;
        return program.waitForPanelShown(patience) && program.waitForPanelFocused(patience);
    }

    // The tray's menu: a new popup of the program, taller than a tooltip's line.
    std::optional<QRect> newMenu(const std::vector<QRect>& before) const {
        for (const QRect& frame : program_->popupFrames())
            if (frame.height() > 60 && std::find(before.begin(), before.end(), frame) == before.end()) return frame;
        return std::nullopt;
    }

    std::string screenshotName() const {
        return "end-to-end-tray-menu-after-hide-" + std::to_string(GetParam()) + "-monitor" +
               (GetParam() == 1 ? "" : "s");
    }

    SystemTrayUnderXvfb tray_;
    std::optional<ProgramUnderXvfb> program_;
    std::optional<QRect> icon_;
};

TEST_P(TrayMenuRightAfterAHide, TheMenuStaysUntilEscape) {
    ProgramUnderXvfb& program = *program_;
    std::vector<std::string> misses;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        ASSERT_TRUE(summon()) << "try " << attempt;
        if (GetParam() == 1) {
            ASSERT_TRUE(program.key("Escape"));
            ASSERT_TRUE(program.waitForPanelHidden(patience)) << "try " << attempt;
        } else {
            ASSERT_TRUE(ProgramUnderXvfb::waitUntil(
                [&] { return ProgramUnderXvfb::showsTiles(program.screenshot().copy(program.monitorFrame(0))); },
                patience))
                << "the panel shows its tiles on the first monitor, try " << attempt;
        }
        const auto before = program.popupFrames();
        ASSERT_TRUE(program.click(icon_->center(), 3));
        std::optional<QRect> menu;
        ProgramUnderXvfb::waitUntil([&] { return (menu = newMenu(before)).has_value(); }, 10);
        if (GetParam() > 1) {
            ASSERT_TRUE(program.waitForPanelHidden(patience)) << "the right click hid the panel";
        }
        if (!menu) {
            misses.push_back("try " + std::to_string(attempt) + ": no menu");
            continue;
        }
        const auto shown = [&] {
            const auto popups = program.popupFrames();
            return std::find(popups.begin(), popups.end(), *menu) != popups.end();
        };
        if (ProgramUnderXvfb::waitUntil([&] { return !shown(); }, 1)) {
            misses.push_back("try " + std::to_string(attempt) + ": the menu closed within 1 s");
            continue;
        }
        if (attempt == tries) ProgramUnderXvfb::save(program.screenshot(), screenshotName());
        ASSERT_TRUE(program.key("Escape"));
        ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return !shown(); }, patience)) << "Escape closed the menu";
    }
    EXPECT_TRUE(misses.empty()) << misses.size() << " of " << tries << " tries missed: "
                                << ::testing::PrintToString(misses);
}

INSTANTIATE_TEST_SUITE_P(Monitors, TrayMenuRightAfterAHide, ::testing::Values(1, 2),
                         [](const auto& info) { return info.param == 1 ? "OneMonitor" : "TwoMonitors"; });

class GearMenuEndToEnd : public ShownGridEndToEnd {
protected:
    GearMenuEndToEnd() : ShownGridEndToEnd("end-to-end-gear-menu") {}
};

// Starting the program again hides the panel, no press involved: its gear menu closes with it.
TEST_F(GearMenuEndToEnd, ClosesWhenThePanelHidesUnderIt) {
    const auto menu = program().openGearMenu(patience);
    ASSERT_TRUE(menu.has_value());
    save({}, "open");
    EXPECT_EQ(program().runSecondInstance(patience), 0);
    ASSERT_TRUE(program().waitForPanelHidden(patience));
    EXPECT_TRUE(ProgramUnderXvfb::waitUntil(
        [&] {
            const auto popups = program().popupFrames();
            return std::find(popups.begin(), popups.end(), *menu) == popups.end();
        },
        patience))
        << "the gear menu closed with the panel";
}

}  // namespace
