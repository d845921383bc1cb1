#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Uuid.hpp"
#include "Views/Uninstaller/Core/UninstallCompletionAnimation.hpp"

namespace tilio {

class Scheduler;

// Runs one poof on the scheduler: waits for its view to be ready (seven looks,
// 0.016 s apart), plays for 0.52 s, and reports the end exactly once however
// it comes — the animation's end, the safety check 0.72 s after the start,
// giving up on the view, missing frames, or the view going away after the
// poof started. A view taken down before the start reports nothing.
class UninstallPoofDriver {
public:
    struct HostState {
        bool hasWindow = false;
        double width = 0, height = 0;
    };
    struct View {
        std::function<bool()> isReady;          // on screen with a size above 1 × 1
        std::function<HostState()> hostState;   // for the log
        std::function<int()> loadFrames;        // how many frames are at hand
        std::function<void(bool)> setShown;     // the smoke appears or goes
        std::function<void()> needsDisplay;     // a new moment to draw
    };

    static constexpr int readinessChecks = 7;
    static constexpr double readinessInterval = 0.016;

    UninstallPoofDriver(Scheduler& scheduler, View view, std::function<void()> onFinished);
    ~UninstallPoofDriver();

    // Starts the poof for a new id; the same id again changes nothing.
    void update(const UninstallCompletionAnimation& animation);
    // The view is going away.
    void dismantle();
    // The owner is going away first: nobody is told of the end any more.
    void forgetOwner() { onFinished_ = nullptr; }

    bool isPlaying() const { return didStartAnimation_; }
    // Seconds since the poof started, while it plays.
    std::optional<double> elapsed() const;
    bool hasFinished() const { return reported_; }

private:
    struct Alive {};
    void waitForView(int attemptsRemaining);
    void play();
    void finishIfNeeded(const std::string& reason);
    void report();
    void scheduleFrame();

    Scheduler& scheduler_;
    View view_;
    std::function<void()> onFinished_;
    std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
    std::optional<UninstallCompletionAnimation> animation_;
    std::optional<Uuid> animationID_;
    bool didCancelPendingStart_ = false;
    bool didFinish_ = false;
    bool didStartAnimation_ = false;
    bool reported_ = false;
    double startTime_ = 0;
};

}  // namespace tilio
