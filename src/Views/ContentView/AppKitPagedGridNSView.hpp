#pragma once

#include <QPointer>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <variant>
#include <vector>

#include "Models/LaunchItem.hpp"
#include "Platform/Input/ScrollEvent.hpp"
#include "Platform/Input/ScrollPhaseSynthesizer.hpp"
#include "Platform/Qt/LayerWidget.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Views/ContentView/AppTileHostingView.hpp"
#include "Views/ContentView/Core/CompactionFrames.hpp"
#include "Views/ContentView/Core/PagedGridGeometry.hpp"
#include "Views/ContentView/Core/PagedGridRequests.hpp"
#include "Views/ContentView/Core/PagedGridTuning.hpp"
#include "Views/ContentView/Core/PanelCarry.hpp"
#include "Views/ContentView/Core/SharedLaunchPages.hpp"
#include "Views/ContentView/Core/TrackpadPageGesture.hpp"
#include "Views/ContentView/DropTargetGlassHostingView.hpp"

namespace tilio {

class TileDragController;

// The launcher's pages side by side in one sliding container, drawn as layers
// of this one widget: an application tile is a layer showing a cached
// picture, a folder tile a live hosted tile. Every mouse and scroll event on
// the grid lands here and becomes a press look, a click (open, or empty
// space), a page drag, a swipe or a wheel turn.
//
// The work is split by concern over several files: configuration and
// lifetime (this file's .cpp), rendering (…Rendering.cpp), mouse and
// scrolling (…Input.cpp), selection and pressed looks (…Selection.cpp), the
// compaction after a removal (…Compaction.cpp), and the entry points of tile
// drags, hand-ins and inline rename (…Editing.cpp), which the editing
// features fill in. Main thread only.
class AppKitPagedGridNSView : public LayerWidget {
    Q_OBJECT
public:
    using TileVisual = std::variant<std::shared_ptr<Layer>, std::shared_ptr<AppTileHostingView>>;

    struct TileRecord {
        LaunchItem item;
        int pageIndex = 0;
        Rect frame;  // page-local, y down
        AppTileMetrics metrics;
        TileVisual visual;
    };

    struct PendingDropCompactionAnimation {
        TileVisual visual;
        Rect frame;  // the new page-local frame
        int pageIndex = 0;
    };

    struct Configuration {
        SharedLaunchPages pages;
        std::unordered_map<Uuid, std::vector<LaunchItem>> childrenByFolderID;
        int currentPage = 0;
        PagedGridGeometry geometry;
        bool isReorderingEnabled = true;
        std::optional<PageTurnAnimationRequest> pageTurnAnimationRequest;
        std::optional<GridCompactionAnimationRequest> compactionAnimationRequest;
    };

    explicit AppKitPagedGridNSView(Scheduler& scheduler = Scheduler::main(), QWidget* parent = nullptr);
    ~AppKitPagedGridNSView() override;

    // Callbacks; each is skipped while unset, and all are dropped when the view leaves its window.
    std::function<void(int)> onPageChanged;
    std::function<void(const LaunchItem&)> onOpen;
    std::function<void(const LaunchItem&)> onReveal;
    std::function<void(const LaunchItem&)> onUninstall;
    std::function<void(const Uuid&, const std::string&)> onRenameItem;
    std::function<void()> onRenameEnded;
    std::function<void(const Uuid&)> onUngroupFolder;
    std::function<void(const LaunchItem&)> onHide;
    std::function<void(const Uuid&, int)> onReorder;
    std::function<void(const Uuid&, int, int)> onMoveRootItem;
    std::function<void(const Uuid&, const Uuid&)> onDropRootItem;
    std::function<void()> onEmptyTap;
    std::function<std::optional<int>(const Uuid&, int)> onBeginSearchDrag;
    std::function<void(const Uuid&)> onRootDragStarted;
    std::function<std::optional<int>(int)> onCreateBoundaryPage;
    // A boundary page that the drag added and its drop did not use (its index then).
    std::function<void(int)> onRemoveBoundaryPage;
    std::function<std::optional<TileDragHome>(const Uuid&, bool)> onCancelTileDrag;
    // The whole panel's carry, which the grid's gates (another button, the wheel) ask; unset: the grid's own.
    std::function<PanelCarry()> panelCarry;

    // Inputs stored as they come.
    bool isInSearchMode = false;
    std::optional<RootDragStartRequest> rootDragStartRequest;
    std::optional<Uuid> visuallyHiddenItemID;

    const PagedGridTuning tuning;

    // One configuration pass: rebuild, lay out again or render what is missing.
    void configure(const Configuration& configuration);
    void updateSelection(std::optional<Uuid> itemID);

    // Entering (true) and leaving (false) a window; leaving tears everything down.
    void viewDidMoveToWindow(bool hasWindow);
    bool hasWindow() const { return hasWindow_; }

