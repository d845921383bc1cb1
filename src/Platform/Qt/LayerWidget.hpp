#pragma once

#include <QWidget>
#include <cstddef>
#include <memory>

#include "Platform/Layers/Layer.hpp"
#include "Platform/Layers/LayerHost.hpp"

namespace tilio {

class LayerWidgetEffect;

// A widget backed by a layer, as a layer-backed view: the layer's frame
// follows the widget's geometry (anchor at the top left), the widget paints
// the layer's background, contents and sublayers under its child widgets, and
// the layer's presented opacity and transform apply to the widget together
// with its children. While anything in the tree animates, the widget repaints
// on the shared frame driver and stops when all has come to rest.
//
// While the widget is drawn moved, faded or blurred and nothing inside it
// animates, its drawing, child widgets included, is kept as a picture and
// only composited again: it is drawn anew when the layer tree changes other
// than by the root layer's own position, opacity or transform, when a layer
// widget inside it changes how it looks, or when a child widget gets an event
// that may change how it looks (input, focus, showing, a new size or place, a
// timer; the pointer entering or leaving only for widgets with Qt::WA_Hover).
// The picture is drawn into a buffer that is reused while the widget stays
// drawn through its layer and let go when it is drawn directly again, unless
// the widget keeps its picture at rest: then the picture, while nothing
// changes it, and the buffer stay for the next time it is moved or faded.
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

    // True while the layer's presented transform or opacity, or a blur, changes how the widget is drawn.
    bool isDrawnThroughLayer() const;

    // Blurs the widget with its children by `radius` points (0: sharp). The
    // blurred pictures are made off the main thread for whole steps of
    // `blurStep` and cross-faded in between; until a step is ready the
    // nearest finished one below it is shown.
    static constexpr double blurStep = 2.5;
    void setContentBlurRadius(double radius);
    double contentBlurRadius() const { return blurRadius_; }

    // Keeps the picture and its buffer while the widget is drawn directly (see above).
    void setKeepsPictureAtRest(bool keeps);
    // Draws the picture now, hidden or not, unless a picture of the content as it is
    // is kept already, so that the next frames drawn moved or faded only composite it.
    void preparePicture();
    // A picture of the content as it is is kept.
    bool hasPicture() const;
    // Lets the buffer of a picture kept at rest go and keeps of the picture only copies of what is
    // drawn, where that is a small part of it, for the next frames moved or faded to composite;
    // else lets the picture go too, and the next frame moved or faded draws one anew.
    void compactPicture();
    // The memory the picture kept and its buffer hold, in bytes.
    std::size_t pictureBytes() const;

    void layerTreeNeedsDisplay() override;
    void layerTreePlacementChanged() override;
    void layerTreeDidAddAnimation() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    friend class LayerWidgetEffect;
    bool tick();
    // Repaints, and has the layer widgets around this one draw it anew.
    void lookChanged();
    void syncFrame();
    void syncEffect();

    std::shared_ptr<Layer> layer_;
    LayerWidgetEffect* effect_;  // owned by the widget
    double blurRadius_ = 0;
    bool keepsPictureAtRest_ = false;
};

}  // namespace tilio
