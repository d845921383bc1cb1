#pragma once

#include <limits>
#include <optional>

namespace tilio {

// The edge page turns of a tile drag: which strip the dragged tile's centre
// is in, how long it has dwelt there, and when the next turn is due.
class DragEdgeDwell {
public:
    static constexpr double edgeWidth = 56;
    static constexpr double firstDwell = 0.4;
    static constexpr double repeatDwell = 1.0;
    static constexpr double cooldown = 0.3;
    static constexpr double replayInterval = 0.05;

    // The side (−1 left, +1 right) whose page turn is due at `now` for a tile
    // centred at x, or nullopt. A due turn stays due until recordTurn().
    std::optional<int> update(double x, double pageWidth, double now);
    void recordTurn(double now);
    // Leaves the strip: the next entry starts a new first dwell.
    void leaveZone();
    // A new drag: also forgets the last turn.
    void reset();

    int side() const { return side_; }
    std::optional<double> enteredAt() const { return enteredAt_; }
    bool hasTurnedInCurrentRun() const { return hasTurned_; }

    // The index a boundary page would take beyond an end, or nullopt when that
    // end's page is already empty (never a second empty page at one end).
    static std::optional<int> boundaryPageIndex(int edgeSide, int pageCount, bool edgePageHasItems);

private:
    int side_ = 0;
    std::optional<double> enteredAt_;
    bool hasTurned_ = false;
    double lastTurn_ = -std::numeric_limits<double>::infinity();
};

}  // namespace tilio
