/*
 * Checks the table between stored key codes and X11 keysyms in both directions, the translation of
 * stored modifier flags into X modifier masks and back, and that the table is one-to-one over key
 * codes 0 to 127.
 */
#include <gtest/gtest.h>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <xcb/xproto.h>

#include <set>

#include "Platform/Input/KeyboardShortcut.hpp"
#include "Platform/X11/X11KeyMapping.hpp"

using namespace tilio;

TEST(X11KeyMapping, StoredShortcutsBecomeX11KeysAndBack) {
    EXPECT_EQ(X11KeyMapping::keysymForKeyCode(KeyboardShortcut::spaceKey), std::optional<std::uint32_t>(XK_space));
    EXPECT_EQ(X11KeyMapping::keysymForKeyCode(KeyboardShortcut::f4Key), std::optional<std::uint32_t>(XK_F4));
    // Key code 0 yields the lowercase keysym, yet the uppercase keysym below also maps back to 0,
    // so the reverse lookup takes either case.
    EXPECT_EQ(X11KeyMapping::keysymForKeyCode(0), std::optional<std::uint32_t>(XK_a));
    EXPECT_EQ(X11KeyMapping::keysymForKeyCode(52), std::nullopt);  // no key of that code on an ANSI keyboard
    EXPECT_EQ(X11KeyMapping::keyCodeForKeysym(XK_A), std::optional<std::uint32_t>(0));
    EXPECT_EQ(X11KeyMapping::keyCodeForKeysym(XF86XK_LaunchA), std::nullopt);

    EXPECT_EQ(X11KeyMapping::modifierMaskFor(KeyboardShortcut::optionModifier), XCB_MOD_MASK_1);
    EXPECT_EQ(X11KeyMapping::modifierMaskFor(KeyboardShortcut::commandModifier | KeyboardShortcut::shiftModifier |
                                             KeyboardShortcut::controlModifier),
              XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL);
    // Lock and Mod2 are dropped on the way back; only Mod1 survives, as the option flag.
    EXPECT_EQ(X11KeyMapping::carbonModifiersFor(XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2),
              KeyboardShortcut::optionModifier);

    // Every mapped key code comes back unchanged, and no two share a keysym.
    std::set<std::uint32_t> keysyms;
    // For each code with a keysym, a failed set insert exposes a second code sharing it, and the
    // reverse lookup must return the same code.
    for (std::uint32_t code = 0; code < 128; ++code) {
        auto keysym = X11KeyMapping::keysymForKeyCode(code);
        if (!keysym) continue;
        EXPECT_TRUE(keysyms.insert(*keysym).second) << "key code " << code;
        EXPECT_EQ(X11KeyMapping::keyCodeForKeysym(*keysym), std::optional<std::uint32_t>(code)) << "key code " << code;
    }
}
