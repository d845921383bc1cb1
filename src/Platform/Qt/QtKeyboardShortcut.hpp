#pragma once

#include <QKeySequence>
#include <QString>
#include <optional>

#include "Platform/Input/KeyboardShortcut.hpp"

namespace tilio {

// Between Qt's keys and the stored shortcut form. Ctrl is stored as the
// control modifier, Alt as option, Super (Meta) as command, Shift as shift.
namespace QtKeyboardShortcut {

// None for keys the stored form cannot hold (lone modifiers, unknown keys).
// A shifted symbol ("!" with Shift) is stored as the key that carries it.
std::optional<KeyboardShortcut> fromKey(int qtKey, Qt::KeyboardModifiers modifiers);
std::uint32_t carbonModifiersFor(Qt::KeyboardModifiers modifiers);
// The shortcut as Qt writes key combinations ("Alt+Space"); empty when the key is unknown.
QKeySequence sequence(const KeyboardShortcut& shortcut);
QString displayText(const KeyboardShortcut& shortcut);

}  // namespace QtKeyboardShortcut

}  // namespace tilio
