/*
 * Answers the input gates from the seven carry flags: any set flag is a carry, and precise
 * scrolling alone disregards a swipe.
 */
#include "Views/ContentView/Core/PanelCarry.hpp"

namespace tilio {

bool PanelCarry::isUnderWay() const {
    return tilePressed || tileCarried || handInPending || returningHome || pageDragged || swiping || memberHeld;
}

bool PanelCarry::holdsBackTheWheel() const { return isUnderWay(); }

bool PanelCarry::holdsBackPreciseScrolling() const {
    // A copy with swiping cleared, so a swipe by itself does not hold precise scrolling back.
    PanelCarry others = *this;
    others.swiping = false;
    return others.isUnderWay();
}

}  // namespace tilio
