#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tilio {

// One contact of a multitouch frame as the device reports it: states 3 and 4
// mean a finger on the surface; x and y are normalised to 0...1.
struct MultitouchContact {
    std::int32_t identifier = 0;
    std::int32_t state = 0;
    float x = 0;
    float y = 0;
};

// A loaded source of raw trackpad contact frames. Device handles are opaque
// and stay valid while the support object lives (devices from createList()
// belong to it; one from createDefault() must be handed to release()).
// Status 0 means success. Destroying the support stops whatever is still
// running and unloads it.
class MultitouchSupport {
public:
    using Device = const void*;
    using FrameCallback = std::function<void(Device device, const MultitouchContact* contacts, int count)>;

    virtual ~MultitouchSupport() = default;

    // nullopt when the source cannot enumerate devices.
    virtual std::optional<std::vector<Device>> createList() = 0;
    // nullptr when there is no default device.
    virtual Device createDefault() = 0;
    virtual void release(Device device) = 0;

    // Frames arrive on a thread of the source's own.
    virtual void registerCallback(Device device, FrameCallback callback) = 0;
    // Returns once no callback for the device runs, and none will.
    virtual void unregisterCallback(Device device) = 0;
    virtual std::int32_t start(Device device, std::int32_t mode) = 0;
    // Returns once the device's reader has finished (joined), whether or not it was running.
    virtual std::int32_t stop(Device device) = 0;
    virtual bool isRunning(Device device) = 0;

    // nullopt: the source cannot tell, or the query failed.
    virtual std::optional<std::uint64_t> deviceID(Device device) = 0;
    virtual std::optional<std::int32_t> familyID(Device device) = 0;
    // Width and height of the sensor surface in hundredths of a millimetre.
    virtual std::optional<std::pair<std::int32_t, std::int32_t>> surfaceDimensions(Device device) = 0;
    // nullopt when the source has no such query.
    virtual std::optional<bool> isBuiltIn(Device device) = 0;
};

// Loads a multitouch source, or gives nullptr when none is available.
using MultitouchSupportLoader = std::function<std::unique_ptr<MultitouchSupport>()>;

}  // namespace tilio
