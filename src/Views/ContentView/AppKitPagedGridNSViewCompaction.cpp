/*
 * Moves tiles back to where they stood before a drop, so that they can slide to their new places.
 * The prepare step uses up the saved source frames. It snaps each tile chosen by the plan to its
 * start frame without animation and returns the moves. The run step then animates each tile to its
 * laid-out frame. Prepare must come before run, and run does nothing with an empty list.
 */
#include "Platform/Layers/LayerTransaction.hpp"
#include "Views/ContentView/AppKitPagedGridNSView.hpp"

namespace tilio {

std::vector<AppKitPagedGridNSView::PendingDropCompactionAnimation>
AppKitPagedGridNSView::preparePendingDropCompactionAnimationIfNeeded() {
    if (pendingDropCompactionSourceFrames_.empty()) return {};
    // The frames are moved out and the member is cleared, so a second call finds nothing and
    // returns no moves.
    const auto former = std::move(pendingDropCompactionSourceFrames_);
    pendingDropCompactionSourceFrames_.clear();
    std::vector<CompactionFrames::TilePlace> places;
    for (const auto& record : tileRecords_) places.push_back({record.item.id, record.pageIndex, record.frame});
    std::vector<PendingDropCompactionAnimation> animations;
    LayerTransaction::withoutActions([&] {
        for (const auto& start : CompactionFrames::plan(places, former, currentPage_, geometry_.pageWidth)) {
            const TileRecord& record = tileRecords_[start.tileIndex];
            setVisual(record.visual, start.startFrame, record.pageIndex, false);
            animations.push_back({record.visual, record.frame, record.pageIndex});
        }
    });
    return animations;
}

void AppKitPagedGridNSView::runPendingDropCompactionAnimations(
    const std::vector<PendingDropCompactionAnimation>& animations) {
    for (const auto& animation : animations) setVisual(animation.visual, animation.frame, animation.pageIndex, true);
    if (!animations.empty()) update();
}

}  // namespace tilio
