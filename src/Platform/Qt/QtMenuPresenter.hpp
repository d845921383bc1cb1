#pragma once

#include "Platform/MenuPresenter.hpp"

namespace tilio {

// Shows menus as QMenus in their own event loop (timers keep firing meanwhile).
class QtMenuPresenter final : public MenuPresenter {
public:
    void popUp(const Menu& menu, std::optional<Point> location = std::nullopt) override;
};

}  // namespace tilio
