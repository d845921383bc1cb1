#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Platform/Layers/Spring.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Platform/Uuid.hpp"

namespace tilio {

// Opening and closing the folder overlay: the morph progress (0 = the
// folder's icon, 1 = the open panel) springs between the two, and a close
// clears the open folder 0.44 s after it began unless a folder was opened
// again meanwhile. Main thread; time from the scheduler's clock.
class FolderOverlayTimeline {
public:
    static constexpr Spring morphSpring{0.42, 0.92};
    static constexpr double closeDelay = 0.42 + 0.02;

    struct Host {
        std::function<void(std::optional<Uuid>)> setOpenFolderID;
        std::function<void()> resetFolderDragState;
        std::function<void()> focusSearchField;
        std::function<void()> changed;  // progress or state changed: draw again
    };

    FolderOverlayTimeline(Scheduler& scheduler, Host host);

    // Shows the folder at progress 0 at once, then springs open from the next main-queue turn.
    void open(const Uuid& folderID);
    void close(bool resetsFolderDragState, bool focusSearchAfterClose);
    // A sort change: closed at once, without animation.
    void closeImmediately();

    bool isExpanded() const { return expanded_; }
    // The presented progress now (may overshoot 1 slightly).
    double progress() const;
    double targetProgress() const { return to_; }
    bool isAnimating() const;

private:
    void animateTo(double target);

    Scheduler& scheduler_;
    Host host_;
    bool expanded_ = false;
    double from_ = 0, to_ = 0, start_ = 0;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace tilio
