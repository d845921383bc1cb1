/*
 * A scripted multitouch library. FakeMultitouchState describes which devices exist and how they
 * behave, and keeps calls, loads and frame counts across every FakeMultitouchSupport made from it.
 * A support hands out pointers to its Slots as device handles: one per listed device, plus a
 * default slot with index 1000. start() either just marks a slot running or spawns a reader thread
 * that delivers frames; stop() and the destructor join that thread. Frames are counted in
 * framesAfterRelease once the destructor has marked the support released.
 */
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Input/MultitouchSupport.hpp"

namespace tilio::testing {

class FakeMultitouchSupport;

// A scripted multitouch source. Its state outlives each loaded support object
// so tests can look at what the monitor did after stop().
struct FakeMultitouchState {
    // An unset optional makes the matching query return nullopt.
    struct Device {
        std::optional<std::int32_t> family;
        std::optional<std::pair<std::int32_t, std::int32_t>> surface;
        std::optional<bool> builtIn;
        std::optional<std::uint64_t> id;
        // A non-zero status is returned by start() without marking the device running.
        std::int32_t startStatus = 0;
        bool streamsOnItsOwnThread = false;  // delivers frames from a reader thread while started
        bool readerEndsByItself = false;     // the reader stops delivering and reports not running
    };

    std::vector<Device> devices;
    // When false, createList() returns nullopt.
    bool hasList = true;
    // When unset, createDefault() returns a null handle.
    std::optional<Device> defaultDevice;
    // When false, the loader returns no support.
    bool available = true;

    // Guards calls and the counters that constructors, destructors and reader threads update.
    std::mutex mutex;
    std::vector<std::string> calls;
    int loads = 0;
    // Supports constructed and not yet destroyed.
    int liveSupports = 0;
    int framesAfterRelease = 0;
    int readersStillRunningAtRelease = 0;
    std::atomic<int> framesDelivered{0};
    FakeMultitouchSupport* current = nullptr;  // the loaded support, main thread only

    void record(std::string call) {
        std::lock_guard guard(mutex);
        calls.push_back(std::move(call));
    }
    std::vector<std::string> callLog() {
        std::lock_guard guard(mutex);
        return calls;
    }
};

class FakeMultitouchSupport final : public MultitouchSupport {
public:
    // Counts the load and becomes current. Slot indexes follow the device list, and 1000 marks the
    // default slot.
    explicit FakeMultitouchSupport(std::shared_ptr<FakeMultitouchState> state) : state_(std::move(state)) {
        std::lock_guard guard(state_->mutex);
        ++state_->liveSupports;
        ++state_->loads;
        state_->current = this;
        for (std::size_t i = 0; i < state_->devices.size(); ++i) slots_.push_back(std::make_unique<Slot>(i));
        defaultSlot_ = std::make_unique<Slot>(1000);
    }

    ~FakeMultitouchSupport() override {
        // Readers still joinable are counted first. The released flag is set before joining, so a
        // frame delivered while a reader winds down shows in framesAfterRelease.
        int running = 0;
        for (auto* slot : allSlots())
            if (slot->reader.joinable()) ++running;
        {
            std::lock_guard guard(state_->mutex);
            state_->readersStillRunningAtRelease += running;
            --state_->liveSupports;
            if (state_->current == this) state_->current = nullptr;
            state_->calls.push_back("unload");
        }
        released_->store(true);
        for (auto* slot : allSlots()) joinReader(*slot);
    }

    static MultitouchSupportLoader loader(std::shared_ptr<FakeMultitouchState> state) {
        // Each call loads a new support, or returns none while the state says unavailable.
        return [state]() -> std::unique_ptr<MultitouchSupport> {
            if (!state->available) return nullptr;
            return std::make_unique<FakeMultitouchSupport>(state);
        };
    }

    // Delivers one frame to a device's callback on the calling thread.
    void sendFrame(std::size_t index, const std::vector<MultitouchContact>& contacts) {
        deliver(*slots_.at(index), contacts);
    }
    // The handle of the device at this index, the same one createList() hands out.
    Device device(std::size_t index) const { return slots_.at(index).get(); }

