#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Models/LaunchItem.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Layers/TimingCurve.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Platform/Uuid.hpp"
#include "Views/ContentView/Core/DragEdgeDwell.hpp"
#include "Views/ContentView/Core/DropTargetSearch.hpp"
#include "Views/ContentView/Core/InsertionSlot.hpp"
#include "Views/ContentView/Core/PagedGridRequests.hpp"
#include "Views/ContentView/Core/SharedLaunchPages.hpp"
#include "Views/ContentView/Core/TileDragGeometry.hpp"

namespace tilio {

// What a drag asks of the panel: every layout change leaves through one of these.
struct TileDragCallbacks {
    std::function<void(int page)> onPageChanged;
    // The panel adds an empty page at that end (−1 front, +1 back) and says so with a value.
    std::function<std::optional<int>(int edgeSide)> onCreateBoundaryPage;
    // A boundary page the drop did not use goes again (its index at the time of the drop).
    std::function<void(int page)> onRemoveBoundaryPage;
    std::function<void(const Uuid& dragged, int slot)> onReorder;
    std::function<void(const Uuid& dragged, int page, int slot)> onMoveRootItem;
    std::function<void(const Uuid& dragged, const Uuid& target)> onDropRootItem;
    // A search result dragged in search mode: the panel puts it at that slot of a page and returns the page,
    // or leaves everything as it is and returns none.
    std::function<std::optional<int>(const Uuid& item, int slot)> onBeginSearchDrag;
    std::function<void(const Uuid& requestID)> onRootDragStarted;
    // One line of the search-drag log for each step of a hand-in from search.
    std::function<void(const std::string& line)> onSearchDragLog;
    // A carry was cancelled. For one handed in (`handedIn`), the panel puts the arrangement back as it
    // was before the hand-in and says where the tile goes home to; none: it stays where it was handed in.
    std::function<std::optional<TileDragHome>(const Uuid& item, bool handedIn)> onCancelTileDrag;
};

// What a drag shows: the grid view draws it.
class TileDragHost {
public:
    virtual ~TileDragHost() = default;
    // Every tile to its slot in TileDragSession::displayOrder(); tiles not in it are hidden.
    virtual void applyDragLayout(bool animated) = 0;
    virtual void createOverlay(const LaunchItem& item, Point center) = 0;
    virtual void moveOverlay(Point center) = 0;
    // The floating tile settles onto `center` (grid coordinates) in `duration` seconds on the reorder curve.
    virtual void flyOverlay(Point center, double duration, bool fadesOut, bool showsLabel) = 0;
    virtual void removeOverlay() = 0;
    virtual void highlightDropTarget(const std::optional<Uuid>& target) = 0;
    virtual void showCurrentPage(bool animated) = 0;
    // Pages were added in front of or behind the shown ones during the drag.
    virtual void pagesChanged() = 0;
    // The dropped tile takes its final place (page-local frame) and is shown again.
    virtual void finishDroppedTile(const Uuid& item, std::optional<Rect> frame, std::optional<int> page) = 0;
    // A drop onto a tile: the other tiles' frames now, for the compaction once the new pages arrive.
    virtual void recordCompactionSourceFrames(const Uuid& dropped) {}
};


// One tile drag on the paged grid, from the press to the tile resting in its
// new place: insertion slots, folder-creation targets, edge page turns and
// boundary pages, the drop and its flight, and the drags handed in from search
// and from a folder. No Qt: the grid view forwards its events and draws what
// the host is told.
//
// A drop hands its result to the panel at the release, before the flight, so a
// panel closed during the flight loses nothing; the flight only shows it.
class TileDragSession {
public:
    static constexpr double tileReorderAnimationDuration = 0.52;
    static constexpr double tileDropTargetFinishAnimationDuration = 0.18;
    static constexpr double dragActivationDistance = 6;
    static constexpr TimingCurve reorderCurve{0.22, 1.0, 0.36, 1.0};

    TileDragSession(TileDragHost& host, Scheduler& scheduler);
    ~TileDragSession();
    TileDragSession(const TileDragSession&) = delete;
    TileDragSession& operator=(const TileDragSession&) = delete;

    // --- inputs of each configuration pass
    void setCallbacks(TileDragCallbacks callbacks) { callbacks_ = std::move(callbacks); }
    void setGeometry(const TileDragGeometry& geometry) { geometry_ = geometry; }
    // The pages shown and the page in view. Ends a pending drop that has landed.
    void setPages(SharedLaunchPages pages, int currentPage);
    // Reordering is the user's own arrangement: the default order without a search.
    void setReorderingEnabled(bool enabled) { reorderingEnabled_ = enabled; }
    void setInSearchMode(bool inSearchMode) { inSearchMode_ = inSearchMode; }
    void setRootDragStartRequest(std::optional<RootDragStartRequest> request) { rootDragRequest_ = std::move(request); }
    // The last part of a configuration pass: the hand-ins that wait for the pages.
    void configurationDidFinish(bool mouseButtonDown);

    // --- the grid's mouse handlers
    bool beginTileDrag(const LaunchItem& item, Point startPoint, Point currentPoint, bool centerOverlayOnPointer,
                       std::optional<Size> fingerOffsetOverride = std::nullopt);
    void updateTileDrag(Point p, bool updatesOverlay = true);
    void finishTileDrag(Point p);
    void resetTileDragState();
    // A press on a search result moved to p; the hand-in starts after 6 points.
    void searchResultDragged(const LaunchItem& item, Point pressPoint, Point p);
    // The button went up: a hand-in that has not started yet is abandoned.
    void mouseReleased();
    // Escape or the panel hiding: a carried tile goes back home and nothing is handed to the panel;
    // boundary pages made by the drag go, and a hand-in is handed back (a drag onto the Dock once the
    // system ends it, wherever that is). False when nothing was carried.
    bool cancelTileDrag();
    // A tile is carried, or a hand-in waits to become a carry.
    bool isCarryingTile() const;
    // A cancelled carry's tile still on its way back to its slot.
    bool isReturningHome() const { return returningHome_; }

