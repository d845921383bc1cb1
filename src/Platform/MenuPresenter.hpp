#pragma once

#include <optional>

#include "Platform/Geometry.hpp"
#include "Platform/Menu.hpp"

namespace tilio {

// Shows a menu and returns once it has closed; a chosen item's action has run by then.
class MenuPresenter {
public:
    virtual ~MenuPresenter() = default;
    // At `location` in screen coordinates, or at the pointer when none is given.
    virtual void popUp(const Menu& menu, std::optional<Point> location = std::nullopt) = 0;
};

}  // namespace tilio
