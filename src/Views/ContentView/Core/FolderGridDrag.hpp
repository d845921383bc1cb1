#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Geometry.hpp"
#include "Platform/Layers/Spring.hpp"
#include "Platform/Layers/TimingCurve.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Platform/Uuid.hpp"
#include "Views/ContentView/Core/FolderPanelGeometry.hpp"
#include "Views/ContentView/Core/PagedGridRequests.hpp"

namespace tilio {

// Pressing, tapping and dragging tiles of the open folder's grid: live
// reordering, settling into the slot and storing the order, and leaving the
// folder onto the current page of the paged grid.
//
// Points given to press/release are in the grid's content coordinates (origin
// at the grid's top left, scrolled with it); `scrollOffset` is how far the
// content is scrolled up. The outside test, the hand-off point and the lifted
// tile's place on screen go through the scroll offset, so a scrolled folder
// keeps the tile under the pointer and the drag leaves through the visible edges.
class FolderGridDrag {
public:
    static constexpr double dragActivationDistance = 6;
    static constexpr double rowChangeHorizontalThreshold = 22;
    static constexpr double rowCenterTolerance = 12;
    static constexpr double outsideMargin = 22;
    static constexpr double reorderSlideDuration = 0.52;
    static constexpr TimingCurve reorderSlideCurve{0.22, 1, 0.36, 1};
    static constexpr double settleDelay = 0.18;
    static const Spring settleSpring;  // mass 1, stiffness 520, damping 38

    struct Host {
        std::function<void(const Uuid&)> open;
        std::function<void(const Uuid&, int slot)> reorder;
        // Takes the child out of its folder onto a page slot (and applies the page change).
        std::function<void(const Uuid&, int page, int slot)> moveItemToRootPage;
        // The visible pages' item counts, and the page holding an item.
        std::function<std::vector<int>()> pageItemCounts;
        std::function<std::optional<int>(const Uuid&)> pageHolding;
        std::function<int()> currentPage;
        std::function<void(int)> setCurrentPage;
        std::function<void(const RootDragStartRequest&)> handOff;
        std::function<void(bool resetsDragState, bool focusSearch)> closeFolder;
        std::function<void()> changed;  // draw again
    };

    FolderGridDrag(Scheduler& scheduler, Host host);

    // What the grid shows now: the folder's children, and the geometry and scroll of the open panel.
    void setContext(std::vector<Uuid> children, FolderPanelGeometry geometry, double scrollOffset);

    // Every change of a press on a child: `location` and `start` in content coordinates.
    void pressChanged(const Uuid& item, Point location, Point start);
    void released(const Uuid& item, Point location, Point start);
    void reset();

    // The children in the order shown (the drag's order while it reorders).
    std::vector<Uuid> displayOrder() const;
    std::optional<int> insertionSlot(Point pointer, Point previousPoint) const;
    bool isOutside(Point contentPoint) const;
    // The current page's slot under a point of the launch panel.
    int rootSlotForGlobalPoint(Point point) const;
    Point globalPoint(Point contentPoint) const;

    std::optional<Uuid> pressedItem() const { return pressed_; }
    std::optional<Uuid> draggingItem() const { return dragging_; }
    bool hasExited() const { return hasExited_; }
    bool isCompleting() const { return completing_; }
    const std::optional<std::vector<Uuid>>& orderOverride() const { return override_; }
    std::optional<int> originSlot() const { return originSlot_; }
    // The lifted tile's centre: content coordinates, and on screen (launch panel coordinates), as presented now.
    Point dragLocation() const;
    std::optional<Point> liftedTileGlobalCenter() const;
    // Increases each time the shown order changes, so the view slides tiles to their new slots.
    std::uint64_t orderGeneration() const { return orderGeneration_; }

private:
    void begin(const Uuid& item, Point location, Point start);
    void update(const Uuid& item, Point location, Point start);
    void beginExitIfNeeded(const Uuid& item, Point pointer);
    void commitExit(const Uuid& item, Point location);
    void complete(const Uuid& item);
    void finish(const Uuid& item);

    Scheduler& scheduler_;
    Host host_;
    std::vector<Uuid> children_;
    FolderPanelGeometry geometry_;
    double scrollOffset_ = 0;

    std::optional<Uuid> pressed_;
    std::optional<Uuid> dragging_;
    Point location_;  // lifted tile's centre, content coordinates (the settle target while completing)
    Point settleFrom_;
    double settleStart_ = 0;
    std::optional<Point> startLocation_;
    Point fingerOffset_;
    std::optional<int> originSlot_;
    std::optional<std::vector<Uuid>> override_;
    bool hasExited_ = false;
    std::optional<Point> exitPanelOrigin_;
    bool completing_ = false;
    std::uint64_t orderGeneration_ = 0;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace tilio
