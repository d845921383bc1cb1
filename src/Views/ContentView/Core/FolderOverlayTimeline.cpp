/*
 * Drives the folder overlay's morph progress with a spring timed by the scheduler's clock.
 * progress() blends from_ toward to_ by the spring's value at the elapsed time, and animateTo
 * restarts from whatever is presented, so a retarget mid-flight never jumps. open shows progress 0
 * at once and posts the expansion to a later turn; close springs to 0 and clears the open folder
 * after closeDelay unless a folder was expanded again. Posted tasks hold only a weak reference to
 * alive_, so they do nothing once this object is destroyed.
 */
#include "Views/ContentView/Core/FolderOverlayTimeline.hpp"

#include <utility>

namespace tilio {

FolderOverlayTimeline::FolderOverlayTimeline(Scheduler& scheduler, Host host)
    : scheduler_(scheduler), host_(std::move(host)) {}

double FolderOverlayTimeline::progress() const {
    const double elapsed = scheduler_.clock().now() - start_;
    // Once the spring has settled the exact target is returned, so any overshoot ends on the
    // target value.
    if (elapsed >= morphSpring.settlingDuration()) return to_;
    return from_ + (to_ - from_) * morphSpring.value(std::max(elapsed, 0.0));
}

bool FolderOverlayTimeline::isAnimating() const {
    return from_ != to_ && scheduler_.clock().now() - start_ < morphSpring.settlingDuration();
}

void FolderOverlayTimeline::animateTo(double target) {
    // Retargets from what is on screen.
    from_ = progress();
    to_ = target;
    start_ = scheduler_.clock().now();
}

void FolderOverlayTimeline::open(const Uuid& folderID) {
    if (host_.resetFolderDragState) host_.resetFolderDragState();
    host_.setOpenFolderID(folderID);
    expanded_ = false;
    from_ = to_ = 0;
    start_ = scheduler_.clock().now();
    if (host_.changed) host_.changed();
    // Posting lets the collapsed state (progress 0) be drawn once before the spring starts.
    // expanded_ turns true only here, and that is what a pending close task checks.
    scheduler_.post([this, alive = std::weak_ptr<char>(alive_)] {
        if (!alive.lock()) return;
        expanded_ = true;
        animateTo(1);
        if (host_.changed) host_.changed();
    });
}

void FolderOverlayTimeline::close(bool resetsFolderDragState, bool focusSearchAfterClose) {
    if (resetsFolderDragState && host_.resetFolderDragState) host_.resetFolderDragState();
    expanded_ = false;
    animateTo(0);
    if (host_.changed) host_.changed();
    scheduler_.postAfter(closeDelay, [this, alive = std::weak_ptr<char>(alive_), focusSearchAfterClose] {
        if (!alive.lock() || expanded_) return;  // opened again meanwhile: that folder stays open
        host_.setOpenFolderID(std::nullopt);
        if (focusSearchAfterClose && host_.focusSearchField) host_.focusSearchField();
        if (host_.changed) host_.changed();
    });
}

// With from_ equal to to_, isAnimating is false at once and progress stays 0 without any spring.
void FolderOverlayTimeline::closeImmediately() {
    host_.setOpenFolderID(std::nullopt);
    expanded_ = false;
    from_ = to_ = 0;
    if (host_.resetFolderDragState) host_.resetFolderDragState();
    if (host_.changed) host_.changed();
}

}  // namespace tilio
