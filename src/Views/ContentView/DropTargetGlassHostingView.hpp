#pragma once

#include <memory>

#include "Models/LaunchItem.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Layers/Layer.hpp"
#include "Views/ContentView/Core/AppTileMetrics.hpp"

namespace tilio {

// A glass square where a tile's icon sits, with the label line left empty:
// behind a folder-creation target (larger and without an edge for a folder)
// and as the keyboard selection plate. Its one changing input is its scale,
// which springs to each new value.
class DropTargetGlassHostingView {
public:
    DropTargetGlassHostingView(LaunchItem item, Size size, AppTileMetrics metrics, double scale);

    // The outer layer: frame, alpha and position belong to its owner.
    const std::shared_ptr<Layer>& layer() const { return layer_; }
    const std::shared_ptr<Layer>& glassLayer() const { return glass_; }
    const LaunchItem& item() const { return item_; }

    void updateScale(double scale);
    void setRenderScale(double pixelsPerPoint);

private:
    void redraw();

    LaunchItem item_;
    Size contentSize_;
    AppTileMetrics metrics_;
    double renderScale_;
    std::shared_ptr<Layer> layer_;
    std::shared_ptr<Layer> glass_;
};

// The folder-creation mark over a hovered tile: the glass square grows from
// 68 % to full size and fades in behind the tile's icon and name as
// `progress` goes from 0 to 1.
class AppDropTargetHostingView {
public:
    AppDropTargetHostingView(LaunchItem item, Size size, AppTileMetrics metrics);

    const std::shared_ptr<Layer>& layer() const { return layer_; }
    const std::shared_ptr<Layer>& glassLayer() const { return glass_; }
    double progress() const { return progress_; }
    void updateProgress(double progress);

private:
    LaunchItem item_;
    Size size_;
    AppTileMetrics metrics_;
    double progress_ = 0;
    std::shared_ptr<Layer> layer_;
    std::shared_ptr<Layer> glass_;
    std::shared_ptr<Layer> tile_;
};

}  // namespace tilio
