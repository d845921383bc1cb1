/*
 * A round glass button that opens the settings menu on a click. The menu is built fresh from the
 * SettingsMenuModel at each click and popped up under the circle by the shared MenuPresenter. The
 * button's look is painted once into a KeptPicture and drawn from there. setModel supplies the
 * model and the language used for the menu and the tooltip.
 */
#include "Views/ContentView/SettingsButton.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "Platform/MenuPresenter.hpp"
#include "Support/TilioL10n.hpp"
#include "Views/ContentView/PanelSymbolPainter.hpp"

namespace tilio {

SettingsButton::SettingsButton(std::shared_ptr<MenuPresenter> presenter, QWidget* parent)
    : QWidget(parent), presenter_(std::move(presenter)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The widget is the circle plus shadowMargin on each side, which leaves room for the shadow.
    resize(static_cast<int>(diameter + 2 * shadowMargin), static_cast<int>(diameter + 2 * shadowMargin));
}

void SettingsButton::setModel(SettingsMenuModel model, std::string language) {
    model_ = std::move(model);
    // The tooltip is localized again only when the language changes.
    if (language != language_) {
        language_ = std::move(language);
        setToolTip(QString::fromStdString(TilioL10n::localizedString("Settings", language_)));
    }
}

QRectF SettingsButton::circle() const { return {shadowMargin, shadowMargin, diameter, diameter}; }

QPoint SettingsButton::menuLocation() const {
    const QRectF c = circle();
    // The menu's top-left corner sits 4 points below the circle's bottom-left, in global
    // coordinates.
    return mapToGlobal(QPointF(c.left(), c.bottom() + 4).toPoint());
}

void SettingsButton::showMenu() {
    if (!presenter_) return;
    const Menu menu = model_.makeMenu(language_);
    const QPoint at = menuLocation();
    // Choosing an item may close the panel and delete this button; the presenter holds what it needs.
    auto presenter = presenter_;
    presenter->popUp(menu, Point{double(at.x()), double(at.y())});
}

void SettingsButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    picture_.draw(painter, rect(), 0, [this](QPainter& p) { paintButton(p); });
}

void SettingsButton::paintButton(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF c = circle();

    // Shadow: black 16 %, radius 9, 5 down, as soft rings.
    for (int i = 9; i >= 1; --i) {
        const double spread = i * 1.0;
        painter.setPen(Qt::NoPen);
        // The rings run from large to small, so smaller ones stack on top and the centre is
        // darkest. i = 1 gives alpha 255 × 0.16 / 9 × 1.6 ≈ 7.25, truncated to 7; i = 9 gives
        // about 0.8, truncated to 0.
        painter.setBrush(QColor(0, 0, 0, static_cast<int>(255 * 0.16 / 9 * (1.0 - (i - 1) / 9.0) * 1.6)));
        // Each ring grows half its spread on each side, up to 4.5 points beyond the circle for i =
        // 9, and the whole shadow is shifted 5 points down.
        painter.drawEllipse(c.translated(0, 5).adjusted(-spread * 0.5, -spread * 0.5, spread * 0.5, spread * 0.5));
    }
    QLinearGradient fill(c.topLeft(), c.bottomLeft());
    fill.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.04));
    fill.setColorAt(0.58, QColor::fromRgbF(0, 0, 0, 0.024));
    fill.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.055));
    painter.setBrush(fill);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(c);

    const double side = 17;
    PanelSymbolPainter::gearshapeFill(painter, QRectF(c.center().x() - side / 2, c.center().y() - side / 2, side, side),
                                      QColor::fromRgbF(1, 1, 1, 0.86));

    QLinearGradient stroke(c.topLeft(), c.bottomLeft());
    stroke.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.7));
    stroke.setColorAt(0.22, QColor::fromRgbF(0.66, 0.91, 1.0, 0.5));
    stroke.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.24));
    QPen pen(QBrush(stroke), 0.75, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The stroke is inset by half its 0.75 width, so it lies entirely inside the circle.
    painter.drawEllipse(c.adjusted(0.375, 0.375, -0.375, -0.375));
}

void SettingsButton::mousePressEvent(QMouseEvent* event) {
    QPainterPath shape;
    shape.addEllipse(circle());
    // Clicks outside the circle are ignored, so they reach the panel behind.
    if (event->button() != Qt::LeftButton || !shape.contains(event->position())) {
        event->ignore();
        return;
    }
    pressed_ = true;
}

void SettingsButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    QPainterPath shape;
    shape.addEllipse(circle());
    // The menu opens only when the release also falls inside the circle; dragging off the button
    // cancels it.
    if (shape.contains(event->position())) showMenu();
}

}  // namespace tilio
