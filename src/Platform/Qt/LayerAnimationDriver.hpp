#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>

namespace tilio {

// The one frame timer of the program. Hosts of animating layer trees ask to
// be ticked; each tick calls them, they repaint, and say whether anything
// still moves. The timer runs only while some host is animating.
class LayerAnimationDriver : public QObject {
    Q_OBJECT
public:
    static LayerAnimationDriver& shared();

    // Calls `tick` once a frame until it returns false or `owner` is destroyed.
    // A second call for the same owner replaces its tick.
    void watch(QObject* owner, std::function<bool()> tick);
    bool isRunning() const { return timer_.isActive(); }
    std::size_t watcherCount() const { return watchers_.size(); }
    // Runs one frame at once (tests and benchmarks).
    void tickNow();

private:
    LayerAnimationDriver();
    struct Watcher {
        QPointer<QObject> owner;
        std::function<bool()> tick;
        std::uint64_t generation = 0;  // changes when the owner asks again
    };
    std::uint64_t nextGeneration_ = 1;
    QTimer timer_;
    std::vector<Watcher> watchers_;
};

}  // namespace tilio
