#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "EndToEnd/ProgramUnderXvfb.hpp"
#include "Stores/LayoutText.hpp"

namespace tilio::testing {

// The program under Xvfb and a window manager, its panel shown and focused on the first page
// with every tile drawn, for tests that carry a tile with the button held through xdotool.
// `before_` is the settled screen of the page the carry starts from; `initial_` the saved layout.
class TileCarryEndToEnd : public ::testing::Test {
protected:
    static constexpr double patience = 60;  // seconds; the suite runs under the sanitizers too
    static constexpr int pageSlots = 35;

    // `name` tells the sample home's folder and the screenshots apart ("drag-cancel").
    explicit TileCarryEndToEnd(std::string name) : name_(std::move(name)) {}

    void SetUp() override;

    ProgramUnderXvfb& program() { return *program_; }

    static bool holdsAFolder(const LayoutText& layout);

    // Off the tiles, so no hover mark is in the picture.
    void restPointer();

    // Writes the screen (the live one when `image` is null) as end-to-end-<name>-<test>-<moment>.png.
    void save(const QImage& image, const std::string& moment);

    // Whether `slot` of `screen` shows the tile that `wasSlot` of `was` showed.
    bool drawnAs(const QImage& screen, int slot, const QImage& was, int wasSlot);
    // The slots of `screen` whose tile is not drawn as in the screenshot before the drag.
    std::vector<int> slotsDrawnOtherwise(const QImage& screen);
    // Every tile drawn as before the drag, and nothing else on the screen changed but the caret's blink:
    // no tile floats, the page dots show the same page.
    bool drawnAsBefore(const QImage& screen);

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

    // The screen once it settled and stayed `drawn` (null when it never did).
    QImage settledWhere(const std::function<bool(const QImage&)>& drawn);

    std::optional<ProgramUnderXvfb> program_;
    LayoutText initial_;
    QImage before_;

private:
    std::string name_;
};

}  // namespace tilio::testing
