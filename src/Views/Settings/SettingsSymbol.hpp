#pragma once

#include <QIcon>
#include <string_view>

namespace tilio {

// The small symbols of the settings window by their names ("gearshape",
// "trash", ...): the desktop theme's matching icon when it has one, else a
// line drawing of our own in the widget's text colour.
namespace SettingsSymbol {

QIcon icon(std::string_view name, const QColor& color);
// Always the line drawing (tests and themes without icons).
QIcon drawn(std::string_view name, const QColor& color);

}  // namespace SettingsSymbol

}  // namespace tilio
