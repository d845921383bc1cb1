#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Models/LaunchItem.hpp"
#include "Models/LaunchPage.hpp"
#include "Models/TilioLaunchSort.hpp"
#include "Platform/Images/Image.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Stores/ObservationRegistrar.hpp"
#include "Stores/PageMutationResult.hpp"
#include "Views/ContentView/Core/FolderGridDrag.hpp"
#include "Views/ContentView/Core/FolderOverlayTimeline.hpp"
#include "Views/ContentView/Core/FolderPanelGeometry.hpp"
#include "Views/ContentView/Core/ForegroundLayerGeometry.hpp"
#include "Views/ContentView/FolderPanelPainter.hpp"

class QLineEdit;

namespace tilio {

class InlineRenamePressMonitor;
class TilioStore;

// The open folder over the launch panel: a glass panel that grows out of the
// folder's icon, the folder's name above it and its own grid of tiles inside,
// scrolling when it is taller than the screen allows. Tiles open on a click,
// reorder by dragging, and leave the folder when dragged past its edge (the
// drag is then handed to the paged grid). Sits full-size above the grid; it
// takes the mouse only while a folder is open.
class FolderOverlayView : public QWidget {
    Q_OBJECT
public:
    using IconSource = std::function<Image(const LaunchItem&, double pointSize, double scale)>;

    struct Callbacks {
        std::function<void(const LaunchItem&)> open;
        std::function<void(const PageMutationResult&)> applyPageMutation;
        std::function<int()> currentPage;
        std::function<void(int)> setCurrentPage;
        // Centre of the folder's tile on the page shown, if it is there.
        std::function<std::optional<Point>(const Uuid&)> folderTileCenter;
        std::function<void()> focusSearchField;
        // A drag that left the folder: the request, then the pointer until the button is released
        // (launch panel coordinates), for the paged grid to carry on.
        std::function<void(const RootDragStartRequest&)> handOff;
        // A member was moved onto a page; `before` is the layout it left, for a cancelled carry to put back.
        std::function<void(const Uuid& item, const std::vector<LaunchPage>& before)> movedToPage;
        std::function<void(Point)> handedOffDragMoved;
        std::function<void(Point)> handedOffDragReleased;
        std::function<void()> changed;  // the morph moved: the panel behind follows FolderBackdropEffect
        std::function<TilioLaunchSort()> sort;  // the grid's order (the default order when absent)
        // A member's context menu: show its file (the panel stays open) and ask to uninstall it.
        std::function<void(const LaunchItem&)> reveal;
        std::function<void(const LaunchItem&)> uninstall;
        // The panel's answer to whether a carry is under way, which the menu and the wheel ask.
        std::function<bool()> isCarryUnderWay;
    };

    FolderOverlayView(TilioStore& store, Scheduler& scheduler, Callbacks callbacks, IconSource icons = {},
                      QWidget* parent = nullptr);
    ~FolderOverlayView() override;

    void openFolder(const Uuid& folderID);
    void closeFolder(bool resetsFolderDragState, bool focusSearchAfterClose);
    void closeImmediately();

    // The morph progress drawn now (a fixed value while `setProgressOverride` holds one).
    double progress() const;
    void setProgressOverride(std::optional<double> progress);
    bool isExpanded() const { return timeline_.isExpanded(); }
    FolderBackdropEffect backdropEffect() const;
    FolderPanelGeometry geometry() const;
    const FolderGridDrag& drag() const { return drag_; }
    double scrollOffset() const { return scrollOffset_; }
    void setScrollOffset(double offset);
    // The on-screen centre of the open folder's child, when it is shown.
    std::optional<QPointF> tileCenter(const Uuid& childID) const;
    // A member kept undrawn in its place (its poof plays there).
    void setHiddenItemID(std::optional<Uuid> id);
    // The folder's part of the panel's carry: a member pressed, carried inside or out, or settling.
    bool holdsMember() const;
    // Escape or the panel hiding: the press on a member is over, so its release does nothing, and a
    // member carried inside the folder goes back to its slot (true). One let go settles where it was dropped.
    bool endMemberPress();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Slide {
        Point from, to;
        double start = 0;
    };

    std::optional<LaunchItem> openFolderItem() const;
    std::vector<LaunchItem> children() const;
    void refreshContext();
    void stateChanged();
    void scheduleFrame();
    bool isMoving() const;
    bool isSliding() const;  // tiles of the grid slide to new places
    Point contentPoint(QPointF widgetPoint) const;
    std::optional<LaunchItem> childAt(Point contentPoint) const;
    Point presentedSlot(const Uuid& id, int index) const;
    void retargetSlides();
    double labelLineHeight() const;
    bool panelContains(QPointF point) const;
    bool isCarryUnderWay() const;  // the open panel's frame, in this view's coordinates
    void beginRename(const LaunchItem& item);
    void commitRename();
    // Closes the field; the typed text is dropped.
    void endRename();
    AppTileMetrics metrics() const;
    std::optional<Point> folderIconSource(const Uuid& folderID) const;
    std::vector<std::vector<LaunchItem>> visiblePages() const;

    void paintPanel(QPainter& painter, const FolderPanelGeometry& g, const FolderMorph& m,
                    const std::vector<LaunchItem>& kids);
    void paintTitle(QPainter& painter, const FolderPanelGeometry& g, const QString& name, double opacity);
    // Whether a tile (or the empty folder's text) reaches where the panel's rounded corners cut.
    bool contentMeetsCorners(const FolderPanelGeometry& g, const FolderMorph& m, const QRectF& rect,
                             const std::vector<LaunchItem>& kids) const;
    void paintGrid(QPainter& painter, const FolderPanelGeometry& g, const std::vector<LaunchItem>& kids);
    // Draws the tiles from a picture made once a morph; false when they are drawn directly.
    bool drawKeptGrid(QPainter& painter, const FolderPanelGeometry& g, const std::vector<LaunchItem>& kids);
    void paintTile(QPainter& painter, const LaunchItem& item, Point center, bool pressed, bool lifted);
    void paintFolderIcon(QPainter& painter, QPointF center, double side, const std::vector<LaunchItem>& kids);

    TilioStore& store_;
    QPointer<QLineEdit> renameField_;
    QPointer<InlineRenamePressMonitor> renameMonitor_;
    std::optional<Uuid> renamingItem_;
    Scheduler& scheduler_;
    Callbacks callbacks_;
    IconSource icons_;
    FolderOverlayTimeline timeline_;
    FolderGridDrag drag_;
    std::optional<double> progressOverride_;
    std::optional<Uuid> hiddenItemID_;
    double scrollOffset_ = 0;
    std::optional<QPointF> pressPoint_;  // content coordinates of the press
    std::optional<Uuid> pressItem_;
    bool handedOff_ = false;
    std::map<Uuid, Slide> slides_;
    std::map<Uuid, Point> slideTargets_;
    std::uint64_t seenOrderGeneration_ = 0;
    CancelHandle frame_;
    std::vector<ObservationToken> observations_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
    struct TitlePicture {
        QString text;
        QSizeF frame;
        qreal scale = 0;
        QPointF phase;
        QImage image;
    } titlePicture_;
    FolderPanelPainter panelPainter_;
    struct GridPicture {
        std::string key;  // what it shows: geometry, scale, order, names, icons, pressed and renamed items
        QImage image;
    } gridPicture_;
};

}  // namespace tilio
