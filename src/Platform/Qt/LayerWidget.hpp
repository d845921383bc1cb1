#pragma once

#include <QWidget>
#include <memory>

#include "Platform/Layer.hpp"
#include "Platform/LayerHost.hpp"

namespace tilio {

class LayerWidgetEffect;

// A widget backed by a layer, as a layer-backed view: the layer's frame
// follows the widget's geometry (anchor at the top left), the widget paints
// the layer's background, contents and sublayers under its child widgets, and
// the layer's presented opacity and transform apply to the widget together
// with its children. While anything in the tree animates, the widget repaints
// on the shared frame driver and stops when all has come to rest.
class LayerWidget : public QWidget, public LayerHost {
    Q_OBJECT
public:
    explicit LayerWidget(QWidget* parent = nullptr);
    ~LayerWidget() override;

    // The layer, its frame brought up to date with the widget's geometry
    // (hidden widgets get their resize events only when shown).
    Layer& layer() {
        syncFrame();
        return *layer_;
    }
    const std::shared_ptr<Layer>& layerPointer() {
        syncFrame();
        return layer_;
    }

    // True while the layer's presented transform or opacity changes how the widget is drawn.
    bool isDrawnThroughLayer() const;

    void layerTreeNeedsDisplay() override;
    void layerTreeDidAddAnimation() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    bool tick();
    void syncFrame();
    void syncEffect();

    std::shared_ptr<Layer> layer_;
    LayerWidgetEffect* effect_;  // owned by the widget
};

}  // namespace tilio
