/*
 * Opens libevdev by name and binds its functions by symbol. createList scans the folder's eventN
 * nodes in numeric order and keeps those with touchpad properties and multitouch slot codes. Each
 * kept Touchpad owns its descriptor, libevdev handle and an eventfd that wakes its reader thread.
 * start launches that thread, which polls both descriptors and emits a contact frame at each
 * SYN_REPORT or after a resynchronisation. Device handles are the Touchpad pointers themselves,
 * looked up in touchpads_ on every call.
 */
#include "Platform/Input/EvdevMultitouchSupport.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <mutex>
#include <system_error>
#include <thread>

#include "Platform/Logger.hpp"

namespace tilio {

// Opaque to this code; only pointers to it are passed to the bound functions.
struct libevdev;

// The few libevdev functions used, declared here and bound by name.
struct EvdevMultitouchSupport::Library {
    // Read flag and status values of libevdev's next-event call. A sync status means events were
    // dropped and must be drained with the sync flag.
    static constexpr unsigned readFlagSync = 1;
    static constexpr unsigned readFlagNormal = 2;
    static constexpr int readStatusSuccess = 0;
    static constexpr int readStatusSync = 1;

    void* handle = nullptr;
    int (*newFromFd)(int, libevdev**) = nullptr;
    void (*free)(libevdev*) = nullptr;
    int (*hasProperty)(const libevdev*, unsigned) = nullptr;
    int (*hasEventCode)(const libevdev*, unsigned, unsigned) = nullptr;
    const input_absinfo* (*getAbsInfo)(const libevdev*, unsigned) = nullptr;
    int (*nextEvent)(libevdev*, unsigned, input_event*) = nullptr;
    int (*getNumSlots)(const libevdev*) = nullptr;
    int (*getSlotValue)(const libevdev*, unsigned, unsigned) = nullptr;

    ~Library() {
        if (handle) dlclose(handle);
    }

    // Leaves `function` null and returns false when the symbol is absent.
    template <typename F>
    bool bind(F& function, const char* name) {
        function = reinterpret_cast<F>(dlsym(handle, name));
        return function != nullptr;
    }
};

struct EvdevMultitouchSupport::Touchpad {
    Library* library = nullptr;
    int fd = -1;
    // eventfd whose readability tells the reader thread to return.
    int stopFd = -1;
    libevdev* device = nullptr;
    // Device number from fstat; 0 is kept when fstat failed and makes deviceID report none.
    dev_t number = 0;
    input_absinfo x{};
    input_absinfo y{};
    int slots = 0;

    // Held by the reader while it calls `callback`, and by register and unregister while they
    // replace it.
    std::mutex callbackMutex;
    FrameCallback callback;
    std::thread reader;
    std::atomic<bool> running{false};
    // Reused for every frame and reserved to the slot count; only the reader thread fills it.
    std::vector<MultitouchContact> contacts;

    // The reader uses `device` and `fd`, so it is joined before either is released.
    ~Touchpad() {
        stopReader();
        if (device) library->free(device);
        if (fd >= 0) ::close(fd);
        if (stopFd >= 0) ::close(stopFd);
    }

    // Writing 1 wakes the reader's poll. The read after the join returns the eventfd counter to
    // zero; otherwise a later reader would see it readable and return at once.
    void stopReader() {
        if (reader.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(stopFd, &one, sizeof one);
            reader.join();
            std::uint64_t drained = 0;
            [[maybe_unused]] auto read = ::read(stopFd, &drained, sizeof drained);
        }
        running = false;
    }

    // With minimum 0 and maximum 1000, value 250 gives 0.25. Values outside the range are clamped,
    // and an empty or inverted range gives 0.
    static float normalised(int value, const input_absinfo& axis) {
        const double range = static_cast<double>(axis.maximum) - axis.minimum;
        if (range <= 0) return 0;
        return static_cast<float>(std::clamp((value - axis.minimum) / range, 0.0, 1.0));
    }

    // Slots with a negative tracking ID hold no contact. The callback receives a pointer into
    // `contacts`, which the next frame clears and refills.
    void emitFrame() {
        contacts.clear();
        for (int slot = 0; slot < slots; ++slot) {
            const int tracking = library->getSlotValue(device, static_cast<unsigned>(slot), ABS_MT_TRACKING_ID);
            if (tracking < 0) continue;
            const int px = library->getSlotValue(device, static_cast<unsigned>(slot), ABS_MT_POSITION_X);
            const int py = library->getSlotValue(device, static_cast<unsigned>(slot), ABS_MT_POSITION_Y);
            contacts.push_back({tracking, 4, normalised(px, x), normalised(py, y)});
        }
        std::lock_guard guard(callbackMutex);
        if (callback) callback(this, contacts.data(), static_cast<int>(contacts.size()));
    }