    std::optional<std::vector<Device>> createList() override {
        state_->record("createList");
        if (!state_->hasList) return std::nullopt;
        std::vector<Device> list;
        for (auto& slot : slots_) list.push_back(slot.get());
        return list;
    }
    Device createDefault() override {
        state_->record("createDefault");
        return state_->defaultDevice ? defaultSlot_.get() : nullptr;
    }
    void release(Device device) override { state_->record("release " + name(device)); }
    void registerCallback(Device device, FrameCallback callback) override {
        auto& s = slot(device);
        std::lock_guard guard(s.mutex);
        s.callback = std::move(callback);
    }
    void unregisterCallback(Device device) override {
        auto& s = slot(device);
        std::lock_guard guard(s.mutex);
        s.callback = nullptr;
        state_->record("unregister " + name(device));
    }
    // A set startStatus is returned before the slot is marked running, so no reader starts.
    std::int32_t start(Device device, std::int32_t mode) override {
        auto& s = slot(device);
        const auto& described = info(s);
        state_->record("start " + name(device));
        if (described.startStatus != 0) return described.startStatus;
        s.running = true;
        // A reader is spawned for a streaming device and for one whose reader ends by itself.
        if (described.streamsOnItsOwnThread || described.readerEndsByItself) {
            s.reader = std::thread([this, &s, ends = described.readerEndsByItself] {
                const std::vector<MultitouchContact> frame = {{1, 4, 0.4f, 0.4f}};
                // A streaming reader delivers in a tight loop until asked to stop; one that ends
                // by itself delivers a single frame.
                while (!s.stopRequested.load()) {
                    deliver(s, frame);
                    if (ends) break;
                }
                // It then reports not running but stays joinable, parked on the condition until
                // stop() or the destructor requests a stop.
                if (ends) s.running = false;
                std::unique_lock lock(s.mutex);
                s.wake.wait(lock, [&] { return s.stopRequested.load(); });
            });
        }
        return 0;
    }
    std::int32_t stop(Device device) override {
        auto& s = slot(device);
        state_->record("stop " + name(device));
        // The reader is joined before running is cleared, so no reader frame is in flight once
        // stop() returns.
        joinReader(s);
        s.running = false;
        return 0;
    }
    bool isRunning(Device device) override { return slot(device).running.load(); }
    std::optional<std::uint64_t> deviceID(Device device) override { return info(slot(device)).id; }
    std::optional<std::int32_t> familyID(Device device) override { return info(slot(device)).family; }
    std::optional<std::pair<std::int32_t, std::int32_t>> surfaceDimensions(Device device) override {
        return info(slot(device)).surface;
    }
    std::optional<bool> isBuiltIn(Device device) override { return info(slot(device)).builtIn; }

private:
    struct Slot {
        explicit Slot(std::size_t index) : index(index) {}
        std::size_t index;
        std::mutex mutex;
        std::condition_variable wake;
        FrameCallback callback;
        std::thread reader;
        std::atomic<bool> running{false};
        std::atomic<bool> stopRequested{false};
    };

    std::vector<Slot*> allSlots() {
        std::vector<Slot*> all;
        for (auto& s : slots_) all.push_back(s.get());
        all.push_back(defaultSlot_.get());
        return all;
    }
    // Handles are Slot pointers, and casting back assumes the handle came from this support.
    Slot& slot(Device device) { return *static_cast<Slot*>(const_cast<void*>(device)); }
    const FakeMultitouchState::Device& info(const Slot& s) const {
        // The default slot reads defaultDevice, so it is valid only while that is set.
        return s.index == 1000 ? *state_->defaultDevice : state_->devices.at(s.index);
    }
    std::string name(Device device) {
        auto index = slot(device).index;
        return index == 1000 ? std::string("default") : "#" + std::to_string(index);
    }
    // stopRequested is set under the slot mutex before notifying, so a reader waiting on the
    // condition cannot miss the wake.
    void joinReader(Slot& s) {
        if (!s.reader.joinable()) return;
        {
            std::lock_guard guard(s.mutex);
            s.stopRequested = true;
        }
        s.wake.notify_all();
        s.reader.join();
    }
    // Holding the slot mutex across the callback makes registerCallback and unregisterCallback
    // wait for a frame in progress.
    void deliver(Slot& s, const std::vector<MultitouchContact>& contacts) {
        std::lock_guard guard(s.mutex);
        if (released_->load()) {
            std::lock_guard stateGuard(state_->mutex);
            ++state_->framesAfterRelease;
        }
        // framesDelivered counts only frames that reached a callback.
        if (!s.callback) return;
        s.callback(&s, contacts.data(), static_cast<int>(contacts.size()));
        ++state_->framesDelivered;
    }

    std::shared_ptr<FakeMultitouchState> state_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::unique_ptr<Slot> defaultSlot_;
    // Set once, in the destructor, before the readers are joined.
    std::shared_ptr<std::atomic<bool>> released_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace tilio::testing
