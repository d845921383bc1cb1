#pragma once

#include <QColor>
#include <QFont>

#include "Views/Uninstaller/UninstallPopoverStyle.hpp"

namespace tilio {

// How an uninstall popover button looks: its label on one line, padded, in a
// fixed height, over a filled shape whose fill changes while it is pressed.
// The enabled state has no look of its own.
struct UninstallButtonStyle {
    double fontSize = 12;
    QFont::Weight weight = QFont::DemiBold;
    QColor labelColour;
    double horizontalPadding = 16;
    double height = 30;
    bool capsule = false;
    double cornerRadius = 9;
    QColor fill;
    QColor pressedFill;
};

inline UninstallButtonStyle UninstallSecondaryButtonStyle() {
    using S = UninstallPopoverStyle;
    return {12, QFont::DemiBold, S::primary(), 16, 30, false, 9, S::black(0.055), S::black(0.10)};
}

inline UninstallButtonStyle UninstallPrimaryButtonStyle() {
    using S = UninstallPopoverStyle;
    return {12, QFont::DemiBold, Qt::white, 16, 30, false, 9, S::accent(), S::withOpacity(S::accent(), 0.82)};
}

inline UninstallButtonStyle UninstallDestructiveButtonStyle() {
    using S = UninstallPopoverStyle;
    return {12, QFont::DemiBold, Qt::white, 18, 30, false, 9, S::red(), S::withOpacity(S::red(), 0.82)};
}

inline UninstallButtonStyle UninstallInlineButtonStyle() {
    using S = UninstallPopoverStyle;
    return {11, QFont::DemiBold, S::primary(), 9, 24, true, 12, S::black(0.055), S::black(0.10)};
}

}  // namespace tilio
