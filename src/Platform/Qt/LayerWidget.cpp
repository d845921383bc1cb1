#include "Platform/Qt/LayerWidget.hpp"

#include <QGraphicsEffect>
#include <QPainter>

#include "Platform/LayerTransaction.hpp"
#include "Platform/Qt/LayerAnimationDriver.hpp"
#include "Platform/Qt/LayerCompositor.hpp"
#include "Platform/Qt/QtGeometry.hpp"

namespace tilio {

// Draws the widget and its children with the layer's presented opacity and
// transform (about the widget's top left, where the layer's anchor lies).
class LayerWidgetEffect final : public QGraphicsEffect {
public:
    LayerWidgetEffect(const Layer& layer, QObject* parent) : QGraphicsEffect(parent), layer_(layer) {}

    QRectF boundingRectFor(const QRectF& rect) const override {
        const LayerState state = layer_.presentation();
        return rect.united(qt::toQt(state.transform).mapRect(rect));
    }
    void refresh() { updateBoundingRect(); }

protected:
    void draw(QPainter* painter) override {
        const LayerState state = layer_.presentation();
        if (state.transform.isIdentity() && state.opacity >= 1) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->save();
        painter->setOpacity(painter->opacity() * std::clamp(state.opacity, 0.0, 1.0));
        painter->setTransform(qt::toQt(state.transform), true);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    const Layer& layer_;
};

LayerWidget::LayerWidget(QWidget* parent) : QWidget(parent), layer_(Layer::make()) {
    LayerTransaction::withoutActions([&] { layer_->setAnchorPoint({0, 0}); });
    // A view's own layer does not animate its geometry by itself.
    layer_->setActions(Layer::nullActions({LayerKey::position, LayerKey::bounds, LayerKey::frame, LayerKey::opacity,
                                           LayerKey::transform, LayerKey::hidden, LayerKey::contents,
                                           LayerKey::sublayers, LayerKey::backgroundColor}));
    layer_->setHost(this);
    effect_ = new LayerWidgetEffect(*layer_, this);
    effect_->setEnabled(false);
    setGraphicsEffect(effect_);
    syncFrame();
}

LayerWidget::~LayerWidget() { layer_->setHost(nullptr); }

bool LayerWidget::isDrawnThroughLayer() const { return effect_->isEnabled(); }

void LayerWidget::layerTreeNeedsDisplay() {
    update();
    syncEffect();
}

void LayerWidget::layerTreeDidAddAnimation() {
    LayerAnimationDriver::shared().watch(this, [this] { return tick(); });
    syncEffect();
}

bool LayerWidget::tick() {
    const double now = layer_->now();
    const bool running = layer_->isAnimating(now);
    if (!running) layer_->removeFinishedAnimations(now);
    syncEffect();
    if (effect_->isEnabled()) effect_->refresh();
    update();
    return running;
}

void LayerWidget::syncEffect() {
    const LayerState state = layer_->presentation();
    const bool needed = !state.transform.isIdentity() || state.opacity < 1 || layer_->isAnimating(layer_->now(), false);
    if (needed != effect_->isEnabled()) effect_->setEnabled(needed);
}

void LayerWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    LayerCompositor::renderContents(painter, *layer_, layer_->now());
}

void LayerWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    syncFrame();
}

void LayerWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    syncFrame();
}

void LayerWidget::syncFrame() {
    const Point position = qt::fromQt(QPointF(pos()));
    const Rect bounds{0, 0, double(width()), double(height())};
    if (layer_->position() == position && layer_->bounds() == bounds) return;
    LayerTransaction::withoutActions([&] {
        layer_->setPosition(position);
        layer_->setBounds(bounds);
    });
}

}  // namespace tilio
