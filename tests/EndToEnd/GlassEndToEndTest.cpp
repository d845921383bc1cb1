// The program under Xvfb: the panel asks the compositing manager to blur what
// lies behind it while the glass style is chosen, and only then.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QAbstractButton>
#include <algorithm>
#include <string>
#include <vector>

#include "EndToEnd/ProgramUnderXvfb.hpp"
#include "Models/TilioBackgroundStyle.hpp"
#include "Settings/SettingsPaneFixture.hpp"
#include "Views/Settings/AppearancePane.hpp"
#include "Views/Settings/SidebarView.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

constexpr const char* blurBehind = "_KDE_NET_WM_BLUR_BEHIND_REGION";

// Where the Appearance row and the style buttons lie in the settings window: the
// same window, made here at its size.
struct AppearancePlaces {
    QPoint appearanceRow;
    QPoint styleButton[allBackgroundStyles.size()];

    AppearancePlaces() {
        SettingsPaneFixture f;
        f.open(SettingsPane::appearance);
        QListWidget* list = f.controller->sidebar()->list();
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->text() == "Appearance")
                appearanceRow = list->viewport()->mapTo(&f.window(), list->visualItemRect(list->item(row)).center());
        for (std::size_t i = 0; i < allBackgroundStyles.size(); ++i) {
            QAbstractButton* button = f.pane<AppearancePane>().styleButton(int(i));
            styleButton[i] = button->mapTo(&f.window(), button->rect().center());
        }
    }
    QPoint of(TilioBackgroundStyle style) const {
        return styleButton[std::find(allBackgroundStyles.begin(), allBackgroundStyles.end(), style) -
                           allBackgroundStyles.begin()];
    }
};

bool lists(const std::vector<std::string>& properties, const char* name) {
    return std::find(properties.begin(), properties.end(), name) != properties.end();
}

}  // namespace

// Glass tinted the windows behind the panel but left them sharp, their text
// competing with the tile labels: the panel never asked for a blur.
TEST(GlassEndToEnd, ThePanelAsksForABlurBehindItWhileGlassIsChosenOnly) {
    if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    const AppearancePlaces places;
    ProgramUnderXvfb program({.folderPrefix = "tilio-glass-end-to-end"});
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForPanelShown());
    EXPECT_FALSE(lists(program.windowProperties("Tilio"), blurBehind)) << "the wallpaper style asked for a blur";

    // The gear's first entry opens the settings window; a click there chooses Appearance.
    ASSERT_FALSE(program.settledScreenshot(&ProgramUnderXvfb::showsTiles).isNull());
    ASSERT_TRUE(program.openGearMenu());
    ASSERT_TRUE(program.key("Down") && program.key("Return") && program.waitForPanelHidden());
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return program.focusedWindow("Tilio Settings").has_value(); }, 20));
    const QRect settings = *program.focusedWindow("Tilio Settings");
    ASSERT_FALSE(program.clickRedrawing(settings.topLeft() + places.appearanceRow, settings).isNull());

    // Each style in turn, chosen while the program runs, then the panel summoned over it.
    const std::string preferences = (program.home().home / "Library/Preferences/com.brenvik.Tilio.plist").string();
    for (TilioBackgroundStyle style : {TilioBackgroundStyle::glass, TilioBackgroundStyle::solid,
                                       TilioBackgroundStyle::glass, TilioBackgroundStyle::wallpaper}) {
        const std::string name(rawValue(style));
        SCOPED_TRACE(name);
        ASSERT_FALSE(program.settledScreenshot().isNull());
        ASSERT_TRUE(program.click(settings.topLeft() + places.of(style)));
        ASSERT_TRUE(ProgramUnderXvfb::waitUntil(
            [&] { return UserDefaults(preferences).stringForKey(backgroundKeys::style, "") == name; }))
            << "the style button stored the style";
        ASSERT_TRUE(program.key("F4"));
        ASSERT_TRUE(program.waitForPanelShown());
        EXPECT_EQ(lists(program.windowProperties("Tilio"), blurBehind), style == TilioBackgroundStyle::glass);
        ASSERT_TRUE(program.waitForPanelFocused());
        ASSERT_TRUE(program.key("Escape"));
        ASSERT_TRUE(program.waitForPanelHidden());
    }
}
