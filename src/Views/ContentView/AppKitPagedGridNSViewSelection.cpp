/*
 * Keeps one highlight plate under the selected tile of the paged grid, and swaps tiles between
 * their pressed and normal looks. updateSelection stores the selected ID and calls
 * applySelectionHighlight, which looks up that item's tile record. If the same item is still
 * highlighted, the plate slides to the new place; otherwise the old plate fades out and a new one
 * fades in. removeSelectionHighlight either drops the plate at once or fades it and detaches its
 * layer when the fade ends. selectionHighlightItemID_ names the item the current plate belongs to,
 * so every path keeps it in step with selectionHighlightView_.
 */
#include "Platform/Layers/LayerTransaction.hpp"
#include "Views/ContentView/AppKitPagedGridNSView.hpp"

namespace tilio {

void AppKitPagedGridNSView::updateSelection(std::optional<Uuid> itemID) {
    if (itemID != selectedItemID_) selectedItemID_ = itemID;
    // Runs even when the ID is unchanged, so a tile that moved or changed page gets its plate
    // re-placed.
    applySelectionHighlight();
}

void AppKitPagedGridNSView::applySelectionHighlight() {
    const TileRecord* record = nullptr;
    // Linear search over the records; the first record with a matching ID wins.
    if (selectedItemID_)
        for (const auto& r : tileRecords_)
            if (r.item.id == *selectedItemID_) {
                record = &r;
                break;
            }
    if (!record) {
        // At once, without a fade.
        if (selectionHighlightView_) {
            auto plate = std::move(selectionHighlightView_);
            LayerTransaction::withoutActions([&] { plate->layer()->removeFromSuperlayer(); });
        }
        selectionHighlightItemID_.reset();
        return;
    }
    // Pages lie side by side, so the frame moves right by whole pages: with pageIndex 2 and
    // pageWidth 800, it moves right by 1600.
    const Rect target = record->frame.offsetBy(record->pageIndex * geometry_.pageWidth, 0);
    // The same item is still highlighted: move the existing plate rather than rebuild it.
    if (selectionHighlightView_ && selectionHighlightItemID_ == selectedItemID_) {
        Layer& plate = *selectionHighlightView_->layer();
        // Read before the frame changes, so the slide starts where the plate is on screen now,
        // even in the middle of a running slide.
        const Point seen = plate.presentation().position;
        // Moves the model frame with no implicit animation; the explicit animation below then runs
        // from the old on-screen spot to the new position.
        LayerTransaction::withoutActions([&] { plate.setFrame(target); });
        if (!(seen == plate.position()))
            plate.addAnimation(LayerAnimation::basic(LayerKey::position, seen, plate.position(),
                                                     PagedGridMotion::selectionSlideDuration,
                                                     PagedGridMotion::tileMoveCurve),
                               LayerKey::position);
        return;
    }
    // Fades out the plate of the previously selected item and clears selectionHighlightItemID_,
    // which is set again for the new item at the end.
    removeSelectionHighlight(true);
    // Starts at selectionInitialScale; updateScale(1) below grows it to full size.
    auto plate = std::make_shared<DropTargetGlassHostingView>(record->item, target.size, record->metrics,
                                                              PagedGridMotion::selectionInitialScale);
    plate->setRenderScale(backingScale());
    Layer& layer = *plate->layer();
    LayerTransaction::withoutActions([&] {
        layer.setFrame(target);
        layer.setOpacity(1);
        layer.setActions(disabledActions());
        glassOverlayContainer_->addSublayer(plate->layer());
    });
    // The model opacity is already 1, so when this 0-to-1 animation ends the plate stays visible.
    layer.addAnimation(LayerAnimation::basic(LayerKey::opacity, 0.0, 1.0, PagedGridMotion::selectionFadeInDuration,
                                             TimingCurve::easeOut()),
                       LayerKey::opacity);
    plate->updateScale(1);
    selectionHighlightView_ = std::move(plate);
    selectionHighlightItemID_ = selectedItemID_;
}

void AppKitPagedGridNSView::removeSelectionHighlight(bool animated) {
    // Cleared even when there is no plate, so a later apply never mistakes a stale ID for a live
    // plate.
    selectionHighlightItemID_.reset();
    if (!selectionHighlightView_) return;
    auto plate = std::move(selectionHighlightView_);
    if (!animated) {
        LayerTransaction::withoutActions([&] { plate->layer()->removeFromSuperlayer(); });
        return;
    }
    Layer& layer = *plate->layer();
    // The fade starts from the opacity now on screen, so interrupting a fade-in does not jump to
    // full opacity first.
    const double seen = layer.presentation().opacity;
    // Model opacity 0 keeps the plate hidden once the animation is gone.
    LayerTransaction::withoutActions([&] { layer.setOpacity(0); });
    auto fade = LayerAnimation::basic(LayerKey::opacity, seen, 0.0, PagedGridMotion::selectionFadeOutDuration,
                                      TimingCurve::easeOut());
    std::weak_ptr<Layer> weakLayer = plate->layer();
    // Capturing plate keeps the hosting view alive until the fade ends; the layer is detached only
    // if it still exists.
    fade.completion = [weakLayer, plate](bool) {
        if (auto gone = weakLayer.lock()) gone->removeFromSuperlayer();
    };
    layer.addAnimation(std::move(fade), LayerKey::opacity);
}

// Acts only on the first record with this ID and does nothing if there is none. Hosted tiles
// redraw themselves, and plain layer tiles get the cached picture for the pressed or unpressed
// look.
void AppKitPagedGridNSView::updatePressedVisual(const Uuid& itemID, bool isPressed) {
    for (auto& record : tileRecords_) {
        if (record.item.id != itemID) continue;
        if (auto* view = std::get_if<std::shared_ptr<AppTileHostingView>>(&record.visual)) {
            (*view)->update(isPressed);
        } else {
            Layer& tile = *std::get<std::shared_ptr<Layer>>(record.visual);
            LayerTransaction::withoutActions([&] {
                // The scale is set with the contents so the picture's pixel size matches the
                // display.
                tile.setContentsScale(backingScale());
                tile.setContents(applicationTileImage(record.item, record.frame.size, record.metrics, isPressed));
            });
        }
        update();
        return;
    }
}

}  // namespace tilio