    // --- the drag onto the Dock
    void setSystemDragActive(bool active);
    bool isSystemDrag() const { return systemDrag_; }
    // The system drag ended at p (grid coordinates): an ordinary drop when p is
    // in the grid and outside the Dock strip, otherwise the tile flies home.
    void finishSystemDrag(Point p, bool insideGrid, bool inDockZone);

    // --- state the grid reads
    bool isTileDragging() const { return isTileDragging_; }
    bool isFinishingTileDrag() const { return isFinishingTileDrag_; }
    bool isCompletingExternalDrop() const { return pendingDropID_.has_value() || isFinishingTileDrag_; }
    const std::optional<LaunchItem>& draggedItem() const { return draggedItem_; }
    const std::optional<Uuid>& pendingDropID() const { return pendingDropID_; }
    std::optional<int> targetPage() const { return targetPage_; }
    std::optional<int> originPage() const { return originPage_; }
    std::optional<int> originSlot() const { return originSlot_; }
    const std::optional<std::vector<Uuid>>& pageOrderOverride() const { return override_; }
    const std::optional<Uuid>& dropTargetID() const { return dropTargetID_; }
    std::optional<Point> lastPoint() const { return lastPoint_; }
    Size fingerOffset() const { return fingerOffset_; }
    int currentPage() const { return currentPage_; }
    const SharedLaunchPages& pages() const { return pages_; }
    const TileDragGeometry& geometry() const { return geometry_; }
    bool hasPendingSearchDrag() const { return pendingSearch_.has_value(); }
    // A started folder hand-in: the grid follows the button until its release.
    bool followsHandedInPress() const { return rootDragFollowsButton_; }
    bool acceptsHandIns() const { return reorderingEnabled_; }
    // The order page `page` shows now; tiles not in it are out of view.
    std::vector<Uuid> displayOrder(int page) const;
    // An item hidden on the grid: the dragged one, or the dropped one until its flight lands.
    bool isItemHidden(const Uuid& id) const;

private:
    struct PendingSearchDrag {
        LaunchItem item;
        Point pressPoint;
        Point currentPoint;
        bool started = false;
    };
    struct BoundaryPage {
        int side;
        int index;
    };

    std::vector<Uuid> pageIDs(int page) const;
    const LaunchItem* itemOnPage(int page, const Uuid& id) const;
    void updateEdgeTurn(double overlayCenterX);
    void leaveTargetPage();
    std::optional<int> createBoundaryPage(int edgeSide);
    void startReplayTimer();
    void stopReplayTimer();
    void clearDragFields();
    void handOff(const Uuid& dragged, const std::optional<Uuid>& target, std::optional<int> targetPage,
                 std::optional<int> originPage, const std::optional<std::vector<Uuid>>& override,
                 std::optional<Rect> finalFrame, std::optional<int> finalPage);
    void removeUnusedBoundaryPages(std::optional<int> usedPage);
    void finishPendingDrop();
    void flushPendingSearchDragIfNeeded();
    void searchDragLog(const std::string& line) const;
    void startRootDragIfNeeded(bool mouseButtonDown);
    // The carry ends with nothing moved: its tile flies home, a hand-in is handed back.
    bool giveUpCarry();
    // The carried tile settles on `home` (the view turned there when `turnsView`), then the drag ends.
    void returnHome(const TileDragHome& home, bool turnsView);

    TileDragHost& host_;
    Scheduler& scheduler_;
    TileDragCallbacks callbacks_;
    TileDragGeometry geometry_;
    SharedLaunchPages pages_;
    int currentPage_ = 0;
    bool reorderingEnabled_ = true;
    bool inSearchMode_ = false;

    bool isTileDragging_ = false;
    bool isFinishingTileDrag_ = false;
    bool systemDrag_ = false;
    std::optional<LaunchItem> draggedItem_;
    std::optional<int> originPage_, targetPage_, originSlot_;
    std::optional<Point> previousPoint_, lastPoint_;
    // Holds on the page of the press only: on any other the slot follows the pointer.
    std::optional<InsertionSlot::RowAnchor> rowAnchor_;
    Size fingerOffset_;
    std::optional<std::vector<Uuid>> override_;
    std::optional<Uuid> dropTargetID_, enteredTargetID_;
    std::optional<DropTargetEntryDirection> enteredDirection_;
    DragEdgeDwell edge_;
    CancelHandle replayTimer_;
    std::vector<BoundaryPage> boundaryPages_;
    bool handedIn_ = false;  // the drag came from search or out of a folder
    bool returningHome_ = false;
    bool systemDragGivenUp_ = false;  // Escape or a hide came while the drag onto the Dock ran

    std::optional<Uuid> pendingDropID_;
    std::optional<Rect> pendingDropFrame_;
    std::optional<int> pendingDropPage_;
    // The pages as they were when the drop was handed off: other pages since are the panel's new layout.
    SharedLaunchPages pagesAtDrop_;
    CancelHandle pendingDropFinish_;

    std::optional<PendingSearchDrag> pendingSearch_;
    std::optional<int> pendingSearchTargetPage_;
    std::optional<RootDragStartRequest> rootDragRequest_;
    std::optional<Uuid> handledRootDragRequestID_;
    bool rootDragFollowsButton_ = false;

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tilio
