/*
 * Draws a text in one of two ways. A one-line text shrinks to fit and then elides; a wrapping text
 * breaks over up to maxLines_ lines and elides the last. lines() is the only place that breaks the
 * text, and both heightForWidth and paintEvent use it, so the height reported matches what is
 * drawn. fittedFont scales only one-line texts and only at paint time, while the size hints
 * measure the unscaled font. setText triggers a relayout and a repaint, but the other setters only
 * store their value.
 */
#include "Views/Uninstaller/UninstallText.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace tilio {

UninstallText::UninstallText(const QString& text, const QFont& font, const QColor& colour, int maxLines,
                             QWidget* parent)
    : QWidget(parent), text_(text), font_(font), colour_(colour), maxLines_(maxLines) {
    // A wrapping text's height follows its width, so it is not fixed at the height of its size hint.
    QSizePolicy policy(QSizePolicy::Preferred, maxLines == 1 ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    // A wrapping text reports height-for-width and expands horizontally, so a layout can hand it a
    // width and then ask how tall the wrap becomes.
    policy.setHeightForWidth(maxLines != 1);
    if (maxLines != 1) policy.setHorizontalPolicy(QSizePolicy::Expanding);
    setSizePolicy(policy);
}

void UninstallText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

QFont UninstallText::fittedFont() const {
    // The base font is returned for wrapping texts, when no shrinking is allowed, or before the
    // widget has any width.
    if (maxLines_ != 1 || minimumScaleFactor_ >= 1.0 || width() <= 0) return font_;
    QFont font = font_;
    const double full = font_.pixelSize();
    const double lowest = full * minimumScaleFactor_;
    // The loop tries half-pixel steps down to the lowest size. For example, full size 19 at factor
    // 0.84 gives a lowest of 15.96, so sizes 19, 18.5 … 16 are tried, each rounded to whole
    // pixels.
    for (double size = full; size >= lowest - 0.01; size -= 0.5) {
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
        if (QFontMetricsF(font).horizontalAdvance(text_) <= width()) return font;
    }
    // If no size fits, the lowest size is used and lines() elides whatever still overflows.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(lowest))));
    return font;
}

QStringList UninstallText::lines(int width, const QFont& font) const {
    QStringList result;
    const QFontMetricsF metrics(font);
    if (maxLines_ == 1) {
        result << metrics.elidedText(text_, elideMode_, width);
        return result;
    }
    QTextLayout layout(text_, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // With a positive maxLines_, the last allowed line takes all the remaining text, collapsed
        // to single spaces and elided at the right. With 0 the loop runs until the layout has no
        // more lines.
        const bool last = maxLines_ > 0 && result.size() == maxLines_ - 1;
        if (last) {
            const QString rest = text_.mid(line.textStart());
            result << metrics.elidedText(rest.simplified(), Qt::ElideRight, width);
            break;
        }
        result << text_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // An empty text still yields one empty line, so its height is one line's height, not zero.
    if (result.isEmpty()) result << QString();
    return result;
}

QSize UninstallText::sizeHint() const {
    const QFontMetricsF metrics(font_);
    const int w = static_cast<int>(std::ceil(metrics.horizontalAdvance(text_)));
    if (maxLines_ == 1) return {w, static_cast<int>(std::ceil(metrics.height()))};
    return {std::min(w, 300), heightForWidth(std::min(w, 300))};
}

QSize UninstallText::minimumSizeHint() const {
    const QFontMetricsF metrics(font_);
    return {maxLines_ == 1 ? std::min(40, sizeHint().width()) : 40, static_cast<int>(std::ceil(metrics.height()))};
}

int UninstallText::heightForWidth(int width) const {
    const QFontMetricsF metrics(font_);
    const auto count = lines(std::max(width, 1), font_).size();
    // The block height is the line count times the line spacing, minus one leading. For example, 3
    // lines at spacing 16 with leading 1 give 47.
    return static_cast<int>(std::ceil(count * metrics.lineSpacing() - metrics.leading()));
}

void UninstallText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = fittedFont();
    painter.setFont(font);
    painter.setPen(colour_);
    const QFontMetricsF metrics(font);
    const QStringList shown = lines(width(), font);
    const double block = shown.size() * metrics.lineSpacing() - metrics.leading();
    // A one-line text centres its font height; a wrapped block is centred but never starts above
    // the top edge.
    double y = maxLines_ == 1 ? (height() - metrics.height()) / 2 : std::max(0.0, (height() - block) / 2);
    for (const QString& line : shown) {
        painter.drawText(QRectF(0, y, width(), metrics.height()), int(alignment_ | Qt::AlignVCenter), line);
        y += metrics.lineSpacing();
    }
}

}  // namespace tilio
