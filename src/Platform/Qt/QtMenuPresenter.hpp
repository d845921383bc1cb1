#pragma once

#include "Platform/MenuPresenter.hpp"

namespace tilio {

// Shows menus as QMenus in their own event loop (timers keep firing meanwhile). A menu stays until
// the user closes it (Escape, a choice, a click elsewhere) or the window it was opened over hides:
// the program going inactive does not close it.
class QtMenuPresenter final : public MenuPresenter {
public:
    void popUp(const Menu& menu, std::optional<Point> location = std::nullopt) override;
};

}  // namespace tilio
