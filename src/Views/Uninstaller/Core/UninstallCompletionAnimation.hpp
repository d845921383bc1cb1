#pragma once

#include "Models/LaunchItem.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Images/Image.hpp"
#include "Platform/Uuid.hpp"

namespace tilio {

// One poof to play over an uninstalled application's icon. `center` is in the
// panel's coordinates (origin top left); the record of `item` leaves the
// layout when the poof with this id ends.
struct UninstallCompletionAnimation {
    Uuid id;
    LaunchItem item;
    Image icon;  // may be null: the poof does not draw it
    Point center;
    Size containerSize;
    double iconSize = 0;
};

}  // namespace tilio
