/*
 * Gathers the uninstall popovers' shared sizes, fonts, colours and localized-text helpers as
 * static members. Colours are fixed RGBA values, and all text is looked up by key through
 * TilioL10n.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <string>

#include "Support/TilioL10n.hpp"

namespace tilio {

// Fonts, colours and texts of the uninstall popovers (a light popover).
struct UninstallPopoverStyle {
    static constexpr double popoverWidth = 420;
    static constexpr double padding = 18;

    // Sizes are in points (logical pixels).
    static QFont font(double size, QFont::Weight weight = QFont::Normal, bool monospaced = false) {
        QFont f = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
        if (!monospaced) f.setFamilies({"Noto Sans", "Noto Sans CJK SC", "Noto Sans CJK JP", "DejaVu Sans"});
        // Sizes are rounded to the nearest whole pixel: 12.5 becomes 13 and 12.4 becomes 12.
        f.setPixelSize(static_cast<int>(size + 0.5));
        f.setWeight(weight);
        return f;
    }
    static QColor primary() { return QColor(0, 0, 0, 217); }
    static QColor secondary() { return QColor(0, 0, 0, 128); }
    // Opacity maps 0–1 onto alpha 0–255 with rounding: 0.035 gives 9.
    static QColor black(double opacity) { return QColor(0, 0, 0, static_cast<int>(opacity * 255 + 0.5)); }
    static QColor withOpacity(QColor colour, double opacity) {
        // Multiplies the colour's existing alpha rather than replacing it, so primary() (alpha
        // 217) at 0.5 ends near 108.
        colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
        return colour;
    }
    static QColor orange() { return QColor(255, 149, 0); }
    static QColor red() { return QColor(255, 59, 48); }
    static QColor green() { return QColor(52, 199, 89); }
    static QColor accent() { return QColor(0, 122, 255); }
    static QColor popoverFill() { return QColor(246, 246, 246, 250); }

    // Interface texts in the stored language.
    static QString text(std::string_view key) { return QString::fromStdString(TilioL10n::localizedString(key)); }
    // The key is itself a format such as "Uninstall %@" or "%d failed removals", and
    // TilioL10n::localizedFormat fills in the arguments.
    static QString format(std::string_view key, std::initializer_list<TilioL10n::Argument> arguments) {
        return QString::fromStdString(TilioL10n::localizedFormat(key, arguments));
    }
};

}  // namespace tilio
