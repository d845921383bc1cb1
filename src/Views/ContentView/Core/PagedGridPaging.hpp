#pragma once

#include <optional>

#include "Platform/Geometry.hpp"
#include "Views/ContentView/Core/PagedGridTuning.hpp"

namespace tilio {

// The paging and click rules of the grid's mouse and wheel input.
namespace PagedGridPaging {

int nextPage(int currentPage, int pageCount);
int previousPage(int currentPage);

// The page a released page drag settles on: past −threshold the next page,
// past +threshold the previous one; exactly ±threshold stays.
int pageAfterDrag(int currentPage, int pageCount, double translationX, double threshold);

// A press on empty space becomes a page drag once it has travelled the
// activation distance, more sideways than up or down.
bool startsPageDrag(Point press, Point point, double activationDistance);

// A release closer than the activation distance to the press is a click.
bool isClick(Point press, Point release, double activationDistance);

// One wheel event: the delta that counts (x when it is at least as large as
// y), and whether and where it turns the page. Events within the cooldown of
// the last turn are used up without effect.
struct WheelDecision {
    bool used = false;
    int pageDelta = 0;  // +1 next, −1 previous, 0 none
    bool operator==(const WheelDecision&) const = default;
};
WheelDecision mouseWheel(double dx, double dy, double now, double lastTurnTime, double cooldown);

}  // namespace PagedGridPaging

}  // namespace tilio