    // Geometry of the current values.
    const PagedGridGeometry& geometry() const { return geometry_; }
    AppTileMetrics tileMetrics() const;
    double tileX(int index) const { return geometry_.tileX(index); }
    double tileY(int index) const { return geometry_.tileY(index); }
    int slotFromGridPoint(Point point) const { return geometry_.slotFromGridPoint(point); }
    Rect pixelAlignedRect(const Rect& rect) const { return tilio::pixelAlignedRect(rect, backingScale()); }
    Rect targetFrame(const Uuid& id) const;

    // The window's pixels a point, else the main screen's, else 2 (or the override).
    double backingScale() const;
    void setBackingScaleOverride(std::optional<double> scale);

    // State, read by tests and by the editing features.
    int currentPage() const { return currentPage_; }
    const std::vector<std::vector<LaunchItem>>& pages() const { return pages_.get(); }
    const std::vector<TileRecord>& tileRecords() const { return tileRecords_; }
    std::vector<TileRecord>& mutableTileRecords() { return tileRecords_; }
    const std::set<int>& renderedPageIndexes() const { return renderedPageIndexes_; }
    const std::vector<std::shared_ptr<Layer>>& pageLayers() const { return pageLayers_; }
    Layer& containerLayer() const { return *container_; }
    Layer& glassOverlayContainerLayer() const { return *glassOverlayContainer_; }
    Layer& appLayerContainerLayer() const { return *appLayerContainer_; }
    const DropTargetGlassHostingView* selectionHighlightView() const { return selectionHighlightView_.get(); }
    std::optional<Uuid> selectedItemID() const { return selectedItemID_; }
    std::optional<Uuid> pressedVisualItemID() const { return pressedVisualItemID_; }
    bool isPageDragging() const { return isPageDragging_; }
    bool isTileDragging() const { return isTileDragging_; }
    bool isReorderingEnabled() const { return isReorderingEnabled_; }
    std::optional<double> renderedBackingScale() const { return renderedBackingScale_; }
    bool hasPendingNearbyPageRendering() const { return nearbyPageRenderWorkItem_.isValid() && !nearbyPageRenderWorkItem_.isCancelled(); }

    // Rendering.
    void rebuildLayers();
    void renderPage(int pageIndex);
    void relayoutLayersPreservingContents(bool refreshRenderedContents);
    void scheduleNearbyPageRendering();
    void rerenderRenderedLayerContents();
    void setVisual(const TileVisual& visual, const Rect& frame, int pageIndex, bool animated);
    void applyVisualHiddenState();
    bool isVisualHidden(const LaunchItem& item) const;
    std::vector<LaunchItem> displayOrder(int pageIndex, const std::vector<LaunchItem>& items) const;
    bool tileContentContains(const TileRecord& record, Point point) const;
    static LayerActions disabledActions();

    // Mouse, paging and scrolling (points in this widget's coordinates).
    void mouseDown(Point point);
    void mouseDragged(Point point);
    void mouseUp(Point point);
    bool handleScrollWheel(const TrackpadScroll& precise, bool isPrecise, double wheelDx, double wheelDy);
    bool handleTrackpadScroll(const TrackpadScroll& event);
    bool handleMouseWheelScroll(double dx, double dy);
    void setPressedVisual(std::optional<Uuid> itemID);
    void finishPageDrag(double translationX);
    // The panel is going: a page drag of the pointer or a swipe settles back on the current page, and the
    // rest of the press starts nothing.
    void cancelPageDrag();
    // The press is over: its pressed look, its point and item, a page drag or a pending hand-in from search.
    void endPress();
    // Shows the current page. Without animation the pages are placed exactly, unless a slide already
    // heads there; with it they slide from where they are drawn.
    void positionContainer(bool animated);
    void setContainerOffset(double x, bool animated);
    bool isSlidingTo(Point containerPosition) const;
    // Ends a running slide: the pages are drawn where the container is set.
    void endPageSlide();
    std::optional<LaunchItem> itemAt(Point point) const;

    // Selection and pressed looks.
    void applySelectionHighlight();
    void removeSelectionHighlight(bool animated);
    void updatePressedVisual(const Uuid& itemID, bool isPressed);

    // Compaction after a drop onto a tile or a removal.
    std::vector<PendingDropCompactionAnimation> preparePendingDropCompactionAnimationIfNeeded();
    void runPendingDropCompactionAnimations(const std::vector<PendingDropCompactionAnimation>& animations);

