/*
 * Runs a drag that reorders the children of an open folder's grid. A press becomes a drag once it
 * moves past the activation distance. Each later move places the item at an insertion slot and
 * bumps orderGeneration_ when the order changes. Moving beyond the grid's margin hands the item to
 * the root grid through the host and closes the folder. Releasing inside lets the tile settle on a
 * spring, then asks the host to reorder. setContext must supply the children and the geometry
 * first.
 */
#include "Views/ContentView/Core/FolderGridDrag.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tilio {

namespace {

// Response and damping fraction of a unit-mass spring with stiffness k and damping c.
Spring springFor(double stiffness, double damping) {
    // For a unit mass the natural period is 2π/√k and the damping ratio is c/(2√k), which equals
    // c·response/4π. With k 520 and c 38, the response is about 0.276 and the ratio about 0.83.
    const double response = 2 * std::numbers::pi / std::sqrt(stiffness);
    return Spring(response, damping * response / (4 * std::numbers::pi));
}

double distanceBetween(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

const Spring FolderGridDrag::settleSpring = springFor(520, 38);

FolderGridDrag::FolderGridDrag(Scheduler& scheduler, Host host) : scheduler_(scheduler), host_(std::move(host)) {}

void FolderGridDrag::setContext(std::vector<Uuid> children, FolderPanelGeometry geometry, double scrollOffset) {
    children_ = std::move(children);
    geometry_ = geometry;
    geometry_.childCount = static_cast<int>(children_.size());
    scrollOffset_ = scrollOffset;
}

void FolderGridDrag::reset() {
    pressed_.reset();
    dragging_.reset();
    location_ = {};
    startLocation_.reset();
    fingerOffset_ = {};
    originSlot_.reset();
    // The generation moves only when an override is dropped, so observers see the order fall back
    // to the children.
    if (override_) ++orderGeneration_;
    override_.reset();
    hasExited_ = false;
    exitPanelOrigin_.reset();
    completing_ = false;
}

std::vector<Uuid> FolderGridDrag::displayOrder() const {
    if (!override_) return children_;
    std::vector<Uuid> order;
    for (const auto& id : *override_) {
        // A single id in the override that is no longer among the children drops the whole
        // override.
        if (std::find(children_.begin(), children_.end(), id) == children_.end()) return children_;
        order.push_back(id);
    }
    return order;
}

bool FolderGridDrag::isOutside(Point p) const {
    // Against the part of the grid that is visible: the panel when it scrolls.
    const double y = p.y - scrollOffset_;
    const double visibleHeight = geometry_.scrolls() ? geometry_.height() : geometry_.dragLayoutHeight();
    return p.x < -outsideMargin || y < -outsideMargin || p.x > geometry_.width() + outsideMargin ||
           y > visibleHeight + outsideMargin;
}

Point FolderGridDrag::globalPoint(Point p) const {
    const Point origin = geometry_.origin();
    return {origin.x + p.x, origin.y + p.y - scrollOffset_};
}

int FolderGridDrag::rootSlotForGlobalPoint(Point point) const {
    const Size panel = geometry_.panel;
    const auto counts = host_.pageItemCounts();
    const int page = host_.currentPage();
    // The slot can't pass the item count of the current page, capped at 34. Without a valid page
    // the cap is 34.
    const int limit = page >= 0 && page < static_cast<int>(counts.size()) ? std::min(counts[page], 34) : 34;
    const double mx = std::clamp(0.08 * panel.width, 88.0, 150.0);
    // The side margin is 8% of the panel width, kept between 88 and 150. Example: a width of 1400
    // gives a margin of 112 and columns 168 wide, so x 500 falls in column 2.
    const int column = std::clamp(static_cast<int>(std::floor((point.x - mx) / ((panel.width - 2 * mx) / 7))), 0, 6);
    const double top = geometry_.headerY() + 120;
    const double pitch = (panel.height - 30 - 98 - top) * 0.25;
    // Rows round to the nearest line, are at least 1 point apart and are clamped to 0 through 4;
    // the slot is row × 7 + column.
    const int row = std::clamp(static_cast<int>(std::round((point.y - top) / std::max(1.0, pitch))), 0, 4);
    return std::min(row * 7 + column, limit);
}

std::optional<int> FolderGridDrag::insertionSlot(Point p, Point start) const {
    const int n = static_cast<int>(children_.size());
    const int c = std::max(geometry_.columns(), 1);
    const double L = geometry_.dragLayoutHeight();
    const double tileHeight = geometry_.metrics.tileHeight;
    const double pitch = std::max(1.0, geometry_.rowSpacing(L) + tileHeight);
    const double firstRow = FolderPanelGeometry::gridTopInset + tileHeight / 2;
    // The row is rounded from the first row's centre and clamped to the last row that holds a
    // child.
    const int row = std::clamp(static_cast<int>(std::round((p.y - firstRow) / pitch)), 0, std::max((n - 1) / c, 0));
    const int originRow = originSlot_.value_or(0) / c;
    // Leaving the origin row needs a recorded start, a horizontal move of at least the threshold,
    // and the pointer either near the new row's line or past it.
    if (row != originRow) {
        if (!startLocation_) return std::nullopt;
        if (std::abs(p.x - startLocation_->x) < rowChangeHorizontalThreshold) return std::nullopt;
        const double rowLine = firstRow + row * pitch;
        bool near = std::abs(p.y - rowLine) <= rowCenterTolerance;
        bool past = row > originRow ? (p.y > rowLine || (p.y >= rowLine && rowLine >= start.y))
                                    : (p.y < rowLine || (p.y <= rowLine && rowLine <= start.y));
        if (!near && !past) return std::nullopt;
    }
    int k = 0, others = 0;
    const auto order = displayOrder();
    for (int j = 0; j < static_cast<int>(order.size()); ++j) {
        if (dragging_ && order[j] == *dragging_) continue;
        ++others;
        const int r = j / c;
        // k counts the other tiles that come before the pointer: every tile in an earlier row, and
        // in the pointer's row each tile whose column centre lies left of it.
        if (r < row || (r == row && p.x > geometry_.sideInset() + (j % c + 0.5) * geometry_.columnWidth())) ++k;
    }
    return std::clamp(k, 0, others);
}

void FolderGridDrag::pressChanged(const Uuid& item, Point location, Point start) {
    if (completing_ || hasExited_) return;
    if (pressed_ != item) {
        pressed_ = item;
        if (host_.changed) host_.changed();
    }
    if (!dragging_ && distanceBetween(location, start) > dragActivationDistance) begin(item, location, start);
    if (dragging_ == item) update(item, location, start);
}

void FolderGridDrag::begin(const Uuid& item, Point location, Point start) {
    const auto order = displayOrder();
    auto it = std::find(order.begin(), order.end(), item);
    if (it == order.end()) return;
    const int index = static_cast<int>(it - order.begin());
    const Point slot = geometry_.slotCenter(index, geometry_.dragLayoutHeight());
    dragging_ = item;
    originSlot_ = index;
    startLocation_ = start;
    // The finger's offset from the slot centre is kept, so location_ follows the tile's centre
    // rather than the finger.
    fingerOffset_ = {start.x - slot.x, start.y - slot.y};
    location_ = {location.x - fingerOffset_.x, location.y - fingerOffset_.y};
    override_ = order;
    hasExited_ = false;
    completing_ = false;
}

void FolderGridDrag::update(const Uuid& item, Point location, Point start) {
    location_ = {location.x - fingerOffset_.x, location.y - fingerOffset_.y};
    if (host_.changed) host_.changed();
    if (isOutside(location)) {
        beginExitIfNeeded(item, location);
        return;
    }
    auto slot = insertionSlot(location, start);
    if (!slot) return;
    std::vector<Uuid> order;
    // The order is rebuilt from children_ without the item, and the item is then inserted at the
    // slot. An unchanged result returns before the generation is bumped.
    for (const auto& id : children_)
        if (id != item) order.push_back(id);
    order.insert(order.begin() + std::clamp(*slot, 0, static_cast<int>(order.size())), item);
    if (override_ == order) return;
    override_ = std::move(order);
    ++orderGeneration_;
    if (host_.changed) host_.changed();
}

void FolderGridDrag::beginExitIfNeeded(const Uuid& item, Point pointer) {
    // Runs once per drag: hasExited_ stays set while the state below is cleared, so later presses
    // are ignored until a release calls reset.
    if (hasExited_) return;
    hasExited_ = true;
    exitPanelOrigin_ = geometry_.origin();
    const Point g = globalPoint(pointer);
    const Point tile = globalPoint(location_);
    host_.moveItemToRootPage(item, host_.currentPage(), rootSlotForGlobalPoint(g));
    int target = 0;
    if (auto page = host_.pageHolding(item)) target = *page;
    else target = std::clamp(host_.currentPage(), 0, std::max(static_cast<int>(host_.pageItemCounts().size()) - 1, 0));
    host_.setCurrentPage(target);
    // The handoff carries a new drag id, the pointer as both its start and current point, the
    // pointer's offset from the tile centre, and the chosen page.
    host_.handOff({Uuid::random(), item, g, g, Size{g.x - tile.x, g.y - tile.y}, target});
    pressed_.reset();
    dragging_.reset();
    location_ = {};
    startLocation_.reset();
    fingerOffset_ = {};
    originSlot_.reset();
    override_.reset();
    ++orderGeneration_;
    host_.closeFolder(false, false);
}

void FolderGridDrag::commitExit(const Uuid& item, Point location) {
    if (dragging_ != item) return;
    host_.moveItemToRootPage(item, host_.currentPage(), rootSlotForGlobalPoint(globalPoint(location)));
    host_.closeFolder(true, false);
}

void FolderGridDrag::released(const Uuid& item, Point location, Point start) {
    pressed_.reset();
    if (dragging_ == item) {
        if (hasExited_ || isOutside(location)) commitExit(item, location);
        else if (override_ && std::find(override_->begin(), override_->end(), item) != override_->end()) complete(item);
        else reset();
    } else if (hasExited_) {
        reset();
    } else if (distanceBetween(location, start) <= dragActivationDistance) {
        host_.open(item);
    }
    if (host_.changed) host_.changed();
}

void FolderGridDrag::complete(const Uuid& item) {
    const auto order = displayOrder();
    auto it = std::find(order.begin(), order.end(), item);
    if (it == order.end()) {
        finish(item);
        return;
    }
    const Point target = geometry_.slotCenter(static_cast<int>(it - order.begin()), geometry_.dragLayoutHeight());
    completing_ = true;
    settleFrom_ = location_;
    settleStart_ = scheduler_.clock().now();
    location_ = target;
    scheduler_.postAfter(settleDelay, [this, alive = std::weak_ptr<char>(alive_), item] {
        // The weak copy of alive_ no longer locks once that token is released, so a late callback
        // does nothing.
        if (!alive.lock()) return;
        finish(item);
        if (host_.changed) host_.changed();
    });
}

void FolderGridDrag::finish(const Uuid& item) {
    if (override_) {
        auto it = std::find(override_->begin(), override_->end(), item);
        if (it != override_->end()) host_.reorder(item, static_cast<int>(it - override_->begin()));
    }
    reset();
}

Point FolderGridDrag::dragLocation() const {
    if (!completing_) return location_;
    const double t = settleSpring.value(std::max(0.0, scheduler_.clock().now() - settleStart_));
    // The spring's value at the elapsed time blends the release point toward the slot centre.
    return {settleFrom_.x + (location_.x - settleFrom_.x) * t, settleFrom_.y + (location_.y - settleFrom_.y) * t};
}

std::optional<Point> FolderGridDrag::liftedTileGlobalCenter() const {
    if (!dragging_ || hasExited_) return std::nullopt;
    return globalPoint(dragLocation());
}

}  // namespace tilio
