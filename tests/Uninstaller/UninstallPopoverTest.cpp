/*
 * Tests the uninstall popovers and the views that host them. It writes screenshots of every phase
 * in three languages and checks the confirmation and result popovers' counts, buttons and one-shot
 * guards. It checks text layout, so paths wrap and sizes are neither cut nor covered by the scroll
 * bar. Further tests cover the route view, which re-shows only for a new session or a moved
 * anchor, the window's placement and clip region, and a flow released mid-poof. The fixture
 * installs a manual scheduler, a fresh defaults store and a drawn icon source, and removes them in
 * TearDown. editor(), plan() and result() build one item with five data targets.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Platform/Qt/QtImage.hpp"
#include "Platform/UserDefaults.hpp"
#include "Support/TilioL10n.hpp"
#include "Views/Uninstaller/Core/ByteCountFormatter.hpp"
#include "Views/Uninstaller/UninstallButton.hpp"
#include "Views/Uninstaller/UninstallConfirmationPopover.hpp"
#include "Views/Uninstaller/UninstallDetailsSection.hpp"
#include "Views/Uninstaller/UninstallFailurePopover.hpp"
#include "Views/Uninstaller/UninstallHeader.hpp"
#include "Views/Uninstaller/UninstallIconView.hpp"
#include "Views/Uninstaller/UninstallPanelFlow.hpp"
#include "Views/Uninstaller/UninstallPanelRouteView.hpp"
#include "Views/Uninstaller/UninstallPoofAnimation.hpp"
#include "Uninstaller/UninstallDoubles.hpp"
#include "Views/Uninstaller/UninstallPermissionNotice.hpp"
#include "Views/Uninstaller/UninstallPopoverWindow.hpp"
#include "Views/Uninstaller/UninstallProgressPopover.hpp"
#include "Views/Uninstaller/UninstallResultPopover.hpp"
#include "Views/Uninstaller/UninstallSetupRequiredPopover.hpp"
#include "Views/Uninstaller/UninstallTargetList.hpp"
#include "Views/Uninstaller/UninstallTargetRow.hpp"
#include "Views/Uninstaller/UninstallText.hpp"
#include "fixtures/IconArt.hpp"
#include "fixtures/QtTestApplication.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

using Session = UninstallPanelSession;

// One application item with a path, a file URL with the space encoded, and a bundle identifier.
// The id is random on each call, so two calls make different items.
LaunchItem editor() {
    LaunchItem item;
    item.id = Uuid::random();
    item.displayName = "Acme Editor";
    item.sourcePath = "/home/u/Applications/Acme Editor.app";
    item.url = "file:///home/u/Applications/Acme%20Editor.app";
    item.bundleIdentifier = "com.acme.editor";
    return item;
}

// An application of 184,320,000 bytes and five data targets. Targets 2 and 3 lie under Containers
// and Group Containers, the two rows the confirmation badges.
ApplicationUninstallPlan plan() {
    return {"com.acme.editor",
            "/home/u/Applications/Acme Editor.app",
            184'320'000,
            {{"/home/u/Library/Application Support/Acme Editor", 52'400'000},
             {"/home/u/Library/Caches/com.acme.editor", 8'120'000},
             {"/home/u/Library/Containers/com.acme.editor", 1'250'000},
             {"/home/u/Library/Group Containers/group.com.acme.shared/Library/Preferences", 4096},
             {"/home/u/Library/Preferences/com.acme.editor.plist", 4096}}};
}

// Without failures, all five targets are removed, because the else branch replaces the partial
// list. With failures, targets 0, 1 and 4 are removed while 2 and 3 fail with a message each,
// giving the "2 failed removals" the result test expects.
ApplicationUninstallResult result(bool withFailures) {
    const auto p = plan();
    ApplicationUninstallResult r{p.bundleIdentifier, p.appURL, p.appByteCount, "/home/u/.local/share/Trash/files/Acme Editor.app", {}, {}};
    r.removedDataTargets = {p.dataTargets[0], p.dataTargets[1], p.dataTargets[4]};
    if (withFailures) {
        r.failedDataRemovals = {{p.dataTargets[2], "Permission denied"},
                                {p.dataTargets[3], "Could not remove this data item."}};
    } else {
        r.removedDataTargets = p.dataTargets;
    }
    return r;
}

class UninstallPopoverTest : public ::testing::Test {
protected:
    // Each test gets its own scheduler and defaults. The icon source draws a labelled square of
    // points × scale pixels, so popovers need no real application icons.
    void SetUp() override {
        qtTestApplication();
        Scheduler::setMain(&scheduler);
        UserDefaults::setStandard(&defaults);
        UninstallIconView::setIconSource([](const std::string&, double points, double scale) {
            return fixtures::drawAppIcon(static_cast<int>(points * scale), 0x3C7BE0, "AE").toImage();
        });
    }
    // TearDown reverses SetUp, so no global still points at this fixture's members once they are
    // destroyed.
    void TearDown() override {
        UninstallIconView::setIconSource({});
        UserDefaults::setStandard(nullptr);
        Scheduler::setMain(nullptr);
    }

    // The popover window with `content`, pointing at a tile, grabbed.
    QImage shot(QWidget* content, const std::string& name) {
        // The popover is shown at a fixed 58×58 tile. updateSize runs after events are processed,
        // so the window fits content that finished its layout after showing.
        UninstallPopoverWindow window;
        window.setContent(content);
        window.showAt(QRect(300, 100, 58, 58));
        QApplication::processEvents();
        window.updateSize();
        const QImage image = window.grab().toImage();
        writeScreenshot(image, name);
        // Cleared before the local window is destroyed at the end of the function, so no close
        // handler is left set.
        window.onClosed = nullptr;
        return image;
    }

    // The confirmation in `window`, pointing at a tile, with its details shown.
    static void showWithDetails(UninstallPopoverWindow& window, UninstallConfirmationPopover* popover) {
        window.setContent(popover);
        window.showAt(QRect(300, 100, 58, 58));
        QApplication::processEvents();
        popover->details()->toggle();
        QApplication::processEvents();
        window.updateSize();
        QApplication::processEvents();
    }

    ManualScheduler scheduler;
    UserDefaults defaults;
};

// Every popover phase in the three interface languages, written as PNG.
TEST_F(UninstallPopoverTest, EveryPhaseInEveryLanguage) {
    for (const char* language : {"english", "simplifiedChinese", "japanese"}) {
        SCOPED_TRACE(language);
        // The language is read from the defaults, so setting the key before each popover is built
        // switches all its strings.
        defaults.set(TilioL10n::appLanguageKey, std::string(language));
        const std::string tag = std::string("uninstall-") + language + "-";
        const auto item = editor();
        auto title = QString::fromStdString(TilioL10n::localizedFormat("Uninstall %@", {"Acme Editor"}));

        // The planning phase has no plan yet, hence nullopt; the uninstalling phase below gets
        // plan().
        QImage planning = shot(new UninstallProgressPopover(item, title,
                                                            QString::fromStdString(TilioL10n::localizedString(
                                                                "Checking uninstaller permissions...")),
                                                            std::nullopt),
                               tag + "1-planning");
        // At least 420 wide, and tall enough for a body of 150 plus the arrow.
        EXPECT_GE(planning.width(), 420);
        EXPECT_GE(planning.height(), 150 + UninstallPopoverWindow::arrowHeight);

        shot(new UninstallSetupRequiredPopover(item, true, true, {}, {}), tag + "2-setup-required");

        auto* confirming = new UninstallConfirmationPopover(item, plan(), false, {}, {}, {});
        // Details are expanded before the grab, so the screenshot shows the target list.
        confirming->details()->toggle();
        shot(confirming, tag + "3-confirming");

        shot(new UninstallProgressPopover(item, title,
                                          QString::fromStdString(TilioL10n::localizedString("Uninstalling...")), plan()),
             tag + "4-uninstalling");

        auto* withIssues = new UninstallResultPopover(item, result(true), false, {}, {}, {});
        withIssues->details()->toggle();
        shot(withIssues, tag + "5-completed-with-failures");
        shot(new UninstallResultPopover(item, result(false), true, {}, {}, {}), tag + "6-completed");
        shot(new UninstallFailurePopover(item,
                                         "Acme Editor is a protected macOS system app and cannot be moved to Trash by "
                                         "Tilio.",
                                         {}),
             tag + "7-failed");
    }
}

TEST_F(UninstallPopoverTest, ConfirmationStartsOnceAndListsWhatGoes) {
    int confirms = 0;
    std::function<void(bool)> finish;
    int cancels = 0;
    UninstallConfirmationPopover popover(
        editor(), plan(), false, [&] { ++cancels; },
        [&](std::function<void(bool)> done) {
            ++confirms;
            finish = std::move(done);
        },
        {});
    // 6 is the application plus five data targets. Collapsed, the content and trailing text are
    // hidden; expanded, the trailing text counts only the five data locations.
    EXPECT_EQ(popover.details()->titleText()->text(), "6 related items");
    EXPECT_FALSE(popover.details()->content()->isVisibleTo(&popover));
    EXPECT_FALSE(popover.details()->trailingText()->isVisibleTo(&popover));
    popover.details()->toggle();
    EXPECT_EQ(popover.details()->titleText()->text(), "Items");
    EXPECT_EQ(popover.details()->trailingText()->text(), "5 data locations");
    EXPECT_EQ(popover.details()->toggleButton()->text(), "Hide Details");
    const auto& rows = popover.targetList()->rows();
    ASSERT_EQ(rows.size(), 6u);
    // Dividers sit between rows: five for six rows.
    EXPECT_EQ(popover.targetList()->dividerCount(), 5);
    // Badges: only data rows below the protected Library folders, never the application.
    std::vector<bool> badges;
    for (auto* row : rows) badges.push_back(row->showsBadge());
    EXPECT_EQ(badges, (std::vector<bool>{false, false, false, true, true, false}));
    EXPECT_EQ(rows[3]->pathLabel()->toolTip(), "/home/u/Library/Containers/com.acme.editor");

    // Two clicks and a direct confirm call still start one confirmation. Its completion is held in
    // finish, so the busy state can be checked before it ends.
    popover.uninstallButton()->click();
    popover.uninstallButton()->click();
    popover.confirm();
    EXPECT_EQ(confirms, 1);
    EXPECT_TRUE(popover.isConfirming());
    EXPECT_FALSE(popover.cancelButton()->isEnabled());
    EXPECT_EQ(popover.uninstallButton()->text(), "Uninstalling...");
    EXPECT_TRUE(popover.uninstallButton()->isBusy());
    // finish(true) ends the confirmation: the busy state clears and cancel works again.
    finish(true);
    EXPECT_FALSE(popover.isConfirming());
    EXPECT_TRUE(popover.cancelButton()->isEnabled());
    popover.cancelButton()->click();
    EXPECT_EQ(cancels, 1);
}

TEST_F(UninstallPopoverTest, ConfirmationWithOnlyTheAppAndFullDiskAccess) {
    auto onlyApp = plan();
    onlyApp.dataTargets.clear();
    UninstallConfirmationPopover popover(editor(), onlyApp, true, {}, {}, {});
    // With no data targets, the count is the application alone, and the list has one row and no
    // dividers.
    EXPECT_EQ(popover.details()->titleText()->text(), "1 related items");
    popover.details()->toggle();
    EXPECT_EQ(popover.details()->trailingText()->text(), "0 data locations");
    EXPECT_EQ(popover.targetList()->rows().size(), 1u);
    EXPECT_EQ(popover.targetList()->dividerCount(), 0);
}

TEST_F(UninstallPopoverTest, ALongPathWrapsAtItsSlashesInsteadOfBeingCut) {
    auto deep = plan();
    deep.dataTargets.clear();
    for (int i = 0; i < 12; ++i)  // more than the list shows at once, so it scrolls
        deep.dataTargets.push_back({"/home/u/Library/Group Containers/group.com.acme.shared/Library/Application "
                                    "Support/Acme Editor/Workspaces/Default-" + std::to_string(i),
                                    4096});
    // Twelve deep paths force the list to scroll. The last row is measured after the window has
    // grown to the expanded details.
    auto* popover = new UninstallConfirmationPopover(editor(), deep, true, {}, {}, {});
    UninstallPopoverWindow window;
    showWithDetails(window, popover);
    QLabel* path = popover->targetList()->rows().back()->pathLabel();
    // The label must be at least two lines tall, and no shorter than its own heightForWidth, so no
    // wrapped line is clipped.
    const int line = QFontMetrics(path->font()).lineSpacing();
    EXPECT_GE(path->height(), 2 * line) << "the path needs several lines at width " << path->width();
    EXPECT_GE(path->height(), path->heightForWidth(path->width()));
    writeScreenshot(window.grab().toImage(), "uninstall-long-path");
    window.onClosed = nullptr;
}

// "37 KE": a path with a long run without break opportunities pushed the size
// column out of the list. The path may wrap or elide; the size stays whole.
TEST_F(UninstallPopoverTest, ALongUnbreakablePathLeavesTheSizeWhole) {
    auto long_ = plan();
    // Two targets have no break opportunity, a long dotted identifier and a run of 140 'q'
    // characters. The third path is ordinary. Their sizes differ so that each formatted size can
    // be found by its text.
    long_.dataTargets = {
        {"/home/u/Library/Containers/com.acme.editor.averyveryverylongidentifierwithoutanybreakopportunitiesatall.x", 37'000},
        {"/home/u/Library/Caches/" + std::string(140, 'q'), 184'320'000},
        {"/home/u/Library/Caches/com.acme.editor", 4096},
    };
    auto* popover = new UninstallConfirmationPopover(editor(), long_, false, {}, {}, {});  // with the badges
    UninstallPopoverWindow window;
    showWithDetails(window, popover);
    writeScreenshot(window.grab().toImage(), "uninstall-long-unbreakable-path");
    QWidget* viewport = popover->targetList()->viewport();
    for (const auto& target : long_.dataTargets) {
        SCOPED_TRACE(target.url.string());
        // Each size is found by its formatted text among the list's UninstallText children; if two
        // matched, the last one found would be used.
        const QString size = QString::fromStdString(ByteCountFormatter::string(target.byteCount));
        const UninstallText* shown = nullptr;
        for (auto* text : popover->targetList()->findChildren<UninstallText*>())
            if (text->text() == size) shown = text;
        ASSERT_NE(shown, nullptr);
        // The size's rectangle in viewport coordinates must end inside the viewport. Its width
        // must hold the text at the font actually fitted, which may be smaller than the base font.
        const QRect inList(shown->mapTo(viewport, QPoint(0, 0)), shown->size());
        EXPECT_LE(inList.right(), viewport->width() - 1) << "the size runs out of the list";
        EXPECT_GE(shown->width(), std::ceil(QFontMetricsF(shown->fittedFont()).horizontalAdvance(size)))
            << "the size is cut";
    }
    for (auto* row : popover->targetList()->rows()) {
        QLabel* path = row->pathLabel();
        // A word-wrapped bounding rectangle at the label's width; anything wider means an unbroken
        // run overflows the path column.
        const QRect needed = QFontMetrics(path->font()).boundingRect(QRect(0, 0, path->width(), 10000),
                                                                      Qt::TextWordWrap, path->text());
        EXPECT_LE(needed.width(), path->width()) << "the path runs past its column: " << path->toolTip().toStdString();
    }
    window.onClosed = nullptr;
}

// "37 KE", "205 KE": with three data items, "Details" on a middle-row tile
// made the list scroll and its scroll bar covered the end of the sizes.
TEST_F(UninstallPopoverTest, TheScrollBarLeavesTheSizesWhole) {
    auto three = plan();
    three.dataTargets = {{"/home/sample-user/Library/Application Support/Acme Editor", 37'000},
                         {"/home/sample-user/Library/Containers/com.acme.editor", 205'000},
                         {"/home/sample-user/Library/Preferences/com.acme.editor.plist", 4'000}};
    // The tile is placed at the centre of the screen, the position at which the expanded list has
    // to scroll.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint middle = area.center();
    auto* popover = new UninstallConfirmationPopover(editor(), three, false, {}, {}, {});
    UninstallPopoverWindow window;
    window.setContent(popover);
    window.showAt(QRect(middle.x() - 29, middle.y() - 29, 58, 58));
    QApplication::processEvents();
    // A real mouse click through QTest, then three event passes, so the popover resizes and the
    // scroll bar appears before anything is measured.
    QTest::mouseClick(popover->details()->toggleButton(), Qt::LeftButton);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    writeScreenshot(window.grab().toImage(), "uninstall-middle-row-details");
    UninstallTargetList* list = popover->targetList();
    const QScrollBar* bar = list->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible()) << "the list scrolls";
    // barLeft is the bar's left edge in list coordinates. Every size and every row must end at
    // least one pixel left of it.
    const int barLeft = bar->mapTo(list, QPoint(0, 0)).x();
    for (const auto& target : three.dataTargets) {
        SCOPED_TRACE(target.url.string());
        const QString size = QString::fromStdString(ByteCountFormatter::string(target.byteCount));
        const UninstallText* shown = nullptr;
        for (auto* text : list->findChildren<UninstallText*>())
            if (text->text() == size) shown = text;
        ASSERT_NE(shown, nullptr);
        const QRect inList(shown->mapTo(list, QPoint(0, 0)), shown->size());
        const int drawn = int(std::ceil(QFontMetricsF(shown->fittedFont()).horizontalAdvance(size)));
        EXPECT_LE(inList.right(), barLeft - 1) << "the size runs under the scroll bar";
        // The size must also stay inside the viewport, mapped into the same list coordinates.
        EXPECT_LE(inList.right(), list->viewport()->mapTo(list, QPoint(list->viewport()->width() - 1, 0)).x());
        EXPECT_GE(shown->width(), drawn) << "the size is cut";
    }
    for (auto* row : list->rows())
        EXPECT_LE(row->mapTo(list, QPoint(row->width() - 1, 0)).x(), barLeft - 1) << "a row runs under the bar";
    window.onClosed = nullptr;
}

TEST_F(UninstallPopoverTest, ResultShowsRetryNoticeAndDoneAsTheResultAsks) {
    struct Case {
        const char* name;
        bool failures;
        bool fullDiskAccess;
        bool protectedFailure;
        bool notice;
    };
    // Across the cases, the notice appears only when failures lie in protected folders and full
    // disk access is not granted. Retry, the Full Disk Access button and the details exist exactly
    // when there are failures.
    for (const Case& c : {Case{"clean", false, false, true, false}, Case{"failures, no access", true, false, true, true},
                          Case{"failures, access granted", true, true, true, false},
                          Case{"failures outside protected folders", true, false, false, false}}) {
        SCOPED_TRACE(c.name);
        auto r = result(c.failures);
        // Moving each failed target under Caches takes it out of the protected folders.
        if (!c.protectedFailure)
            for (auto& failure : r.failedDataRemovals) failure.target.url = "/home/u/Library/Caches/x";
        int retries = 0, privacy = 0, done = 0;
        std::function<void(bool)> finish;
        UninstallResultPopover popover(
            editor(), r, c.fullDiskAccess, [&] { ++done; },
            [&](std::function<void(bool)> f) {
                ++retries;
                finish = std::move(f);
            },
            [&] { ++privacy; });
        EXPECT_EQ(popover.permissionNotice() != nullptr, c.notice);
        EXPECT_EQ(popover.retryButton() != nullptr, c.failures);
        EXPECT_EQ(popover.openFullDiskAccessButton() != nullptr, c.failures);
        EXPECT_EQ(popover.details() != nullptr, c.failures);
        EXPECT_EQ(popover.header()->titleText()->text(),
                  c.failures ? "Uninstalled with issues" : "Uninstalled Acme Editor");
        // Done works in every case and reports once.
        popover.doneButton()->click();
        EXPECT_EQ(done, 1);
        if (!c.failures) continue;
        EXPECT_EQ(popover.details()->titleText()->text(), "2 failed removals");
        // The second click comes while the retry is still held and does not start another.
        popover.retryButton()->click();
        popover.retryButton()->click();
        EXPECT_EQ(retries, 1);
        EXPECT_EQ(popover.retryButton()->text(), "Retrying...");
        // Completing the held retry restores the button's label.
        finish(true);
        EXPECT_EQ(popover.retryButton()->text(), "Retry Failed Items");
        popover.openFullDiskAccessButton()->click();
        EXPECT_EQ(privacy, 1);
    }
}

// The notice's text sits beside its button, narrower than it would run on one
// line: it gets the height of every line it wraps to there.
TEST_F(UninstallPopoverTest, ThePermissionNoticeTextHasTheHeightOfItsLines) {
    for (const char* language : {"english", "simplifiedChinese", "japanese"}) {
        SCOPED_TRACE(language);
        defaults.set(TilioL10n::appLanguageKey, std::string(language));
        // Failures in protected folders without full disk access, so the notice is present in
        // every language.
        auto* popover = new UninstallResultPopover(editor(), result(true), false, {}, {}, {});
        UninstallPopoverWindow window;
        window.setContent(popover);
        window.showAt(QRect(300, 100, 58, 58));
        QApplication::processEvents();
        ASSERT_NE(popover->permissionNotice(), nullptr);
        // The first UninstallText found under the notice, which is its wrapped text.
        const auto* text = popover->permissionNotice()->findChild<UninstallText*>();
        ASSERT_NE(text, nullptr);
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "at width " << text->width();
        window.onClosed = nullptr;
    }
}

TEST_F(UninstallPopoverTest, FailureShowsTheMessageUnchanged) {
    // The message is passed through untouched; the title is built separately from the item's name.
    const QString message = "My Chess is a protected macOS system app and cannot be moved to Trash by Tilio.";
    UninstallFailurePopover popover(editor(), message, {});
    EXPECT_EQ(popover.header()->subtitleText()->text(), message);
    EXPECT_EQ(popover.header()->titleText()->text(), "Unable to uninstall Acme Editor");
}

TEST_F(UninstallPopoverTest, AOneLineTextShrinksBeforeItTruncates) {
    // The 14-pixel DemiBold text may shrink to 0.75 × 14 = 10.5 before it elides.
    UninstallText text("1234567890 MB", UninstallPopoverStyle::font(14, QFont::DemiBold), Qt::black);
    text.setMinimumScaleFactor(0.75);
    const double full = QFontMetricsF(text.fittedFont()).horizontalAdvance(text.text());
    // At 85 % of the full width, a font between 10 and 13 pixels fits without eliding.
    text.resize(static_cast<int>(full * 0.85), 20);
    EXPECT_LT(text.fittedFont().pixelSize(), 14);
    EXPECT_GE(text.fittedFont().pixelSize(), 10);
    text.resize(static_cast<int>(full * 0.3), 20);
    EXPECT_EQ(text.fittedFont().pixelSize(), 11);  // 14 × 0.75, then elided

    // The final 2 caps the title's lines. At width 120 the long text would need many lines, yet
    // its height stays within two line spacings.
    UninstallText title("one two three four five six seven eight nine ten eleven twelve thirteen fourteen",
                        UninstallPopoverStyle::font(20), Qt::black, 2);
    const QFontMetricsF metrics(UninstallPopoverStyle::font(20));
    EXPECT_LE(title.heightForWidth(120), static_cast<int>(std::ceil(2 * metrics.lineSpacing())));
}

// --- the host

struct Host {
    // A shown and exposed 1200×800 parent for the route view. Its callbacks only count cancels.
    Host() : panel(new QWidget) {
        panel->resize(1200, 800);
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }
    UninstallPopoverCallbacks callbacks() {
        UninstallPopoverCallbacks c;
        c.onCancel = [this] { ++cancels; };
        return c;
    }
    std::unique_ptr<QWidget> panel;
    int cancels = 0;
};

TEST_F(UninstallPopoverTest, HostReShowsOnlyForANewSessionOrAMovedAnchor) {
    Host host;
    UninstallPanelRouteView route(host.panel.get());
    const auto item = editor();
    // The same session object is reused across updates; only make() starts a new session.
    Session session = Session::make(item, Session::Planning{});
    route.update(session, true, {400, 300}, host.callbacks());
    ASSERT_TRUE(route.isShown());
    const QPoint first = route.popover()->pos();
    // The planning content is at least 420 wide, like the standalone progress popover.
    EXPECT_GE(route.popover()->content()->width(), 420);

    // A phase change: content in place, same place.
    QWidget* planningContent = route.popover()->content();
    session.phase = Session::Confirming{plan()};
    route.update(session, true, {400, 300}, host.callbacks());
    EXPECT_NE(route.popover()->content(), planningContent);
    EXPECT_EQ(route.popover()->pos(), first);
    // Nothing changed: the content (and its own state) stays.
    QWidget* confirmingContent = route.popover()->content();
    route.update(session, true, {402, 300}, host.callbacks());
    EXPECT_EQ(route.popover()->content(), confirmingContent);
    EXPECT_EQ(route.popover()->pos(), first);  // 2 points: not moved
    route.update(session, true, {404.5, 300}, host.callbacks());
    EXPECT_NE(route.popover()->pos(), first);  // 2.5 points from the last anchor
    EXPECT_EQ(host.cancels, 0);

    // The user closes it: cancel once, and it stays closed for this session.
    route.popover()->hide();
    EXPECT_EQ(host.cancels, 1);
    // After a user close, an update with the same session and anchor does not show the popover
    // again.
    route.update(session, true, {404.5, 300}, host.callbacks());
    EXPECT_FALSE(route.isShown());
    // A new session shows again, without a cancel.
    route.update(Session::make(item, Session::Planning{}), true, {600, 300}, host.callbacks());
    EXPECT_TRUE(route.isShown());
    // Closing from the view itself is not counted as a user cancel.
    route.closeFromView();
    EXPECT_EQ(host.cancels, 1);
}

// "Details" on a middle-row tile grew the popover past the bottom of the
// screen: it opens below, else above, else lies on the screen over its anchor.
TEST_F(UninstallPopoverTest, ThePopoverLiesOnTheScreenForATileInEveryRow) {
    // Content heights and anchor positions are fractions of the available screen area. upward is
    // checked only when a case sets it.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* row;
        double anchorAt;  // of the area's height
        double height;    // of the area's height
        std::optional<bool> upward;  // none: either
    } cases[] = {
        {"top row, short", 0.1, 0.3, false},   {"bottom row, short", 0.9, 0.3, true},
        {"top row, tall", 0.1, 0.8, false},    {"middle row, tall", 0.5, 0.8, std::nullopt},
        {"bottom row, tall", 0.9, 0.8, true},  {"middle row, taller than below and above", 0.45, 0.6, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        auto* content = new QWidget;
        // The content's height is a fraction of the screen: 0.8 leaves room on neither side of a
        // middle-row tile.
        content->setFixedSize(420, int(area.height() * c.height));
        UninstallPopoverWindow window;
        window.setContent(content);
        const QPoint centre(area.left() + area.width() / 2, area.top() + int(area.height() * c.anchorAt));
        const QRect anchor(centre.x() - 29, centre.y() - 29, 58, 58);
        window.showAt(anchor);
        QApplication::processEvents();
        EXPECT_TRUE(area.contains(window.geometry())) << "the popover at " << window.x() << "," << window.y() << " "
                                                      << window.width() << "×" << window.height();
        if (c.upward) {
            EXPECT_EQ(window.opensUpward(), *c.upward);
        }
        // The static placement must give the same top-left that the window chose. arrowX is
        // relative to the window, so window.x() + arrowX meets the anchor's centre.
        const auto placed = UninstallPopoverWindow::placement(anchor, window.size(), area);
        EXPECT_EQ(window.pos(), placed.topLeft);
        EXPECT_EQ(window.x() + placed.arrowX, anchor.center().x()) << "the arrow points at the icon";
        window.onClosed = nullptr;
    }
}

// The parent is hidden at first, so update must not show the popover then. Once the parent is
// exposed, advancing the scheduler by 0.1 shows it without a cancel, so the request is kept rather
// than dropped.
TEST_F(UninstallPopoverTest, HostWaitsForThePanelWindow) {
    QWidget hidden;
    hidden.resize(800, 600);
    UninstallPanelRouteView route(&hidden);
    int cancels = 0;
    UninstallPopoverCallbacks callbacks;
    callbacks.onCancel = [&] { ++cancels; };
    route.update(Session::make(editor(), Session::Planning{}), true, {100, 100}, callbacks);
    EXPECT_FALSE(route.isShown());
    hidden.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hidden));
    scheduler.advance(0.1);
    EXPECT_TRUE(route.isShown());
    EXPECT_EQ(cancels, 0);
}

}  // namespace

namespace {

// "The app was gone but its tile came back": the panel is released while the poof plays.
TEST_F(UninstallPopoverTest, ReleasingThePanelDuringThePoofStillRemovesTheRecord) {
    auto engine = std::make_shared<HeldUninstallEngine>();
    std::vector<std::string> removed;
    auto* panel = new QWidget;
    panel->resize(1200, 800);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    UninstallPanelFlow::Panel host;
    host.view = panel;
    // Placement input for a 1200×800 panel, a 96 icon and a 130 tile height; other fields keep
    // their defaults.
    host.placement = [] {
        UninstallPoofPlacement::Input input;
        input.panelSize = {1200, 800};
        input.iconSize = 96;
        input.tileHeight = 130;
        return input;
    };
    // Records the name of each item removed and reports an empty page mutation.
    host.removeRecord = [&](const LaunchItem& item) {
        removed.push_back(item.displayName);
        return PageMutationResult::none();
    };
    // The services are the held engine, a helper reporting version 1.1, and a check that always
    // answers true.
    auto* flow = new UninstallPanelFlow(host, {engine, std::make_shared<VersionHelper>("1.1"), [] { return true; }}, true);
    const auto item = editor();
    flow->confirmUninstall(item);
    // Running the scheduler lets confirmUninstall reach the engine. Answering the held plan with
    // plan() shows the route.
    scheduler.runUntilIdle();
    ASSERT_EQ(engine->plans.size(), 1u);
    engine->plans[0](plan());
    ASSERT_TRUE(flow->route()->isShown());
    flow->controller().performInlineUninstall(item, plan());
    // The held uninstall is answered with a clean result, and 0.1 of virtual time lets the poof
    // start.
    engine->uninstalls[0](result(false));
    scheduler.advance(0.1);
    ASSERT_NE(flow->poof(), nullptr);
    ASSERT_TRUE(flow->poof()->isPlaying());
    delete panel;  // takes the flow and the poof with it
    // Deletion does not remove the record synchronously. It is removed on the next scheduler run,
    // and a later advance of 2 removes nothing more.
    EXPECT_TRUE(removed.empty());
    scheduler.runUntilIdle();
    EXPECT_EQ(removed, std::vector<std::string>{"Acme Editor"});
    scheduler.advance(2);
    EXPECT_EQ(removed.size(), 1u);
}

}  // namespace

// Where translucency is not shown, the window keeps only the body and the arrow: the rest would show black.
TEST(UninstallPopoverClip, KeepsTheBodyAndTheArrowOnly) {
    // A 420×160 window with its arrow at x = 100; h is the arrow's height, which separates the
    // arrow strip from the body.
    const QSize size(420, 160);
    const int arrowX = 100, h = UninstallPopoverWindow::arrowHeight;
    struct Case {
        bool upward;
        QPoint point;
        bool kept;
    };
    // A downward window has its arrow at the top, near y = 0, with the body from h down. An upward
    // window has the reverse, so its tip lies near y = 159 and its rounded body corner at (0, 0).
    const Case cases[] = {
        {false, {210, 80}, true},               // inside the body
        {false, {arrowX, 2}, true},             // the arrow, near its tip
        {false, {arrowX - 30, 2}, false},       // beside the arrow
        {false, {0, h}, false},                 // the body's rounded corner
        {false, {419, 159}, false},             // the opposite corner
        {false, {6, 80}, true},                 // the body's left edge, away from the corners
        {true, {arrowX, 157}, true},            // an upward arrow, near its tip
        {true, {arrowX - 30, 157}, false},      // beside it
        {true, {0, 0}, false},                  // the body's rounded corner, now at the top
    };
    for (const Case& c : cases)
        EXPECT_EQ(UninstallPopoverWindow::clipRegion(size, c.upward, arrowX).contains(c.point), c.kept)
            << "upward " << c.upward << " at " << c.point.x() << "," << c.point.y();
}
