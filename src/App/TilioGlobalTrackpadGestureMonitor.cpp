/*
 * Finds the machine's multitouch trackpads through a loaded MultitouchSupport object, registers a
 * frame callback on each one, and feeds the touching contacts of each frame to a pinch recogniser
 * kept per device. start() and stop() build and tear down the shared state guarded by lock_: the
 * registered devices, the pointer-to-id map, the recognisers and isListening_. consumeFrame reads
 * that state on the frame thread. Any event a recogniser returns is handed to the dispatcher once
 * the lock is released. start() does nothing while disabled or already listening, and stop()
 * undoes every registration that start() kept.
 */
#include "App/TilioGlobalTrackpadGestureMonitor.hpp"

#include <string>

#include "Platform/Logger.hpp"
#include "Platform/Scheduling/Scheduler.hpp"

namespace tilio {

namespace {

// Category name passed to every Logger call in this file.
constexpr const char* gestureLog = "TrackpadGesture";

// Only contacts in state 3 or 4 become samples; contacts in any other state are left out of the
// frame.
bool isActiveTouchState(std::int32_t state) { return state == 3 || state == 4; }

}  // namespace

// onGestureEvent_ is declared before gestureEventDispatcher_, so it is already initialised when
// the dispatcher is built from it.
TilioGlobalTrackpadGestureMonitor::TilioGlobalTrackpadGestureMonitor(Configuration configuration,
                                                                     std::function<void(const Event&)> onGestureEvent,
                                                                     MultitouchSupportLoader loader,
                                                                     Scheduler& scheduler)
    : onGestureEvent_(std::move(onGestureEvent)),
      gestureEventDispatcher_(std::make_shared<TilioTrackpadGestureEventDispatcher>(onGestureEvent_, scheduler)),
      configuration_(configuration),
      loader_(std::move(loader)),
      scheduler_(scheduler) {}

// Stopping here unregisters the frame callbacks, which capture this, before any member they use is
// destroyed.
TilioGlobalTrackpadGestureMonitor::~TilioGlobalTrackpadGestureMonitor() { stop(); }

// Only stores the value. start() reads isEnabled under the same lock, and each new recogniser
// copies configuration_ when it is created.
void TilioGlobalTrackpadGestureMonitor::setConfiguration(const Configuration& configuration) {
    std::lock_guard guard(lock_);
    configuration_ = configuration;
}

bool TilioGlobalTrackpadGestureMonitor::isListening() const {
    std::lock_guard guard(lock_);
    return isListening_;
}

// The family is checked first: IDs 98–109 and 128–130 pass, 112 and 113 fail, and any other family
// falls through. The surface needs height below width. Wide surfaces (w > 1000) also need h > 99,
// so 1200×800 passes. Others need w ≥ 51 and h ≥ 21, so 40×30 fails. With neither family nor
// surface, a missing built-in flag counts as usable.
bool TilioGlobalTrackpadGestureMonitor::isUsableTrackpad(std::optional<std::int32_t> family,
                                                         std::optional<std::pair<std::int32_t, std::int32_t>> surface,
                                                         std::optional<bool> builtIn) {
    if (family) {
        if ((*family >= 98 && *family <= 109) || (*family >= 128 && *family <= 130)) return true;
        if (*family == 112 || *family == 113) return false;
    }
    if (surface) {
        const auto [w, h] = *surface;
        if (w > 1000) return h > 99 && h < w;
        return w >= 51 && h >= 21 && h < w;
    }
    return builtIn.value_or(true);
}

// Without a device ID, the pointer value serves as the ID. This is the same fallback consumeFrame
// uses for a device missing from the map.
std::uint64_t TilioGlobalTrackpadGestureMonitor::idFor(MultitouchSupport& support, Device device) const {
    if (auto id = support.deviceID(device)) return *id;
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(device));
}

// The default device is tried only when the list yields no usable trackpad. It is marked
// ownsReference, so teardown releases it.
std::vector<TilioGlobalTrackpadGestureMonitor::RegisteredDevice>
TilioGlobalTrackpadGestureMonitor::enumerateTrackpadDevices(MultitouchSupport& support) {
    std::vector<RegisteredDevice> devices;
    if (auto list = support.createList()) {
        for (Device device : *list) {
            if (!device) continue;
            if (isUsableTrackpad(support.familyID(device), support.surfaceDimensions(device), support.isBuiltIn(device)))
                devices.push_back({device, idFor(support, device), false});
        }
    }
    if (!devices.empty()) return devices;
    if (Device fallback = support.createDefault()) devices.push_back({fallback, idFor(support, fallback), true});
    return devices;
}