    // Reads until stopped or the device goes away.
    void read() {
        // Entry 1 is the stop eventfd. Any event on it, or an error, hangup or invalid descriptor
        // on the device, ends the thread.
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[1].revents) break;
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) break;
            bool gone = false;
            // The descriptor is non-blocking, so this drains every queued event. -EAGAIN means the
            // queue is empty, and any other status is taken as the device being gone.
            for (;;) {
                input_event event{};
                int rc = library->nextEvent(device, Library::readFlagNormal, &event);
                if (rc == Library::readStatusSync) {
                    // Events were dropped: let libevdev resynchronise its slot state.
                    while (library->nextEvent(device, Library::readFlagSync, &event) == Library::readStatusSync) {
                    }
                    emitFrame();
                    continue;
                }
                if (rc == Library::readStatusSuccess) {
                    if (event.type == EV_SYN && event.code == SYN_REPORT) emitFrame();
                    continue;
                }
                gone = rc != -EAGAIN;
                break;
            }
            if (gone) break;
        }
        // Lets isRunning report a thread that ended on its own. The thread stays joinable until
        // stopReader, so start will not relaunch it before stop is called.
        running = false;
    }
};

EvdevMultitouchSupport::EvdevMultitouchSupport(std::unique_ptr<Library> library, std::filesystem::path inputFolder)
    : library_(std::move(library)), inputFolder_(std::move(inputFolder)) {}

// Joins every reader before any Touchpad is freed. Clearing here also frees the libevdev handles
// while library_ is still loaded.
EvdevMultitouchSupport::~EvdevMultitouchSupport() {
    for (auto& touchpad : touchpads_) touchpad->stopReader();
    touchpads_.clear();
}

// RTLD_NOW resolves symbols at open. On any failed bind the Library destructor closes the handle.
std::unique_ptr<EvdevMultitouchSupport> EvdevMultitouchSupport::load(std::filesystem::path inputFolder,
                                                                     const std::string& library) {
    auto lib = std::make_unique<Library>();
    lib->handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib->handle) return nullptr;
    const bool bound = lib->bind(lib->newFromFd, "libevdev_new_from_fd") && lib->bind(lib->free, "libevdev_free") &&
                       lib->bind(lib->hasProperty, "libevdev_has_property") &&
                       lib->bind(lib->hasEventCode, "libevdev_has_event_code") &&
                       lib->bind(lib->getAbsInfo, "libevdev_get_abs_info") &&
                       lib->bind(lib->nextEvent, "libevdev_next_event") &&
                       lib->bind(lib->getNumSlots, "libevdev_get_num_slots") &&
                       lib->bind(lib->getSlotValue, "libevdev_get_slot_value");
    if (!bound) return nullptr;
    return std::unique_ptr<EvdevMultitouchSupport>(new EvdevMultitouchSupport(std::move(lib), std::move(inputFolder)));
}

// Each call of the returned loader opens the library again and builds a new instance.
MultitouchSupportLoader EvdevMultitouchSupport::loader(std::filesystem::path inputFolder) {
    return [inputFolder]() -> std::unique_ptr<MultitouchSupport> { return load(inputFolder); };
}

