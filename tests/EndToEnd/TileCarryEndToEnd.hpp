#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "EndToEnd/ProgramUnderXvfb.hpp"
#include "EndToEnd/ShownGridEndToEnd.hpp"
#include "Stores/LayoutText.hpp"

namespace tilio::testing {

// The program under Xvfb and a window manager, its panel shown and focused on the first page
// with every tile drawn, for tests that carry a tile with the button held through xdotool.
// `before_` is the settled screen of the page the carry starts from; `initial_` the saved layout.
class TileCarryEndToEnd : public ShownGridEndToEnd {
protected:
    // `name` tells the sample home's folder and the screenshots apart ("drag-cancel").
    explicit TileCarryEndToEnd(const std::string& name) : ShownGridEndToEnd("end-to-end-" + name) {}

    static bool holdsAFolder(const LayoutText& layout);

    // Turns to the second page, which is then the page as before the drag.
    void turnToSecondPage();

    // Presses the tile at `slot` and moves past the drag threshold.
    void pressAndCarry(int slot);

    // With a tile carried, moves right to the edge at the pointer's height until the next page, or
    // a new one after the last, slides in: the first tile, which the carry leaves in place, moves.
    void carryToTheRightEdge();

    // Under the gap between the tiles of `slot` and the next, below the drop squares: a tile
    // carried there goes between them.
    QPoint belowGapAfter(int slot);
    // With the tile of `origin` carried and resting under the gap after `slot`, further on in rows
    // 1 or 2: the slots of `screen` not drawn as the page then makes room, with the tiles after the
    // origin up to `slot` one slot back, `slot` bare, and the rest from row 3 on where they were.
    std::vector<int> slotsNotMakingRoom(int origin, int slot, const QImage& screen);
    // Once that tile was dropped there: the slots of `screen` not drawn so, the tile in `slot`.
    std::vector<int> slotsNotDropped(int origin, int slot, const QImage& screen);
};

}  // namespace tilio::testing