void TilioGlobalTrackpadGestureMonitor::start() {
    {
        std::lock_guard guard(lock_);
        // The lock is released after this check, so the loader and device registration run without
        // holding it.
        if (!configuration_.isEnabled || isListening_) return;
    }
    auto& log = Logger::shared();
    // An empty loader is treated the same as a loader that returns no support object.
    auto support = loader_ ? loader_() : nullptr;
    if (!support) {
        log.info(gestureLog, "MultitouchSupport is unavailable");
        return;
    }

    auto candidates = enumerateTrackpadDevices(*support);
    if (candidates.empty()) {
        log.info(gestureLog, "No usable trackpad devices found for global gesture");
        return;
    }

    std::vector<RegisteredDevice> started;
    for (const auto& device : candidates) {
        // The callback captures this, so stop() must unregister it before the monitor goes away.
        support->registerCallback(device.ref, [this](Device ref, const MultitouchContact* contacts, int count) {
            consumeFrame(ref, contacts, count);
        });
        const std::int32_t status = support->start(device.ref, 0);
        // A device that fails to start is unwound in full here and left out of started, so stop()
        // never touches it.
        if (status != 0) {
            support->stop(device.ref);
            support->unregisterCallback(device.ref);
            if (device.ownsReference) support->release(device.ref);
            log.error(gestureLog, "Failed to start multitouch device: id=" + std::to_string(device.id) +
                                       ", status=" + std::to_string(status));
            continue;
        }
        started.push_back(device);
    }
    // When no device started, the support object is destroyed on return and isListening_ stays
    // false, so a later start() tries again from scratch.
    if (started.empty()) return;

    support_ = std::move(support);
    {
        std::lock_guard guard(lock_);
        registeredDevices_ = started;
        // The map is rebuilt so that consumeFrame can turn the raw device pointer back into the ID
        // chosen at enumeration. Clearing the recognisers makes each device begin with fresh
        // state.
        deviceIDsByPointer_.clear();
        for (const auto& device : started) deviceIDsByPointer_[device.ref] = device.id;
        recognizers_.clear();
        isListening_ = true;
    }
    log.info(gestureLog, "Started global trackpad gesture monitor: devices=" + std::to_string(started.size()));
}

// The shared state is cleared under the lock first, so a frame that arrives meanwhile sees
// isListening_ false and returns. The devices are torn down afterwards, outside the lock, because
// a frame callback still running takes lock_ in consumeFrame.
void TilioGlobalTrackpadGestureMonitor::stop() {
    std::vector<RegisteredDevice> devices;
    {
        std::lock_guard guard(lock_);
        devices.swap(registeredDevices_);
        deviceIDsByPointer_.clear();
        recognizers_.clear();
        isListening_ = false;
    }
    // A second stop(), or a stop() after a failed start(), ends here with nothing to tear down.
    if (!support_) return;
    // Join every reader before anything it could touch goes away, whether or
    // not the device still says it is running (a reader may have ended on its own).
    for (const auto& device : devices) {
        support_->stop(device.ref);
        support_->unregisterCallback(device.ref);
        if (device.ownsReference) support_->release(device.ref);
    }
    support_.reset();
    if (!devices.empty()) Logger::shared().info(gestureLog, "Stopped global trackpad gesture monitor");
}

void TilioGlobalTrackpadGestureMonitor::consumeFrame(Device device, const MultitouchContact* contacts, int count) {
    // Malformed frames are dropped: a null device, a negative count, or a null contact array with
    // a positive count. A count of 0 with null contacts is still processed as an empty frame.
    if (!device || count < 0 || (!contacts && count > 0)) return;
    std::vector<TilioTrackpadSample> samples;
    samples.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const MultitouchContact& contact = contacts[i];
        if (isActiveTouchState(contact.state))
            samples.push_back({contact.identifier, static_cast<double>(contact.x), static_cast<double>(contact.y)});
    }
    // The timestamp is read before taking the lock, so waiting on the lock does not delay it.
    const double timestamp = scheduler_.clock().now();

    std::optional<Event> event;
    {
        std::lock_guard guard(lock_);
        // Frames that race with stop() are dropped here, after the sample work is already done.
        if (!isListening_) return;
        auto known = deviceIDsByPointer_.find(device);
        const std::uint64_t id = known != deviceIDsByPointer_.end()
                                     ? known->second
                                     : static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(device));
        auto recognizer = recognizers_.find(id);
        if (recognizer == recognizers_.end())
            recognizer = recognizers_.emplace(id, TilioFourFingerPinchRecognizer(configuration_)).first;
        // Frames with no touching contacts still reach the recogniser, so it sees the fingers
        // leave.
        event = recognizer->second.consume(samples, timestamp);
    }
    // The event is enqueued outside the monitor's lock.
    if (event) gestureEventDispatcher_->enqueue(*event);
}

}  // namespace tilio
