/*
 * Exercises the settings window controller over a fixture that installs its own scheduler,
 * notification center and user defaults as the process-wide ones and removes them in reverse order
 * on destruction. Tests open the window with show, optionally naming a pane. They check pane
 * selection, placement, the frame kept in defaults and when it is written, minimum sizes, the
 * sidebar's update and help rows, and that an update check hides the window. Pixel checks grab the
 * window and reduce a sidebar row to its most common colour and a count of pixels that differ
 * strongly from it in grey level.
 */
#include <gtest/gtest.h>

#include <QHash>
#include <QListWidget>
#include <QScreen>
#include <QSplitter>
#include <QTest>

#include "App/Qt/SettingsWindowController.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Platform/UserDefaults.hpp"
#include "Services/TilioUpdaterController.hpp"
#include "Views/Settings/DetailView.hpp"
#include "Views/Settings/SidebarView.hpp"
#include "fixtures/QtTestApplication.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

struct SettingsFixture {
    ManualScheduler scheduler;
    NotificationCenter center;
    UserDefaults defaults;
    TilioUpdaterController updater{{.feed = {}, .currentVersion = "1.0.0", .scheduler = &scheduler,
                                    .notifications = &center, .alerts = nullptr}};
    std::unique_ptr<SettingsWindowController> controller;

    int openedURLs = 0;

    // The language goes into defaults before the controller is made, so the window is built in
    // that language.
    explicit SettingsFixture(const char* language = "english") {
        qtTestApplication();
        Scheduler::setMain(&scheduler);
        NotificationCenter::setDefaultCenter(&center);
        UserDefaults::setStandard(&defaults);
        defaults.set("Tilio.appLanguage", language);
        // The URL opener only counts calls, so help tests can see how many times it ran.
        controller =
            std::make_unique<SettingsWindowController>(defaults, updater, [this](const std::string&) { ++openedURLs; });
    }
    ~SettingsFixture() {
        // The controller goes first, while the shared scheduler, center and defaults are still
        // installed.
        controller.reset();
        UserDefaults::setStandard(nullptr);
        NotificationCenter::setDefaultCenter(nullptr);
        Scheduler::setMain(nullptr);
    }
    QWidget& window() { return *controller->window(); }
};

// The most frequent colour of a row and how many of its pixels stand out from it by luminance.
struct RowLook {
    QRgb background = 0;
    int contrastingPixels = 0;
};

// Counts each pixel colour in the row and takes the most frequent as the background, with the
// first colour the hash visits winning a tie. It then adds up the pixels whose qGray differs from
// that background's by more than 80.
RowLook rowLook(const QImage& image, const QRect& row) {
    QHash<QRgb, int> counts;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x) ++counts[image.pixel(x, y)];
    RowLook look;
    int most = 0;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > most) most = it.value(), look.background = it.key();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (std::abs(qGray(it.key()) - qGray(look.background)) > 80) look.contrastingPixels += it.value();
    return look;
}

// Where the window's top-left would be with its frame centred in the primary screen's available
// area.
QPoint centredOrigin(const QWidget& window) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QRect frame = window.frameGeometry();
    frame.moveCenter(area.center());
    return frame.topLeft();
}

}  // namespace

TEST(SettingsWindow, ShowSelectsThePaneAskedForAndKeepsTheLastOneOtherwise) {
    SettingsFixture f;
    f.controller->show(std::nullopt);
    ASSERT_TRUE(f.window().isVisible());
    // With no pane asked for on the first show, General is selected.
    EXPECT_EQ(f.controller->state().selection(), SettingsPane::general);
    EXPECT_EQ(f.controller->detail()->headerTitle(), "General");
    EXPECT_EQ(f.window().windowTitle(), "Tilio Settings");
    writeScreenshot(f.window().grab(), "settings-general");

    const QPoint placed = f.window().pos();
    // Asking for a pane while the window is visible switches to it.
    f.controller->show(SettingsPane::uninstaller);
    EXPECT_EQ(f.controller->detail()->headerTitle(), "Uninstaller");
    EXPECT_EQ(f.window().pos(), placed) << "a visible window is brought forward where it is";
    EXPECT_EQ(f.controller->sidebar()->list()->currentItem()->text(), "Uninstaller");

    f.window().close();
    EXPECT_FALSE(f.window().isVisible());
    // Closing hides the window without destroying it: the next show gives the same widget, still
    // on the last pane.
    QWidget* same = &f.window();
    f.controller->show(std::nullopt);
    EXPECT_EQ(&f.window(), same);
    EXPECT_EQ(f.controller->state().selection(), SettingsPane::uninstaller);

    // Row 4 is the Advanced pane. Selecting it and emitting itemClicked mirrors a user's click.
    f.controller->sidebar()->list()->item(4)->setSelected(true);
    emit f.controller->sidebar()->list()->itemClicked(f.controller->sidebar()->list()->item(4));
    EXPECT_EQ(f.controller->state().selection(), SettingsPane::advanced) << "the sidebar selects a pane";
    EXPECT_EQ(f.controller->detail()->headerTitle(), "Advanced");
}