// Scans only while no touchpad is held, so a found list is reused and later devices are not seen,
// while an empty result rescans on every call. A directory error just yields no entries.
std::optional<std::vector<MultitouchSupport::Device>> EvdevMultitouchSupport::createList() {
    if (touchpads_.empty()) {
        std::vector<std::pair<int, std::filesystem::path>> nodes;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(inputFolder_, error)) {
            const std::string name = entry.path().filename().string();
            // stoi rejects a name with no leading digits, so such a node is skipped.
            if (name.rfind("event", 0) != 0) continue;
            try {
                nodes.emplace_back(std::stoi(name.substr(5)), entry.path());
            } catch (const std::exception&) {
            }
        }
        std::sort(nodes.begin(), nodes.end());
        for (const auto& [number, path] : nodes) {
            // Non-blocking, so draining ends with -EAGAIN instead of blocking the reader.
            const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                // The permission notice is logged at most once per instance.
                if ((errno == EACCES || errno == EPERM) && !reportedUnreadable_) {
                    reportedUnreadable_ = true;
                    Logger::shared().notice(
                        "Trackpad", "Input devices such as " + path.string() + " cannot be read (" +
                                        std::strerror(errno) +
                                        "), so touchpad gestures are off. Add the user to the \"input\" group "
                                        "(sudo adduser $USER input) and log in again to use them.");
                }
                continue;
            }
            // On every early `continue` below, the Touchpad is destroyed, closing `fd`. `library`
            // is set first because the destructor frees the device through it.
            auto touchpad = std::make_unique<Touchpad>();
            touchpad->library = library_.get();
            touchpad->fd = fd;
            if (library_->newFromFd(fd, &touchpad->device) < 0) {
                touchpad->device = nullptr;
                continue;
            }
            libevdev* device = touchpad->device;
            // A pointer device that is not direct excludes touch screens; the four slot codes are
            // needed by emitFrame.
            const bool isTouchpad = library_->hasProperty(device, INPUT_PROP_POINTER) &&
                                    !library_->hasProperty(device, INPUT_PROP_DIRECT) &&
                                    library_->hasEventCode(device, EV_ABS, ABS_MT_SLOT) &&
                                    library_->hasEventCode(device, EV_ABS, ABS_MT_TRACKING_ID) &&
                                    library_->hasEventCode(device, EV_ABS, ABS_MT_POSITION_X) &&
                                    library_->hasEventCode(device, EV_ABS, ABS_MT_POSITION_Y);
            if (!isTouchpad) continue;
            touchpad->x = *library_->getAbsInfo(device, ABS_MT_POSITION_X);
            touchpad->y = *library_->getAbsInfo(device, ABS_MT_POSITION_Y);
            // A negative slot count becomes 0, so such a device reports empty frames.
            touchpad->slots = std::max(library_->getNumSlots(device), 0);
            touchpad->contacts.reserve(static_cast<std::size_t>(touchpad->slots));
            struct stat info {};
            if (::fstat(fd, &info) == 0) touchpad->number = info.st_rdev;
            touchpad->stopFd = ::eventfd(0, EFD_CLOEXEC);
            // Without an eventfd the reader could not be stopped, so the device is dropped.
            if (touchpad->stopFd < 0) continue;
            touchpads_.push_back(std::move(touchpad));
        }
    }
    std::vector<Device> devices;
    for (const auto& touchpad : touchpads_) devices.push_back(touchpad.get());
    return devices;
}

// Linear search; a handle not in touchpads_ gives null, and each public method then does nothing
// or returns a failure.
EvdevMultitouchSupport::Touchpad* EvdevMultitouchSupport::touchpad(Device device) const {
    for (const auto& touchpad : touchpads_)
        if (touchpad.get() == device) return touchpad.get();
    return nullptr;
}

// Because the reader holds the same mutex while calling, the swap waits for a running callback to
// finish.
void EvdevMultitouchSupport::registerCallback(Device device, FrameCallback callback) {
    if (auto* pad = touchpad(device)) {
        std::lock_guard guard(pad->callbackMutex);
        pad->callback = std::move(callback);
    }
}

// Once this returns, the reader will not call the old callback again.
void EvdevMultitouchSupport::unregisterCallback(Device device) {
    if (auto* pad = touchpad(device)) {
        std::lock_guard guard(pad->callbackMutex);
        pad->callback = nullptr;
    }
}

// The mode is ignored. A failed thread creation returns the system error code, or -1 when that
// code is 0.
std::int32_t EvdevMultitouchSupport::start(Device device, std::int32_t) {
    auto* pad = touchpad(device);
    if (!pad) return -1;
    if (pad->reader.joinable()) return 0;
    pad->running = true;
    try {
        pad->reader = std::thread([pad] { pad->read(); });
    } catch (const std::system_error& error) {
        pad->running = false;
        return error.code().value() ? error.code().value() : -1;
    }
    return 0;
}

std::int32_t EvdevMultitouchSupport::stop(Device device) {
    auto* pad = touchpad(device);
    if (!pad) return -1;
    pad->stopReader();
    return 0;
}

bool EvdevMultitouchSupport::isRunning(Device device) {
    auto* pad = touchpad(device);
    return pad && pad->running;
}

std::optional<std::uint64_t> EvdevMultitouchSupport::deviceID(Device device) {
    auto* pad = touchpad(device);
    if (!pad || pad->number == 0) return std::nullopt;
    return static_cast<std::uint64_t>(pad->number);
}

// Axis units per millimetre become hundredths of a millimetre: a range of 1000 at resolution 10
// gives 100 mm, so 10000. A resolution of zero or less yields none.
std::optional<std::pair<std::int32_t, std::int32_t>> EvdevMultitouchSupport::surfaceDimensions(Device device) {
    auto* pad = touchpad(device);
    if (!pad || pad->x.resolution <= 0 || pad->y.resolution <= 0) return std::nullopt;
    // Axis units per millimetre → hundredths of a millimetre.
    auto size = [](const input_absinfo& axis) {
        return static_cast<std::int32_t>(
            std::lround((static_cast<double>(axis.maximum) - axis.minimum) * 100.0 / axis.resolution));
    };
    return std::make_pair(size(pad->x), size(pad->y));
}

}  // namespace tilio
