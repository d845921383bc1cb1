#pragma once

#include <cstdint>
#include <optional>

namespace tilio {

// The one place where stored shortcuts (virtual key codes and modifier masks,
// kept so that settings and backups stay portable) meet X11 keysyms and
// modifier masks.
namespace X11KeyMapping {

std::optional<std::uint32_t> keysymForKeyCode(std::uint32_t carbonKeyCode);
std::optional<std::uint32_t> keyCodeForKeysym(std::uint32_t keysym);

// Command → Mod4 (Super), Shift → Shift, Option → Mod1 (Alt), Control → Control.
std::uint16_t modifierMaskFor(std::uint32_t carbonModifiers);
std::uint32_t carbonModifiersFor(std::uint16_t x11Mask);

// The X11 modifier bits a shortcut can hold (the four above).
std::uint16_t relevantModifierMask();

}  // namespace X11KeyMapping

}  // namespace tilio