TEST(SettingsWindow, ReopensWhereTheUserLeftItAndCentresOnlyWithoutAKeptFrame) {
    SettingsFixture f;
    f.controller->show(std::nullopt);
    // The first show must be within 4 pixels, by Manhattan length, of the centred origin.
    EXPECT_LE((f.window().pos() - centredOrigin(f.window())).manhattanLength(), 4) << "first use: centred";
    f.window().move(17, 23);
    f.window().close();
    f.controller->show(std::nullopt);
    EXPECT_EQ(f.window().pos(), QPoint(17, 23)) << "not centred again over the place the user chose";
    ASSERT_TRUE(f.controller->savedFrame());
    const QRect kept = f.window().geometry();
    // The kept frame has the window's position and the default 680x500 size.
    EXPECT_EQ(*f.controller->savedFrame(), (Rect{double(kept.x()), double(kept.y()), 680, 500}));

    f.window().close();
    SettingsFixture later;  // a new run restores the kept frame
    // Kept frames are stored as x, y, width and height separated by spaces, so this restores the
    // rectangle (31,44) of size 700x520.
    later.defaults.set(SettingsWindowController::frameDefaultsKey, "31 44 700 520");
    // The fixture's controller was made before the key was set, so a new one is created to read
    // it.
    later.controller = std::make_unique<SettingsWindowController>(later.defaults, later.updater,
                                                                  [](const std::string&) {});
    later.controller->show(std::nullopt);
    EXPECT_EQ(later.window().geometry(), QRect(31, 44, 700, 520));
}

// Every step of a drag used to rewrite the settings file (and re-apply every
// activation setting): the frame is kept once it has rested, and on close.
TEST(SettingsWindow, KeepsTheFrameWhenAMoveSettlesNotAtEveryStep) {
    SettingsFixture f;
    f.controller->show(std::nullopt);
    // Pending work runs first, so any write caused by the show is over before counting starts.
    f.scheduler.runUntilIdle();
    int writes = 0;
    auto counter = f.center.addObserver(UserDefaults::didChangeNotification, &f.defaults,
                                        [&](const Notification&) { ++writes; });
    // Twenty moves 0.05 s apart, none of which may write.
    for (int step = 0; step < 20; ++step) {
        f.window().move(100 + step, 80 + step);
        f.scheduler.advance(0.05);
    }
    EXPECT_EQ(writes, 0) << "nothing written while the window moves";
    // Once the window has rested for frameSettleSeconds after its last move, exactly one write
    // follows.
    f.scheduler.advance(SettingsWindowController::frameSettleSeconds);
    EXPECT_EQ(writes, 1) << "written once when it rests";
    ASSERT_TRUE(f.controller->savedFrame());
    EXPECT_EQ(f.controller->savedFrame()->minX(), f.window().geometry().x()) << "where it came to rest";

    f.window().resize(720, 540);
    f.window().close();
    EXPECT_EQ(writes, 2) << "closing keeps the frame at once";
    EXPECT_EQ(f.controller->savedFrame()->width(), 720);
    // No delayed write is left pending after the close.
    f.scheduler.runUntilIdle();
    EXPECT_EQ(writes, 2);
}

