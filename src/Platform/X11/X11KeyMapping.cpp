/*
 * Translates between stored shortcut key codes and modifier flags and X11 keysyms and modifier
 * bits, using three fixed tables. keyTable and navigationTable pair each stored key code with one
 * keysym and are searched linearly in both directions. modifierTable pairs each stored modifier
 * flag with one X11 bit and serves both mask conversions. Anything not in a table has no
 * translation: key lookups give nullopt and unknown modifier bits are dropped.
 */
#include "Platform/X11/X11KeyMapping.hpp"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <xcb/xproto.h>

#include <utility>

#include "Platform/Input/KeyboardShortcut.hpp"

namespace tilio::X11KeyMapping {

namespace {

// Virtual key codes of the ANSI layout and the function and navigation keys.
constexpr std::pair<std::uint32_t, std::uint32_t> keyTable[] = {
    {0, XK_a},          {1, XK_s},          {2, XK_d},         {3, XK_f},          {4, XK_h},
    {5, XK_g},          {6, XK_z},          {7, XK_x},         {8, XK_c},          {9, XK_v},
    {11, XK_b},         {12, XK_q},         {13, XK_w},        {14, XK_e},         {15, XK_r},
    {16, XK_y},         {17, XK_t},         {18, XK_1},        {19, XK_2},         {20, XK_3},
    {21, XK_4},         {22, XK_6},         {23, XK_5},        {24, XK_equal},     {25, XK_9},
    {26, XK_7},         {27, XK_minus},     {28, XK_8},        {29, XK_0},         {30, XK_bracketright},
    {31, XK_o},         {32, XK_u},         {33, XK_bracketleft}, {34, XK_i},      {35, XK_p},
    {36, XK_Return},    {37, XK_l},         {38, XK_j},        {39, XK_apostrophe}, {40, XK_k},
    {41, XK_semicolon}, {42, XK_backslash}, {43, XK_comma},    {44, XK_slash},     {45, XK_n},
    {46, XK_m},         {47, XK_period},    {48, XK_Tab},      {49, XK_space},     {50, XK_grave},
    {51, XK_BackSpace}, {53, XK_Escape},    {64, XK_F17},      {65, XK_KP_Decimal}, {67, XK_KP_Multiply},
    {69, XK_KP_Add},    {75, XK_KP_Divide}, {76, XK_KP_Enter}, {78, XK_KP_Subtract}, {79, XK_F18},
    {80, XK_F19},       {82, XK_KP_0},      {83, XK_KP_1},     {84, XK_KP_2},      {85, XK_KP_3},
    {86, XK_KP_4},      {87, XK_KP_5},      {88, XK_KP_6},     {89, XK_KP_7},      {90, XK_F20},
    {91, XK_KP_8},      {92, XK_KP_9},      {96, XK_F5},       {97, XK_F6},        {98, XK_F7},
    {99, XK_F3},        {100, XK_F8},       {101, XK_F9},      {103, XK_F11},      {105, XK_F13},
    {106, XK_F16},      {107, XK_F14},      {109, XK_F10},     {111, XK_F12},      {113, XK_F15},
    {114, XK_Insert},
};

// This table is searched after keyTable, so a code found there never reaches it.
constexpr std::pair<std::uint32_t, std::uint32_t> navigationTable[] = {
    {115, XK_Home}, {116, XK_Prior}, {117, XK_Delete}, {118, XK_F4}, {119, XK_End}, {120, XK_F2},
    {121, XK_Next}, {122, XK_F1}, {123, XK_Left}, {124, XK_Right}, {125, XK_Down}, {126, XK_Up},
};

constexpr std::pair<std::uint32_t, std::uint16_t> modifierTable[] = {
    {KeyboardShortcut::commandModifier, XCB_MOD_MASK_4},
    {KeyboardShortcut::shiftModifier, XCB_MOD_MASK_SHIFT},
    {KeyboardShortcut::optionModifier, XCB_MOD_MASK_1},
    {KeyboardShortcut::controlModifier, XCB_MOD_MASK_CONTROL},
};

}  // namespace

// An unlisted code gives nullopt, which the hot key registrar reports as a missing keysym.
std::optional<std::uint32_t> keysymForKeyCode(std::uint32_t carbonKeyCode) {
    for (const auto& [code, keysym] : keyTable)
        if (code == carbonKeyCode) return keysym;
    for (const auto& [code, keysym] : navigationTable)
        if (code == carbonKeyCode) return keysym;
    return std::nullopt;
}

std::optional<std::uint32_t> keyCodeForKeysym(std::uint32_t keysym) {
    // Letters arrive in either case.
    if (keysym >= XK_A && keysym <= XK_Z) keysym += XK_a - XK_A;
    for (const auto& [code, sym] : keyTable)
        if (sym == keysym) return code;
    for (const auto& [code, sym] : navigationTable)
        if (sym == keysym) return code;
    return std::nullopt;
}

std::uint16_t modifierMaskFor(std::uint32_t carbonModifiers) {
    std::uint16_t mask = 0;
    // Example: Command and Shift give Mod4 | Shift, 64 | 1 = 65. Flags outside the table are
    // ignored.
    for (const auto& [carbon, x11] : modifierTable)
        if (carbonModifiers & carbon) mask |= x11;
    return mask;
}

std::uint32_t carbonModifiersFor(std::uint16_t x11Mask) {
    std::uint32_t modifiers = 0;
    for (const auto& [carbon, x11] : modifierTable)
        if (x11Mask & x11) modifiers |= carbon;
    return modifiers;
}

std::uint16_t relevantModifierMask() {
    // This must stay the union of modifierTable's X11 bits. The hot key registrar masks event
    // state with it before comparing against masks made by modifierMaskFor.
    return XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1 | XCB_MOD_MASK_CONTROL;
}

}  // namespace tilio::X11KeyMapping
