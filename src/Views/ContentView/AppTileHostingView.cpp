/*
 * Keeps a tile's display state in a model and renders it into a layer. Each model setter stores a
 * value only when it differs, then calls onChange, which the view points at redraw. So every real
 * change renders the whole tile again through AppTile and replaces the layer's contents and size.
 * The render scale lives in the view, not in the model.
 */
#include "Views/ContentView/AppTileHostingView.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/Layers/LayerTransaction.hpp"
#include "Platform/Qt/TilePainter.hpp"
#include "Views/ContentView/AppTile.hpp"
#include "Views/ContentView/Core/TileImageKey.hpp"

namespace tilio {

AppTileHostingModel::AppTileHostingModel(LaunchItem item, std::vector<LaunchItem> previewItems, Size size,
                                         AppTileMetrics metrics, bool isPressed, bool isDropTarget)
    : item(std::move(item)),
      previewItems(std::move(previewItems)),
      size_(size),
      metrics_(metrics),
      isPressed_(isPressed),
      isDropTarget_(isDropTarget) {}

void AppTileHostingModel::changed() {
    if (onChange) onChange();
}

void AppTileHostingModel::setSize(Size size) {
    if (size == size_) return;
    size_ = size;
    changed();
}

void AppTileHostingModel::setMetrics(const AppTileMetrics& metrics) {
    if (metrics == metrics_) return;
    metrics_ = metrics;
    changed();
}

void AppTileHostingModel::setPressed(bool pressed) {
    if (pressed == isPressed_) return;
    isPressed_ = pressed;
    changed();
}

void AppTileHostingModel::setDropTarget(bool dropTarget) {
    if (dropTarget == isDropTarget_) return;
    isDropTarget_ = dropTarget;
    changed();
}

void AppTileHostingModel::setRenaming(bool renaming) {
    if (renaming == isRenaming_) return;
    isRenaming_ = renaming;
    changed();
}

void AppTileHostingModel::setRenameCommitRequestID(int id) {
    if (id == renameCommitRequestID_) return;
    renameCommitRequestID_ = id;
    changed();
}

AppTileHostingView::AppTileHostingView(LaunchItem item, std::vector<LaunchItem> previewItems, Size size,
                                       AppTileMetrics metrics, bool isPressed, bool isDropTarget)
    : model_(std::make_unique<AppTileHostingModel>(std::move(item), std::move(previewItems), size, metrics, isPressed,
                                                   isDropTarget)),
      layer_(Layer::make()),
      scale_(AppTile::mainScreenScale()) {
    layer_->setName("AppTileHostingView");
    // The anchor at (0, 0) pins the layer by its top-left corner, and the bounds start at the size
    // that was passed in.
    LayerTransaction::withoutActions([&] {
        layer_->setAnchorPoint({0, 0});
        layer_->setBounds({0, 0, size.width, size.height});
    });
    // The callback captures this, and the destructor clears it. The first redraw runs at once, so
    // the layer never starts without contents.
    model_->onChange = [this] { redraw(); };
    redraw();
}

AppTileHostingView::~AppTileHostingView() { model_->onChange = nullptr; }

void AppTileHostingView::update(bool isPressed) { model_->setPressed(isPressed); }

void AppTileHostingView::updateDropTarget(bool isDropTarget) { model_->setDropTarget(isDropTarget); }

void AppTileHostingView::setRenderScale(double scale) {
    // The raw scale is stored and compared here. The clamp to 1 is applied only when drawing, so
    // renderScale() can report a value below 1.
    if (scale == scale_) return;
    scale_ = scale;
    redraw();
}

void AppTileHostingView::redraw() {
    AppTile tile;
    tile.item = model_->item;
    tile.previewItems = model_->previewItems;
    tile.metrics = model_->metrics();
    tile.isPressed = model_->isPressed();
    tile.isDropTarget = model_->isDropTarget();
    tile.isRenaming = model_->isRenaming();
    tile.renameCommitRequestID = model_->renameCommitRequestID();
    // Scales below 1 are drawn at 1, and the layer's contents scale below is set to this same
    // clamped value.
    tile.renderScale = std::max(scale_, 1.0);
    if (model_->onRenameItem) tile.renameAction = [](std::string) {};
    const Size size = model_->size();
    Image picture = tile.render(size, *tile.renderScale);
    LayerTransaction::withoutActions([&] {
        layer_->setContentsScale(*tile.renderScale);
        layer_->setContents(std::move(picture));
        // Only the width and height change; the layer keeps its current origin.
        layer_->setBounds({layer_->bounds().minX(), layer_->bounds().minY(), size.width, size.height});
    });
}

bool AppTileHostingView::containsRenameInput(Point point) const {
    if (!model_->isRenaming()) return false;
    AppTile tile;
    tile.item = model_->item;
    tile.metrics = model_->metrics();
    const AppTileMetrics& m = model_->metrics();
    const Size size = model_->size();
    const double lh = tile.labelHeight();
    const double w = tile.renameEditorWidth();
    // The icon, gap and label are centred as one block, so the label's top is the block's top plus
    // the icon and the gap. Example: a tile 120 high with icon 64, gap 5 and label 16 has an
    // 85-high block starting at 17.5, so the label starts at 86.5.
    const double top = (size.height - (m.iconSize + m.labelSpacing + lh)) * 0.5 + m.iconSize + m.labelSpacing;
    const Rect a{(size.width - w) * 0.5, top - 3, w, lh + 6};
    // b mirrors a from top to bottom. With a running from 83.5 to 105.5 in a view 120 high, b runs
    // from 14.5 to 36.5.
    const Rect b{a.minX(), size.height - a.maxY(), a.width(), a.height()};
    return a.contains(point) || b.contains(point);
}

}  // namespace tilio