TEST(SettingsWindow, KeepsItsMinimumSizesAndSplitBounds) {
    SettingsFixture f;
    f.controller->show(std::nullopt);
    EXPECT_EQ(f.window().minimumSize(), QSize(600, 400));
    EXPECT_EQ(f.window().size(), QSize(680, 500));
    // A resize below the minimum must leave the window at least 600x400.
    f.window().resize(300, 200);
    EXPECT_GE(f.window().width(), 600);
    EXPECT_GE(f.window().height(), 400);
    EXPECT_EQ(f.controller->sidebar()->minimumWidth(), 200);
    EXPECT_EQ(f.controller->sidebar()->maximumWidth(), 260);
    EXPECT_GE(f.controller->detail()->width(), 400);
}

TEST(SettingsWindow, AnUpdateCheckHidesItWhateverLanguageItWasTitledIn) {
    // The window was found by its title in the current language; titled in
    // Japanese and checked in English, it stayed over the updater's window.
    SettingsFixture f("japanese");
    f.controller->show(std::nullopt);
    EXPECT_EQ(f.window().windowTitle(), "Tilio 設定");
    f.defaults.set("Tilio.appLanguage", "english");
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.window().windowTitle(), "Tilio 設定") << "the title stays as it was made";
    // The check must hide the window even though its Japanese title no longer matches the current
    // language.
    f.updater.checkForUpdates(false);
    EXPECT_FALSE(f.window().isVisible());
}

TEST(SettingsWindow, SidebarShowsAnAvailableUpdateAndItsCheck) {
    SettingsFixture f;
    f.controller->show(std::nullopt);
    QListWidget* list = f.controller->sidebar()->list();
    EXPECT_EQ(list->count(), 8) << "six panes, the spacer that keeps the rest at the bottom, and help";
    // A found update, version 1.4, adds one row just before help.
    f.updater.updaterDidFindValidUpdate({"1.4", "140"});
    ASSERT_EQ(list->count(), 9);
    EXPECT_EQ(list->item(7)->text(), "Version 1.4 available");
    EXPECT_EQ(list->item(8)->text(), "Help Center");
    EXPECT_GT(list->visualItemRect(list->item(7)).top(), list->height() / 2) << "the update row stands at the bottom";
    writeScreenshot(f.window().grab(), "settings-update-available");
    // Clicking the update row starts its check, which clears the available version and removes the
    // row.
    emit list->itemClicked(list->item(7));
    EXPECT_FALSE(f.updater.availableVersion()) << "its check forgets the record first";
    EXPECT_EQ(list->count(), 8);
}

TEST(SettingsWindow, TheSelectedPaneIsMarkedAndItsTitleStaysReadable) {
    SettingsFixture f;
    f.controller->show(SettingsPane::hiddenApps);
    QListWidget* list = f.controller->sidebar()->list();
    const QImage image = f.window().grab().toImage();
    writeScreenshot(image, "settings-sidebar-selection");
    // Widget coordinates are multiplied by the image's device pixel ratio to address its pixels.
    const qreal scale = image.devicePixelRatio();
    auto look = [&](int row) {
        QRect r = list->visualItemRect(list->item(row));
        r.moveTopLeft(list->viewport()->mapTo(&f.window(), r.topLeft()));
        return rowLook(image, QRect(r.topLeft() * scale, r.size() * scale));
    };
    // Row 3 is the selected hidden-apps pane; row 0 is an unselected one.
    const RowLook selected = look(3), plain = look(0);
    EXPECT_NE(selected.background, plain.background) << "the selected row looked like every other row";
    EXPECT_GT(selected.contrastingPixels, 20) << "the selected pane's title was not readable";
    EXPECT_GT(plain.contrastingPixels, 20);
}

TEST(SettingsWindow, HelpOpensOnceForADoubleClickAndOnceForReturn) {
    SettingsFixture f;
    f.controller->show(std::nullopt);
    QListWidget* list = f.controller->sidebar()->list();
    // Help is the last row of the list.
    QListWidgetItem* help = list->item(list->count() - 1);
    ASSERT_EQ(help->text(), "Help Center");
    const QPoint centre = list->visualItemRect(help).center();
    // A double-click arrives as a click followed by a double-click event.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    // The final release completes the click, double-click and release sequence.
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(f.openedURLs, 1) << "the help page opened again for the double-click's activation";
    // Return on the current help row must open it once more, for two in all.
    list->setCurrentItem(help);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(f.openedURLs, 2);
}
