#pragma once

namespace tilio {

// What the pointer holds in the launch panel, and the one answer every input
// gate asks: whether a carry is under way. A carry runs from the press on a
// tile (of the grid, a search result, a member of the open folder) or the
// start of a page drag or swipe, until what was carried rests: dropped,
// settled in its folder, or home again after Escape or a hide. While one runs
// only the pointer's moves, its release, Escape and the hides act: typing,
// Backspace, Return, Tab, an input method's text, another button, the
// context-menu key, the wheel and the page keys do nothing.
struct PanelCarry {
    bool tilePressed = false;    // a grid tile or search result under the pressed button
    bool tileCarried = false;    // lifted from the grid, or handed in and carried there
    bool handInPending = false;  // handed in from search or out of a folder, not taken up yet
    bool returningHome = false;  // given up: its tile on the way back to its slot
    bool pageDragged = false;    // the pages follow the pressed pointer
    bool swiping = false;        // the pages follow two fingers
    bool memberHeld = false;     // a member of the open folder pressed, carried or settling

    bool isUnderWay() const;
    // A notch of a mouse wheel is held back by every carry, a swipe too: it would turn the page
    // the fingers hold. The swipe goes on.
    bool holdsBackTheWheel() const;
    // Precise scrolling is held back by every carry but a swipe, which is made of its events.
    bool holdsBackPreciseScrolling() const;
};

}  // namespace tilio
