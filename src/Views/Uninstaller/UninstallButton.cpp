/*
 * Sizes and paints a popover button whose label may carry a spinner before the text and a symbol
 * after it. labelWidth adds up the text (or the minimum width) and these extras, sizeHint pads
 * that on both sides, and paintEvent lays the same pieces out left to right from a centred start,
 * so the drawing matches the hint. While busy, tick reposts itself on the main scheduler about
 * twelve times a second to repaint the spinner; the handle is cancelled when busy ends or the
 * button is destroyed.
 */
#include "Views/Uninstaller/UninstallButton.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

#include "Views/Uninstaller/UninstallProgressIndicator.hpp"

namespace tilio {

namespace {
// 16 × 0.72 gives a spinner 11.52 points square.
constexpr double spinnerSide = 16 * 0.72;  // the small indicator, scaled
constexpr double spinnerSpacing = 7;
constexpr double buttonSymbolSize = 10;
constexpr double symbolSpacing = 4;
}  // namespace

UninstallButton::UninstallButton(const QString& text, UninstallButtonStyle style, QWidget* parent)
    : QAbstractButton(parent), style_(std::move(style)) {
    setText(text);
    setFont(UninstallPopoverStyle::font(style_.fontSize, style_.weight));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

UninstallButton::~UninstallButton() { tick_.cancel(); }

void UninstallButton::setBusy(bool busy) {
    // Returning on an unchanged value keeps a second setBusy(true) from starting a second tick
    // chain.
    if (busy_ == busy) return;
    busy_ = busy;
    if (busy) tick();
    else tick_.cancel();
    // Busy adds or removes the spinner's width, so the geometry changes as well as the picture.
    updateGeometry();
    update();
}

void UninstallButton::setTrailingSymbol(std::optional<UninstallSymbol> symbol) {
    trailing_ = symbol;
    updateGeometry();
    update();
}

void UninstallButton::setMinimumLabelWidth(double width) {
    minimumLabelWidth_ = width;
    updateGeometry();
}

double UninstallButton::labelWidth() const {
    // Example: text 60 wide, minimum 80, busy, with a trailing symbol: 80 + 11.52 + 7 + 4 + 10 =
    // 112.52.
    double width = std::max(QFontMetricsF(font()).horizontalAdvance(text()), minimumLabelWidth_);
    if (busy_) width += spinnerSide + spinnerSpacing;
    if (trailing_) width += symbolSpacing + buttonSymbolSize;
    return width;
}

QSize UninstallButton::sizeHint() const {
    // With 16 points of padding each side, 112.52 becomes 144.52 and rounds up to 145; the height
    // is the style's.
    return {static_cast<int>(std::ceil(labelWidth() + 2 * style_.horizontalPadding)), static_cast<int>(style_.height)};
}

void UninstallButton::tick() {
    // Cancelling first keeps at most one repaint pending.
    tick_.cancel();
    QPointer<UninstallButton> self(this);
    tick_ = Scheduler::main().postAfter(1.0 / 12, [self] {
        // The chain ends once the button is gone or no longer busy.
        if (!self || !self->busy_) return;
        self->update();
        self->tick();
    });
}

void UninstallButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The filled frame is the style's height, centred vertically even when the widget is taller.
    const QRectF frame(0, (height() - style_.height) / 2, width(), style_.height);
    // A capsule uses half the height as radius, e.g. 12 for a 24-point inline button.
    const double radius = style_.capsule ? frame.height() / 2 : style_.cornerRadius;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? style_.pressedFill : style_.fill);
    painter.drawRoundedRect(frame, radius, radius);

    const QFontMetricsF metrics(font());
    const double textWidth = std::max(metrics.horizontalAdvance(text()), minimumLabelWidth_);
    double x = (width() - labelWidth()) / 2;
    if (busy_) {
        const QRectF spinner(x, frame.center().y() - spinnerSide / 2, spinnerSide, spinnerSide);
        // The spinner is drawn from the clock's current time, so its frame follows time rather
        // than the number of ticks.
        UninstallProgressIndicator::paint(painter, spinner, Scheduler::main().clock().now(), style_.labelColour);
        x += spinnerSide + spinnerSpacing;
    }
    painter.setFont(font());
    painter.setPen(style_.labelColour);
    // The text is centred in a box at least minimumLabelWidth_ wide, so a short label sits in the
    // middle of that width.
    painter.drawText(QRectF(x, frame.top(), textWidth, frame.height()), Qt::AlignCenter, text());
    x += textWidth;
    if (trailing_) {
        x += symbolSpacing;
        paintUninstallSymbol(painter, *trailing_, QRectF(x, frame.center().y() - buttonSymbolSize / 2, buttonSymbolSize, buttonSymbolSize),
                             buttonSymbolSize * 0.8, style_.labelColour);
    }
}

}  // namespace tilio
