#pragma once

#include <functional>

#include "Platform/Menu.hpp"

namespace tilio {

// The program's main menu: "Tilio" (Settings…, Quit Tilio) and "Edit" (the
// standard editing commands), titles looked up once in the stored interface
// language.
class TilioMainMenu {
public:
    static Menu make(std::function<void()> openSettings, std::function<void()> quit);
};

}  // namespace tilio
