#include "EndToEnd/TileCarryEndToEnd.hpp"

#include <algorithm>

#include "EndToEnd/ScreenTiles.hpp"
#include "EndToEnd/SettledScreen.hpp"

namespace tilio::testing {

bool TileCarryEndToEnd::holdsAFolder(const LayoutText& layout) {
    for (const auto& page : layout)
        for (const auto& item : page)
            if (item.find('[') != std::string::npos) return true;
    return false;
}

void TileCarryEndToEnd::turnToSecondPage() {
    // A key that comes before the search field has the keyboard is lost: pressed until the page turned.
    const auto secondPage = [&](const QImage& screen) {
        return ProgramUnderXvfb::showsTiles(screen) &&
               program().colouredIconsShown(screen) <= static_cast<int>(initial_[1].size());
    };
    before_ = QImage();
    for (int tries = 0; tries < 10 && before_.isNull(); ++tries)
        if (program().key("ctrl+Right")) before_ = program().settledScreenshot(secondPage, tries == 9 ? patience : 2);
    ASSERT_FALSE(before_.isNull()) << "Ctrl+Right turned to the second page";
}

void TileCarryEndToEnd::pressAndCarry(int slot) {
    const QPoint start = program().tileIconCentre(slot);
    ASSERT_TRUE(program().mouseDown(start));
    ASSERT_TRUE(program().moveInSteps(start + QPoint(4, 4), 4));
    ASSERT_TRUE(program().moveInSteps(start + QPoint(12, 12), 4));
}

void TileCarryEndToEnd::carryToTheRightEdge() {
    ProgramUnderXvfb& program = this->program();
    ASSERT_TRUE(program.moveInSteps({program.screenWidth() - 8, program.pointerPosition().y()}, 20));
    const QImage first = tileAt(program, before_, 0);
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil(
        [&] {
            const QImage now = program.screenshot();
            return !now.isNull() && difference(tileAt(program, now, 0), first) >= samePictureLimit(first);
        },
        patience))
        << "the next page slid in";
}

QPoint TileCarryEndToEnd::belowGapAfter(int slot) {
    return (program().tileIconCentre(slot) + program().tileIconCentre(slot + 1)) / 2 + QPoint(0, 60);
}

namespace {
// The tile moved from the start of row 2 to the end of row 1 may differ by more than smoothing.
constexpr int rowEnd = 6;
// Where the tile drawn in slot `s` was before the tile of `origin` went to `slot`.
int slotBefore(int origin, int slot, int s) { return s < origin || s > slot ? s : s < slot ? s + 1 : origin; }
}  // namespace

std::vector<int> TileCarryEndToEnd::slotsNotMakingRoom(int origin, int slot, const QImage& screen) {
    std::vector<int> differing;
    for (int s = 0; s < pageSlots; ++s)
        if ((s < slot || s >= 14) && s != rowEnd && !drawnAs(screen, s, before_, slotBefore(origin, slot, s)))
            differing.push_back(s);
    return differing;
}

std::vector<int> TileCarryEndToEnd::slotsNotDropped(int origin, int slot, const QImage& screen) {
    std::vector<int> differing;
    for (int s = 0; s < pageSlots; ++s)
        if (s != rowEnd && !drawnAs(screen, s, before_, slotBefore(origin, slot, s))) differing.push_back(s);
    return differing;
}

}  // namespace tilio::testing
