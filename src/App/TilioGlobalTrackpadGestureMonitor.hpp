#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "App/TilioFourFingerPinchRecognizer.hpp"
#include "App/TilioGlobalTrackpadGestureConfiguration.hpp"
#include "App/TilioGlobalTrackpadGestureEvent.hpp"
#include "App/TilioTrackpadGestureEventDispatcher.hpp"
#include "Platform/Input/MultitouchSupport.hpp"

namespace tilio {

class Scheduler;

// Listens to the contact frames of every usable trackpad and turns them into
// pinch events, delivered on the main queue. One recogniser per device runs
// on the source's frame thread under the monitor's lock; the dispatcher's
// lock is taken only after that one is released.
//
// start() and stop() run on the main thread. stop() returns only after every
// device reader has finished, so no frame touches the monitor afterwards;
// destroying the monitor stops it.
class TilioGlobalTrackpadGestureMonitor {
public:
    using Configuration = TilioGlobalTrackpadGestureConfiguration;
    using Event = TilioGlobalTrackpadGestureEvent;
    using Device = MultitouchSupport::Device;

    struct RegisteredDevice {
        Device ref = nullptr;
        std::uint64_t id = 0;
        bool ownsReference = false;
    };

    TilioGlobalTrackpadGestureMonitor(Configuration configuration, std::function<void(const Event&)> onGestureEvent,
                                      MultitouchSupportLoader loader, Scheduler& scheduler);
    ~TilioGlobalTrackpadGestureMonitor();
    TilioGlobalTrackpadGestureMonitor(const TilioGlobalTrackpadGestureMonitor&) = delete;
    TilioGlobalTrackpadGestureMonitor& operator=(const TilioGlobalTrackpadGestureMonitor&) = delete;

    // Recognisers take the configuration in force when they are made: a new
    // one applies after stop() and start().
    const Configuration& configuration() const { return configuration_; }
    void setConfiguration(const Configuration& configuration);
    bool isListening() const;

    void start();
    void stop();

    // The device filter: a known trackpad family, else a plausible surface
    // size (hundredths of a millimetre), else whatever the source calls built in.
    static bool isUsableTrackpad(std::optional<std::int32_t> family,
                                 std::optional<std::pair<std::int32_t, std::int32_t>> surface,
                                 std::optional<bool> builtIn);

    // Frame thread.
    void consumeFrame(Device device, const MultitouchContact* contacts, int count);

private:
    std::vector<RegisteredDevice> enumerateTrackpadDevices(MultitouchSupport& support);
    std::uint64_t idFor(MultitouchSupport& support, Device device) const;

    std::function<void(const Event&)> onGestureEvent_;
    std::shared_ptr<TilioTrackpadGestureEventDispatcher> gestureEventDispatcher_;
    mutable std::mutex lock_;
    Configuration configuration_;
    MultitouchSupportLoader loader_;
    Scheduler& scheduler_;
    std::unique_ptr<MultitouchSupport> support_;
    std::vector<RegisteredDevice> registeredDevices_;
    std::map<const void*, std::uint64_t> deviceIDsByPointer_;
    std::map<std::uint64_t, TilioFourFingerPinchRecognizer> recognizers_;
    bool isListening_ = false;
};

}  // namespace tilio
