/*
 * Builds the layer trees for two glass marks painted with FolderGlassBackground. One is a
 * tile-sized glass layer whose transform springs to each new scale and is repainted when the pixel
 * scale changes. The other is a small glass square behind a rendered tile picture; its scale and
 * opacity spring together with a progress value. Contents and starting values are set inside
 * action-free transactions, so only the explicit spring animations move anything.
 */
#include "Views/ContentView/DropTargetGlassHostingView.hpp"

#include "Platform/Layers/LayerTransaction.hpp"
#include "Platform/Qt/TilePainter.hpp"
#include "Views/ContentView/AppTile.hpp"
#include "Views/ContentView/Core/PagedGridTuning.hpp"
#include "Views/ContentView/FolderGlassBackground.hpp"

namespace tilio {

namespace {

std::shared_ptr<Layer> plainLayer(Rect frame, Point anchor = {0, 0}) {
    auto layer = Layer::make();
    layer->setAnchorPoint(anchor);
    layer->setFrame(frame);
    return layer;
}

// The centre of the icon square in a tile of `size`, the label line below it.
Point iconCentre(Size size, double iconSide, const AppTileMetrics& metrics) {
    const double lh = TilePainter::lineHeight(metrics.labelFontSize);
    return {size.width / 2, (size.height - (iconSide + metrics.labelSpacing + lh)) / 2 + iconSide / 2};
}

void springTo(Layer& layer, const char* key, LayerValue to, Spring spring) {
    // Starting from the value on screen lets a change made mid-animation carry on from where the
    // layer is seen.
    const LayerValue from = layer.presentedValue(key, layer.now());
    LayerTransaction::withoutActions([&] {
        // A transform value sets the transform; any double is taken as opacity, whatever the key.
        if (std::holds_alternative<AffineTransform>(to)) layer.setTransform(std::get<AffineTransform>(to));
        else layer.setOpacity(std::get<double>(to));
    });
    // The model value is already the target, so the layer stays there when the spring ends.
    layer.addAnimation(LayerAnimation::spring(key, from, to, spring), key);
}

}  // namespace

DropTargetGlassHostingView::DropTargetGlassHostingView(LaunchItem item, Size size, AppTileMetrics metrics,
                                                       double scale)
    : item_(std::move(item)), contentSize_(size), metrics_(metrics), renderScale_(AppTile::mainScreenScale()) {
    LayerTransaction::withoutActions([&] {
        layer_ = plainLayer({0, 0, size.width, size.height});
        layer_->setName("DropTargetGlassHostingView");
        // The centre anchor makes the scale grow and shrink about the tile's centre.
        glass_ = plainLayer({0, 0, size.width, size.height}, {0.5, 0.5});
        glass_->setTransform(AffineTransform::scale(scale, scale));
        layer_->addSublayer(glass_);
    });
    redraw();
}

void DropTargetGlassHostingView::setRenderScale(double pixelsPerPoint) {
    // A repaint is skipped when the scale has not changed.
    if (pixelsPerPoint == renderScale_) return;
    renderScale_ = pixelsPerPoint;
    redraw();
}

void DropTargetGlassHostingView::redraw() {
    const bool folder = item_.kind == LaunchItemKind::folder;
    // A folder's plate is 108/102 of the icon size and an app's is 104/102: for a 102-point icon,
    // 108 and 104. Only the app version gets the edge stroke.
    const double side = metrics_.iconSize * (folder ? 108.0 : 104.0) / 102;
    TilePainter painter(contentSize_, renderScale_);
    // The picture covers the whole tile, so the glass layer shares the outer layer's frame.
    FolderGlassBackground{side, std::nullopt, !folder}.paint(painter, iconCentre(contentSize_, side, metrics_));
    Image picture = painter.finish();
    LayerTransaction::withoutActions([&] {
        glass_->setContentsScale(renderScale_);
        glass_->setContents(std::move(picture));
    });
}

void DropTargetGlassHostingView::updateScale(double scale) {
    springTo(*glass_, LayerKey::transform, AffineTransform::scale(scale, scale), PagedGridMotion::selectionGrowSpring);
}

AppDropTargetHostingView::AppDropTargetHostingView(LaunchItem item, Size size, AppTileMetrics metrics)
    : item_(std::move(item)), size_(size), metrics_(metrics) {
    // This view is rendered once at the main screen's scale and is not repainted afterwards.
    const double scale = AppTile::mainScreenScale();
    const double side = metrics.iconSize * 104 / 102;
    const Point centre = iconCentre(size, metrics.iconSize, metrics);
    TilePainter glassPainter({side, side}, scale);
    FolderGlassBackground{side, std::nullopt, true}.paint(glassPainter, {side / 2, side / 2});
    AppTile tile;
    tile.item = item_;
    tile.metrics = metrics;
    tile.renderScale = scale;
    LayerTransaction::withoutActions([&] {
        layer_ = plainLayer({0, 0, size.width, size.height});
        layer_->setName("AppDropTargetHostingView");
        // The square is centred on the icon, and its anchor sits at its own centre.
        glass_ = plainLayer({centre.x - side / 2, centre.y - side / 2, side, side}, {0.5, 0.5});
        glass_->setContentsScale(scale);
        glass_->setContents(glassPainter.finish());
        // The square starts hidden at 0.68, which matches progress 0.
        glass_->setOpacity(0);
        glass_->setTransform(AffineTransform::scale(0.68, 0.68));
        tile_ = plainLayer({0, 0, size.width, size.height});
        tile_->setContentsScale(scale);
        tile_->setContents(tile.render(size, scale));
        // The glass is added first, so it sits behind the tile picture.
        layer_->addSublayer(glass_);
        layer_->addSublayer(tile_);
    });
}

void AppDropTargetHostingView::updateProgress(double progress) {
    progress_ = progress;
    // Progress 0 gives 0.68, 0.5 gives 0.84 and 1 gives full size. The opacity is the progress
    // itself, and both use the same spring.
    const double s = 0.68 + 0.32 * progress;
    springTo(*glass_, LayerKey::transform, AffineTransform::scale(s, s), PagedGridMotion::dropTargetProgressSpring);
    springTo(*glass_, LayerKey::opacity, progress, PagedGridMotion::dropTargetProgressSpring);
}

}  // namespace tilio
