#pragma once

#include <QImage>
#include <QSize>

#include "Platform/Layers/Layer.hpp"

class QPainter;

namespace tilio {

// Draws layer trees with QPainter as they are presented at a given time.
class LayerCompositor {
public:
    // Draws `root` with its own geometry, opacity and transform; the painter's
    // coordinates are the root's superlayer space (y down).
    static void render(QPainter& painter, const Layer& root, double time);
    // Draws the layer's background, contents and sublayers in its own bounds
    // coordinates, leaving out its own geometry, opacity and transform.
    static void renderContents(QPainter& painter, const Layer& layer, double time);
    // A transparent image of `size` points at `backingScale` pixels per point with `root` drawn in it.
    static QImage renderToImage(const Layer& root, double time, QSize size, double backingScale);
};

}  // namespace tilio