    // Entry points of tile drags, hand-ins and inline rename.
    void beginTileDrag(const LaunchItem& item, Point startPoint, Point currentPoint, bool centerOverlayOnPointer,
                       std::optional<Size> fingerOffsetOverride);
    void updateTileDrag(Point point, bool updatesOverlay);
    void finishTileDrag(Point point);
    void applyDragLayout(bool animated);
    void finishPendingDrop();
    bool beginAppSystemDragIfNeeded(Point point);
    void finishAppSystemDrag(Point point);
    void beginSearchDrag(const LaunchItem& item, Point startPoint, Point currentPoint);
    void flushPendingSearchDragIfNeeded();
    void startRootDragIfNeeded();
    bool handleRenameInputMouseDown(Point point);
    void commitInlineRename();
    void finishInlineRename();
    void showContextMenu(Point point);
    bool isCompletingExternalDrop() const { return pendingDropDraggingID_.has_value() || isFinishingTileDrag_; }
    // Escape or the panel hiding: the carried tile goes home and the press is over. False when none was carried.
    bool cancelTileDrag();
    bool isCarryingTile() const;
    // The grid's part of the panel's carry: a pressed tile, a carried or returning one, a page drag or swipe.
    PanelCarry carry() const;
    TileDragController& editing();
    bool hasOpenInlineRename() const;

signals:
    // The page container moved or the tiles changed (repaints already follow).
    void pagesChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    // Lays the containers out for the page count and shows the current page.
    void layoutContainers();
    void tearDown();
    void followBackingScale();
    Image applicationTileImage(const LaunchItem& item, Size size, const AppTileMetrics& metrics, bool pressed) const;
    double labelLineHeight() const;
    void clearTileDragState();
    PanelCarry panelCarryNow() const;

    Scheduler& scheduler_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
    bool hasWindow_ = false;
    std::optional<double> backingScaleOverride_;
    QPointer<QWindow> watchedWindow_;
    QMetaObject::Connection screenWatch_;  // the pixel density of the screen its window is on

    // Content and geometry.
    SharedLaunchPages pages_;
    std::unordered_map<Uuid, std::vector<LaunchItem>> childrenByFolderID_;
    bool isReorderingEnabled_ = true;
    int currentPage_ = 0;
    PagedGridGeometry geometry_{7, 5, 0, 0, 0, 0, 0};

    // One-shot bookkeeping.
    std::optional<Uuid> handledPageTurnAnimationRequestID_;
    std::optional<Uuid> handledCompactionAnimationRequestID_;
    std::optional<Uuid> handledRootDragStartRequestID_;

    // Layers and rendering.
    std::shared_ptr<Layer> container_;
    std::shared_ptr<Layer> glassOverlayContainer_;
    std::shared_ptr<Layer> appLayerContainer_;
    std::vector<std::shared_ptr<Layer>> pageLayers_;
    std::vector<std::shared_ptr<AppTileHostingView>> folderTileViews_;
    std::vector<TileRecord> tileRecords_;
    std::set<int> renderedPageIndexes_;
    std::optional<double> renderedBackingScale_;
    CancelHandle nearbyPageRenderWorkItem_;

    // Press and paging.
    std::optional<Point> mouseDownPoint_;
    std::optional<LaunchItem> mouseDownItem_;
    bool isPageDragging_ = false;
    double dragStartOffsetX_ = 0;
    TrackpadPageGesture trackpad_;
    std::unique_ptr<ScrollPhaseSynthesizer> scrollPhases_;
    double lastMouseWheelPageTurnDate_ = -std::numeric_limits<double>::infinity();

    // Selection and pressed look.
    std::optional<Uuid> selectedItemID_;
    std::shared_ptr<DropTargetGlassHostingView> selectionHighlightView_;
    std::optional<Uuid> selectionHighlightItemID_;
    std::optional<Uuid> pressedVisualItemID_;

    // Tile drag and its completion (filled in by the editing features).
    bool isTileDragging_ = false;
    bool isFinishingTileDrag_ = false;
    std::optional<LaunchItem> tileDraggedItem_;
    std::optional<int> tileDragOriginPage_;
    std::optional<int> tileDragTargetPage_;
    std::optional<int> tileDragOriginSlot_;
    std::optional<std::vector<Uuid>> pageOrderOverride_;
    std::optional<Uuid> pendingDropDraggingID_;
    std::optional<Rect> pendingDropFinalFrame_;
    std::optional<int> pendingDropFinalPageIndex_;
    CompactionFrames::SourceFrames pendingDropCompactionSourceFrames_;
    std::optional<LaunchItem> pendingSearchDragItem_;
    std::optional<Point> pendingSearchDragMouseDownPoint_;
    std::optional<Point> pendingSearchDragCurrentPoint_;
    std::optional<int> pendingSearchDragTargetPage_;
    bool tileDragUsesSystemDrag_ = false;
    std::shared_ptr<AppTileHostingView> inlineRenameView_;
    std::shared_ptr<TileDragController> editing_;
    friend class TileDragController;
};

}  // namespace tilio
