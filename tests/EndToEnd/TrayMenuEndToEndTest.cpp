// The program under Xvfb, a window manager and a system tray that embeds its icon: once the tray
// icon's menu has been opened and closed, by Escape or by choosing Settings, the panel summoned
// with F4 takes the pointer as before — a click on a tile opens it, at the first summon after the
// menu and at a later one.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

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

}  // namespace
