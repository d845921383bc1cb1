/*
 * Drives per-owner tick callbacks from a 16 ms precise timer. The timer starts when something is
 * watched and stops once no watcher remains.
 */
#include "Platform/Qt/LayerAnimationDriver.hpp"

#include <algorithm>

namespace tilio {

namespace {
constexpr int kFrameMilliseconds = 16;
}

LayerAnimationDriver& LayerAnimationDriver::shared() {
    static LayerAnimationDriver* driver = new LayerAnimationDriver();  // lives as long as the process
    return *driver;
}

LayerAnimationDriver::LayerAnimationDriver() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kFrameMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &LayerAnimationDriver::tickNow);
}

void LayerAnimationDriver::watch(QObject* owner, std::function<bool()> tick) {
    // One watcher per owner: watching again replaces its tick and gives it a new generation.
    auto it = std::find_if(watchers_.begin(), watchers_.end(), [owner](const Watcher& w) { return w.owner == owner; });
    if (it != watchers_.end()) {
        it->tick = std::move(tick);
        it->generation = nextGeneration_++;
    } else {
        watchers_.push_back({owner, std::move(tick), nextGeneration_++});
    }
    if (!timer_.isActive()) timer_.start();
}

void LayerAnimationDriver::tickNow() {
    // Ticks run on a copy, so a tick may call `watch` without invalidating this loop.
    auto current = watchers_;  // a tick may add watchers or ask again
    std::vector<std::uint64_t> finished;
    for (auto& watcher : current)
        if (!watcher.owner || !watcher.tick()) finished.push_back(watcher.generation);
    // Removal goes by generation, so a watcher re-registered during this tick keeps running even
    // if its old tick returned false.
    std::erase_if(watchers_, [&](const Watcher& w) {
        return !w.owner || std::find(finished.begin(), finished.end(), w.generation) != finished.end();
    });
    // `watch` restarts the timer when a new watcher arrives.
    if (watchers_.empty()) timer_.stop();
}

}  // namespace tilio
