/*
 * Steps one poof through waiting, playing and finishing by posting delayed closures on the
 * scheduler and calling the view's optional hooks. update starts the wait, waitForView polls until
 * play can show the smoke, play arms the end and safety timers and the frame loop, and
 * finishIfNeeded and report close it out. Every posted closure holds a weak pointer to alive_ and
 * checks it, plus the current animation id where one is captured, so closures outliving the driver
 * or a replaced poof do nothing.
 */
#include "Views/Uninstaller/Core/UninstallPoofDriver.hpp"

#include <cstdio>

#include "Platform/Logger.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Views/Uninstaller/Core/UninstallPoofTimeline.hpp"

namespace tilio {

namespace {

constexpr const char* poofLog = "Uninstaller";
constexpr double frameInterval = 1.0 / 60;

std::string poofName(const LaunchItem& item) { return item.customDisplayName.value_or(item.displayName); }

// Formats into a fixed 96-byte buffer; snprintf truncates anything longer instead of writing past
// it.
std::string describe(const UninstallPoofDriver::HostState& host) {
    char text[96];
    std::snprintf(text, sizeof text, "hasWindow=%s bounds=(%f, %f)", host.hasWindow ? "true" : "false", host.width,
                  host.height);
    return text;
}

}  // namespace

UninstallPoofDriver::UninstallPoofDriver(Scheduler& scheduler, View view, std::function<void()> onFinished)
    : scheduler_(scheduler), view_(std::move(view)), onFinished_(std::move(onFinished)) {}

// Dropping the token first makes every pending closure, each of which captures a raw this, find
// its weak pointer expired and return.
UninstallPoofDriver::~UninstallPoofDriver() { alive_.reset(); }

std::optional<double> UninstallPoofDriver::elapsed() const {
    if (!didStartAnimation_) return std::nullopt;
    return scheduler_.clock().now() - startTime_;
}

void UninstallPoofDriver::update(const UninstallCompletionAnimation& animation) {
    if (animationID_ == animation.id) return;
    animation_ = animation;
    animationID_ = animation.id;
    didCancelPendingStart_ = false;
    didFinish_ = false;
    // A poof already showing is hidden before the new one starts waiting. reported_ is not cleared
    // here, so the end is reported at most once over the driver's life.
    if (didStartAnimation_ && view_.setShown) view_.setShown(false);
    didStartAnimation_ = false;
    // Passing readinessChecks − 1 gives attempts 6 down to 0, which is seven looks, each 0.016 s
    // after the last, so the view has about 0.11 s to become ready.
    waitForView(UninstallPoofDriver::readinessChecks - 1);
}

void UninstallPoofDriver::waitForView(int attemptsRemaining) {
    std::weak_ptr<Alive> weak = alive_;
    const Uuid id = *animationID_;
    scheduler_.postAfter(readinessInterval, [this, weak, id, attemptsRemaining] {
        if (weak.expired() || animationID_ != id || didCancelPendingStart_) return;
        if (view_.isReady && view_.isReady()) {
            play();
            return;
        }
        const std::string host = describe(view_.hostState ? view_.hostState() : HostState{});
        if (attemptsRemaining <= 0) {
            Logger::shared().error(poofLog, "Poof host view never became ready. animationID=" + id.toString() +
                                                    " item='" + poofName(animation_->item) + "' " + host);
            report();
            return;
        }
        Logger::shared().debug(poofLog, "Waiting for poof host view. animationID=" + id.toString() +
                                                " attemptsRemaining=" + std::to_string(attemptsRemaining) + " " + host);
        waitForView(attemptsRemaining - 1);
    });
}

void UninstallPoofDriver::play() {
    const Uuid id = *animationID_;
    const int frames = view_.loadFrames ? view_.loadFrames() : 0;
    const std::string name = poofName(animation_->item);
    // Any count other than exactly five frames ends the poof here, and the end is reported without
    // the smoke ever being shown.
    if (frames != UninstallPoofTimeline::frameCount) {
        Logger::shared().error(poofLog, "Bundled poof resources are missing. animationID=" + id.toString() +
                                                " item='" + name + "'");
        report();
        return;
    }
    Logger::shared().notice(poofLog, "Starting bundled poof animation. animationID=" + id.toString() + " item='" +
                                             name + "' frameCount=" + std::to_string(frames) + " hasSound=false");
    // The poof plays silently: no sound goes with the frames.
    Logger::shared().debug(poofLog, "Bundled poof sound is not available. animationID=" + id.toString());
    didCancelPendingStart_ = false;
    didFinish_ = false;
    didStartAnimation_ = true;
    startTime_ = scheduler_.clock().now();
    if (view_.setShown) view_.setShown(true);
    std::weak_ptr<Alive> weak = alive_;
    // The completion timer fires at 0.52 s and the timeout at 0.72 s. Whichever finishes first
    // clears animationID_, so the other finds a different id and returns.
    scheduler_.postAfter(UninstallPoofTimeline::duration, [this, weak, id] {
        if (!weak.expired() && animationID_ == id && didStartAnimation_) finishIfNeeded("completed");
    });
    scheduler_.postAfter(UninstallPoofTimeline::duration + UninstallPoofTimeline::safetyMargin, [this, weak, id] {
        if (!weak.expired() && animationID_ == id) finishIfNeeded("timeout");
    });
    scheduleFrame();
}

void UninstallPoofDriver::scheduleFrame() {
    std::weak_ptr<Alive> weak = alive_;
    // Asks for a redraw about every 1/60 s. The loop stops on its own once didStartAnimation_ goes
    // false.
    scheduler_.postAfter(frameInterval, [this, weak] {
        if (weak.expired() || !didStartAnimation_) return;
        if (view_.needsDisplay) view_.needsDisplay();
        scheduleFrame();
    });
}

void UninstallPoofDriver::finishIfNeeded(const std::string& reason) {
    if (didFinish_) return;
    didFinish_ = true;
    Logger::shared().debug(poofLog, "Bundled poof animation finished. animationID=" +
                                            (animationID_ ? animationID_->toString() : std::string("unknown")) +
                                            " reason=" + reason);
    if (view_.setShown) view_.setShown(false);
    didStartAnimation_ = false;
    animationID_.reset();
    report();
}

void UninstallPoofDriver::report() {
    // reported_ makes this the single exit that every end path funnels through. forgetOwner only
    // clears the callback, so the flag still latches.
    if (reported_) return;
    reported_ = true;
    if (onFinished_) {
        auto finished = onFinished_;  // the owner may take the view down
        finished();
    }
}

void UninstallPoofDriver::dismantle() {
    if (didFinish_) return;
    if (didStartAnimation_) {
        finishIfNeeded("dismantled");
        return;
    }
    // Before the start, the pending looks are cancelled and nothing is reported. Clearing the id
    // also makes them fail their id check.
    didCancelPendingStart_ = true;
    Logger::shared().debug(poofLog, "Cancelled poof host view start. animationID=" +
                                            (animationID_ ? animationID_->toString() : std::string("unknown")) +
                                            " reason=dismantled");
    animationID_.reset();
}

}  // namespace tilio
