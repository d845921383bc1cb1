/*
 * Builds a FolderOverlayView over a store loaded from a fixture page and drives it with synthetic
 * Qt mouse and wheel events, checking both rendered pixels and changes in the store.
 * OverlayHarness owns the stores and installs their scheduler as the main scheduler for as long as
 * the view lives. It also wires the view's callbacks to fields the tests read: opened names, the
 * current page and the hand-off request. open() requests the folder, drains the main queue so the
 * expand step runs, and advances two seconds so the morph finishes. shot() paints the view over a
 * fixed gradient, so any tinting by the panel shows against a known backdrop.
 */
#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <string>

#include "Stores/StoreTestSupport.hpp"
#include "fixtures/LaunchItems.hpp"
#include "fixtures/QtTestApplication.hpp"
#include "Platform/Qt/QtImage.hpp"
#include "Views/ContentView/FolderOverlayView.hpp"

using namespace tilio;
using tilio::testing::writeScreenshot;

namespace {

// A page of 10 with a folder at position 2 holding `members` applications.
std::vector<LaunchPage> layout(int members, Uuid& folderID) {
    // The folder's ID is captured at index 2 in the first loop, and the second loop reads it. The
    // members are appended after the ten page items and carry folderID as their last fixture
    // argument.
    LaunchPage page;
    page.id = Uuid::random();
    for (int i = 0; i < 10; ++i) {
        if (i == 2) {
            LaunchItem folder = fixtures::applicationItem("Utilities", i);
            folder.kind = LaunchItemKind::folder;
            folderID = folder.id;
            page.items.push_back(folder);
            continue;
        }
        page.items.push_back(fixtures::applicationItem("App " + std::to_string(i), i));
    }
    for (int m = 0; m < members; ++m)
        page.items.push_back(fixtures::applicationItem("Member " + std::to_string(m), m, folderID));
    return {page};
}

Image icon(const LaunchItem& item, double points, double scale) {
    // The side is held at one pixel or more, so a tiny point size still yields a drawable image.
    const int side = std::max(1, int(points * scale));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Hashing the display name gives each name a hue that stays the same within one run, so tiles
    // can be told apart in screenshots.
    const auto hue = int(std::hash<std::string>{}(item.displayName) % 360);
    p.setBrush(QColor::fromHsv(hue, 150, 230));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(side * 0.1, side * 0.1, side * 0.8, side * 0.8), side * 0.2, side * 0.2);
    return QtImage::fromQImage(image);
}

struct OverlayHarness {
    tilio::testing::StoreHarness stores;
    Uuid folderID;
    int page = 0;
    std::optional<RootDragStartRequest> handOff;
    std::vector<std::string> opened;
    std::unique_ptr<FolderOverlayView> view;

    explicit OverlayHarness(int members) {
        tilio::testing::qtTestApplication();
        Scheduler::setMain(&stores.scheduler);
        stores.loadStore(layout(members, folderID));
        FolderOverlayView::Callbacks callbacks;
        callbacks.open = [this](const LaunchItem& item) { opened.push_back(item.displayName); };
        callbacks.currentPage = [this] { return page; };
        callbacks.setCurrentPage = [this](int p) { page = p; };
        // Always reports slot 2 of a 1440 × 900 paged grid, which matches the folder's position in
        // layout(), so the morph starts from that tile.
        callbacks.folderTileCenter = [](const Uuid&) { return std::optional(FolderPanelGeometry::pagedGridSlotCenter({1440, 900}, 2)); };
        callbacks.handOff = [this](const RootDragStartRequest& request) { handOff = request; };
        view = std::make_unique<FolderOverlayView>(*stores.store, stores.scheduler, callbacks, &icon);
        view->resize(1440, 900);
    }
    ~OverlayHarness() {
        // The view is destroyed while the scheduler is still installed as main; only then is the
        // main scheduler cleared.
        view.reset();
        Scheduler::setMain(nullptr);
    }
    void open() {
        view->openFolder(folderID);
        stores.scheduler.drainMainQueue();
        stores.scheduler.advance(2);
    }
    QImage shot(const std::string& name) {
        QImage image(1440, 900, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        QLinearGradient g(0, 0, 1440, 900);
        g.setColorAt(0, QColor(40, 60, 90));
        g.setColorAt(1, QColor(20, 24, 36));
        painter.fillRect(image.rect(), g);
        view->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        writeScreenshot(image, "folder-" + name);
        return image;
    }
    void mouse(QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
        // Moves carry NoButton as the button that changed, while buttons still reports the held
        // left button. Presses and releases report LeftButton.
        QMouseEvent event(type, p, view->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &event);
    }
    std::vector<std::string> memberNames() const {
        std::vector<std::string> names;
        for (const auto& child : stores.store->children(folderID)) names.push_back(child.displayName);
        return names;
    }
};

}  // namespace

