/*
 * Converts between Qt key codes with modifiers and the stored KeyboardShortcut of a key code plus
 * modifier bits, going through X11 keysyms. fromKey turns a Qt key into a keysym and asks
 * X11KeyMapping for the key code. sequence runs the same path backwards (key code, then keysym,
 * then Qt key) and rebuilds the Qt modifiers. displayText is that sequence written out as text.
 */
#include "Platform/Qt/QtKeyboardShortcut.hpp"

#include <X11/keysym.h>

#include <array>
#include <utility>

#include "Platform/X11/X11KeyMapping.hpp"

namespace tilio::QtKeyboardShortcut {

namespace {

// Backtab maps to the same XK_Tab as Tab, so the keysym alone cannot tell them apart on the way
// back.
constexpr std::array<std::pair<int, std::uint32_t>, 17> specialKeys{{
    {Qt::Key_Escape, XK_Escape}, {Qt::Key_Tab, XK_Tab},         {Qt::Key_Backtab, XK_Tab},
    {Qt::Key_Backspace, XK_BackSpace}, {Qt::Key_Return, XK_Return}, {Qt::Key_Enter, XK_KP_Enter},
    {Qt::Key_Insert, XK_Insert}, {Qt::Key_Delete, XK_Delete},   {Qt::Key_Home, XK_Home},
    {Qt::Key_End, XK_End},       {Qt::Key_Left, XK_Left},       {Qt::Key_Up, XK_Up},
    {Qt::Key_Right, XK_Right},   {Qt::Key_Down, XK_Down},       {Qt::Key_PageUp, XK_Prior},
    {Qt::Key_PageDown, XK_Next}, {Qt::Key_Space, XK_space},
}};

// What Shift makes of a key on a US layout, so "Ctrl+Shift+1" stays on the 1 key.
constexpr std::array<std::pair<char, char>, 21> shiftedSymbols{{
    {'!', '1'}, {'@', '2'}, {'#', '3'}, {'$', '4'}, {'%', '5'}, {'^', '6'}, {'&', '7'},
    {'*', '8'}, {'(', '9'}, {')', '0'}, {'_', '-'}, {'+', '='}, {'{', '['}, {'}', ']'},
    {'|', '\\'}, {':', ';'}, {'"', '\''}, {'<', ','}, {'>', '.'}, {'?', '/'}, {'~', '`'},
}};

// Named keys come first. F1 to F20 follow by offset, so F3 gives XK_F1 + 2. Printable ASCII 0x21
// to 0x7e comes last, with a shifted symbol turned into its US key. Anything else, such as a lone
// modifier, gives nullopt.
std::optional<std::uint32_t> keysymFor(int qtKey) {
    for (const auto& [key, keysym] : specialKeys)
        if (key == qtKey) return keysym;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F20) return XK_F1 + static_cast<std::uint32_t>(qtKey - Qt::Key_F1);
    if (qtKey > 0x20 && qtKey < 0x7f) {
        for (const auto& [shifted, plain] : shiftedSymbols)
            if (qtKey == shifted) return static_cast<std::uint32_t>(plain);
        return static_cast<std::uint32_t>(qtKey);  // letters come upper case; the mapping takes both
    }
    return std::nullopt;
}

// Tab is pinned before the table search so that XK_Tab always comes back as Key_Tab, never
// Backtab. Lower-case letter keysyms map onto Key_A to Key_Z: XK_c gives Key_A + 2, which is
// Key_C. Other printable keysyms pass through unchanged. A result of 0 means unknown, which
// sequence turns into an empty sequence.
int qtKeyFor(std::uint32_t keysym) {
    if (keysym == XK_KP_Enter) return Qt::Key_Enter;
    if (keysym == XK_Tab) return Qt::Key_Tab;
    for (const auto& [key, sym] : specialKeys)
        if (sym == keysym) return key;
    if (keysym >= XK_F1 && keysym <= XK_F20) return Qt::Key_F1 + static_cast<int>(keysym - XK_F1);
    if (keysym >= XK_a && keysym <= XK_z) return static_cast<int>(keysym - XK_a) + Qt::Key_A;
    if (keysym > 0x20 && keysym < 0x7f) return static_cast<int>(keysym);
    return 0;
}

}  // namespace

// Only these four Qt modifiers survive; any other bit, such as the keypad flag, is dropped.
// Ctrl+Alt gives control|option.
std::uint32_t carbonModifiersFor(Qt::KeyboardModifiers modifiers) {
    std::uint32_t carbon = 0;
    if (modifiers & Qt::ControlModifier) carbon |= KeyboardShortcut::controlModifier;
    if (modifiers & Qt::AltModifier) carbon |= KeyboardShortcut::optionModifier;
    if (modifiers & Qt::ShiftModifier) carbon |= KeyboardShortcut::shiftModifier;
    if (modifiers & Qt::MetaModifier) carbon |= KeyboardShortcut::commandModifier;
    return carbon;
}

// The call can fail at two steps: keysymFor rejects the key, or the mapping yields no key code for
// the keysym. Modifiers are kept as given, so "!" pressed with Shift is stored as the 1 key with
// shift.
std::optional<KeyboardShortcut> fromKey(int qtKey, Qt::KeyboardModifiers modifiers) {
    auto keysym = keysymFor(qtKey);
    if (!keysym) return std::nullopt;
    auto code = X11KeyMapping::keyCodeForKeysym(*keysym);
    if (!code) return std::nullopt;
    return KeyboardShortcut{*code, carbonModifiersFor(modifiers)};
}

// The modifier translation mirrors carbonModifiersFor. The key and modifiers are OR'd into the
// single int that QKeySequence's constructor takes.
QKeySequence sequence(const KeyboardShortcut& shortcut) {
    auto keysym = X11KeyMapping::keysymForKeyCode(shortcut.carbonKeyCode);
    const int key = keysym ? qtKeyFor(*keysym) : 0;
    if (!key) return {};
    int modifiers = 0;
    if (shortcut.carbonModifiers & KeyboardShortcut::controlModifier) modifiers |= Qt::ControlModifier;
    if (shortcut.carbonModifiers & KeyboardShortcut::optionModifier) modifiers |= Qt::AltModifier;
    if (shortcut.carbonModifiers & KeyboardShortcut::shiftModifier) modifiers |= Qt::ShiftModifier;
    if (shortcut.carbonModifiers & KeyboardShortcut::commandModifier) modifiers |= Qt::MetaModifier;
    return QKeySequence(key | modifiers);
}

// NativeText spells the combination the way the platform shows it; an unknown key gives an empty
// string.
QString displayText(const KeyboardShortcut& shortcut) {
    return sequence(shortcut).toString(QKeySequence::NativeText);
}

}  // namespace tilio::QtKeyboardShortcut
