#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "Platform/Input/MultitouchSupport.hpp"

namespace tilio {

// Touchpad contact frames from the kernel's input devices, read with the
// multitouch slot protocol through libevdev, which is opened by name at run
// time. Every touchpad (a pointer device with contact slots, not a touch
// screen) under the input folder that this user may open is a device; each
// started device has a reader thread of its own. Contacts are reported as
// state 4 with positions normalised to the axis ranges.
class EvdevMultitouchSupport final : public MultitouchSupport {
public:
    static constexpr const char* libraryName = "libevdev.so.2";

    // nullptr when the library or one of its functions is missing.
    static std::unique_ptr<EvdevMultitouchSupport> load(std::filesystem::path inputFolder = "/dev/input",
                                                        const std::string& library = libraryName);
    static MultitouchSupportLoader loader(std::filesystem::path inputFolder = "/dev/input");

    ~EvdevMultitouchSupport() override;

    std::optional<std::vector<Device>> createList() override;
    Device createDefault() override { return nullptr; }
    void release(Device) override {}
    void registerCallback(Device device, FrameCallback callback) override;
    void unregisterCallback(Device device) override;
    std::int32_t start(Device device, std::int32_t mode) override;
    std::int32_t stop(Device device) override;
    bool isRunning(Device device) override;
    std::optional<std::uint64_t> deviceID(Device device) override;
    std::optional<std::int32_t> familyID(Device) override { return std::nullopt; }
    std::optional<std::pair<std::int32_t, std::int32_t>> surfaceDimensions(Device device) override;
    std::optional<bool> isBuiltIn(Device) override { return std::nullopt; }

    struct Library;
    struct Touchpad;

private:
    EvdevMultitouchSupport(std::unique_ptr<Library> library, std::filesystem::path inputFolder);
    Touchpad* touchpad(Device device) const;

    std::unique_ptr<Library> library_;
    std::filesystem::path inputFolder_;
    std::vector<std::unique_ptr<Touchpad>> touchpads_;
    bool reportedUnreadable_ = false;
};

}  // namespace tilio