TEST(FolderOverlayView, MorphsFromTheFolderIconToTheOpenPanel) {
    OverlayHarness h(12);
    h.open();
    // Each progress value is pinned with setProgressOverride so a single frame can be rendered and
    // saved at 0, 30, 60 and 100 percent.
    for (double p : {0.0, 0.3, 0.6, 1.0}) {
        h.view->setProgressOverride(p);
        QImage image = h.shot("morph-" + std::to_string(int(p * 100)));
        // The morph frame is recomputed from the same slot centre the harness callback gives, so
        // the sampled point, 30% of the panel height below its centre, lies inside the drawn panel
        // at every progress.
        const auto m = FolderMorph::at(p, h.view->geometry(), FolderPanelGeometry::iconCenter(
            FolderPanelGeometry::pagedGridSlotCenter({1440, 900}, 2), h.view->geometry().metrics, 16));
        // Inside the panel the backdrop is tinted by the material; far outside it is untouched.
        QColor inside = image.pixelColor(int(m.center.x), int(m.center.y + m.size.height * 0.3));
        QColor outside = image.pixelColor(5, 895);
        EXPECT_NE(inside, outside) << p;
    }
    // Clearing the override falls back to the timeline, which open() has already settled at 1. The
    // open panel scales the grid behind it to 0.92.
    h.view->setProgressOverride(std::nullopt);
    EXPECT_EQ(h.view->progress(), 1);
    EXPECT_EQ(h.view->backdropEffect().gridScale, 0.92);
}

TEST(FolderOverlayView, ATallFolderScrollsAndATapOpensAMember) {
    OverlayHarness h(40);
    h.open();
    ASSERT_TRUE(h.view->geometry().scrolls());
    h.shot("scrolls-top");
    // The wheel carries a pixel delta of −300 and an angle delta of −360. The expected offset of
    // 300 matches the pixel delta's size.
    QWheelEvent wheel(QPointF(720, 500), h.view->mapToGlobal(QPointF(720, 500)), QPoint(0, -300), QPoint(0, -360),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(h.view.get(), &wheel);
    EXPECT_EQ(h.view->scrollOffset(), 300);
    h.shot("scrolls-scrolled");
    // Member 30 of 40 sits in a lower row that is only reached after scrolling; tileCenter gives
    // its on-screen point at the current offset.
    auto center = *h.view->tileCenter(h.stores.store->children(h.folderID)[30].id);
    h.mouse(QEvent::MouseButtonPress, center, Qt::LeftButton);
    // A release 4 by 3 points from the press still counts as a tap and opens the member.
    h.mouse(QEvent::MouseButtonRelease, center + QPointF(4, 3), Qt::NoButton);
    EXPECT_EQ(h.opened, std::vector<std::string>{"Member 30"});
}

TEST(FolderOverlayView, DraggingReordersLiveAndStoresTheOrderAfterTheSettle) {
    OverlayHarness h(12);
    h.open();
    auto kids = h.stores.store->children(h.folderID);
    // The drag target is 10 points past member 3's centre, so member 1 passes members 2 and 3.
    QPointF from = *h.view->tileCenter(kids[1].id), past = *h.view->tileCenter(kids[3].id) + QPointF(10, 0);
    h.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // A first small move of 10 points starts the drag before the jump to the target.
    h.mouse(QEvent::MouseMove, from + QPointF(10, 0), Qt::LeftButton);
    h.mouse(QEvent::MouseMove, past, Qt::LeftButton);
    h.stores.scheduler.advance(0.25);
    h.shot("reorder-live");
    h.mouse(QEvent::MouseButtonRelease, past, Qt::NoButton);
    // The release does not reorder the store yet; after 0.2 s more the settle ends and member 1 is
    // stored at index 3.
    EXPECT_EQ(h.memberNames()[1], "Member 1");  // not yet: the tile settles first
    h.stores.scheduler.advance(0.2);
    auto names = h.memberNames();
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"Member 0", "Member 2", "Member 3", "Member 1"}));
}

TEST(FolderOverlayView, ABackdropClickClosesAndADragOutLandsOnThePage) {
    OverlayHarness h(12);
    h.open();
    // (20, 880) lies far outside the open panel, so the press counts as a backdrop tap; 0.5 s lets
    // the close delay pass.
    h.mouse(QEvent::MouseButtonPress, QPointF(20, 880), Qt::LeftButton);
    h.stores.scheduler.advance(0.5);
    EXPECT_FALSE(h.stores.store->openFolderID());

    h.open();
    auto kids = h.stores.store->children(h.folderID);
    QPointF from = *h.view->tileCenter(kids[0].id);
    h.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    h.mouse(QEvent::MouseMove, from + QPointF(0, 10), Qt::LeftButton);
    // The hand-off fires during the move, before any release, and the member has already left the
    // folder (12 becomes 11).
    h.mouse(QEvent::MouseMove, QPointF(from.x(), 50), Qt::LeftButton);  // above the panel: out
    ASSERT_TRUE(h.handOff);
    EXPECT_EQ(h.handOff->itemID, kids[0].id);
    EXPECT_EQ(h.stores.store->children(h.folderID).size(), 11u);
    h.mouse(QEvent::MouseButtonRelease, QPointF(from.x(), 50), Qt::NoButton);
    h.stores.scheduler.advance(0.5);
    EXPECT_FALSE(h.stores.store->openFolderID());
    // The page now holds 11 items: the ten original ones, the folder among them, plus the dragged
    // member placed first.
    auto root = h.stores.store->visiblePages(35, TilioLaunchSort::defaultOrder)[0];
    EXPECT_EQ(root.size(), 11u);
    EXPECT_EQ(root[0].displayName, "Member 0");  // row 0, column 0 of the page
}
