/*
 * Tests the global trackpad gesture monitor against a fake MultitouchSupport whose shared state
 * records each call as a text line. The tests cover which devices it starts, the fallback to the
 * default device, failures, repeated start and stop, turning frames into gesture events, and
 * joining reader threads on stop. Each test configures the fake state first, then calls `make()`
 * and `start()`. Frames reach `delivered` only after the manual scheduler runs its queue, and time
 * between frames comes from its manual clock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "App/TilioGlobalTrackpadGestureMonitor.hpp"
#include "FakeMultitouchSupport.hpp"
#include "GestureEventPrinter.hpp"
#include "LogCapture.hpp"
#include "Platform/Logger.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"

using namespace tilio;
using namespace tilio::testing;
using Event = TilioGlobalTrackpadGestureEvent;
using Direction = TilioGlobalTrackpadGestureDirection;

namespace {

// `log` is declared first, so it is built before the monitor and destroyed after it, which
// captures log lines written during the monitor's teardown.
struct MonitorFixture {
    LogCapture log;
    ManualScheduler scheduler;
    // Shared with the loader, so the test can still change and inspect the fake after handing it
    // to the monitor.
    std::shared_ptr<FakeMultitouchState> state = std::make_shared<FakeMultitouchState>();
    std::vector<Event> delivered;
    std::unique_ptr<TilioGlobalTrackpadGestureMonitor> monitor;

    // Builds the monitor with a callback that appends each event to `delivered`; devices must be
    // set up on `state` before `start()` reads them.
    void make(bool enabled = true) {
        TilioGlobalTrackpadGestureMonitor::Configuration configuration;
        configuration.isEnabled = enabled;
        monitor = std::make_unique<TilioGlobalTrackpadGestureMonitor>(
            configuration, [this](const Event& event) { delivered.push_back(event); },
            FakeMultitouchSupport::loader(state), scheduler);
    }
    // Keeps the call-log entries that begin with "start " and strips that six-character prefix, so
    // "start #3" becomes "#3".
    std::vector<std::string> started() {
        std::vector<std::string> result;
        for (const auto& call : state->callLog())
            if (call.rfind("start ", 0) == 0) result.push_back(call.substr(6));
        return result;
    }
};

// Four fingers on a square of half-diagonal r around the pad's centre.
std::vector<MultitouchContact> fingers(double ratio) {
    std::vector<MultitouchContact> contacts;
    const double r = 0.2 * ratio;
    for (int i = 0; i < 4; ++i) {
        const double angle = M_PI / 4 + i * M_PI / 2;
        contacts.push_back({i + 1, 4, static_cast<float>(0.5 + r * std::cos(angle)),
                            static_cast<float>(0.5 + r * std::sin(angle))});
    }
    return contacts;
}

}  // namespace

// Known families decide at once. An unknown or absent family is judged by its surface: it must be
// wider than tall, not too low and not too narrow. With nothing known, the built-in flag decides,
// and a missing built-in query counts as accepted.
TEST(TrackpadMonitor, StartsOnlyDevicesThatPassTheTrackpadFilter) {
    using Surface = std::pair<std::int32_t, std::int32_t>;
    struct Row {
        const char* name;
        FakeMultitouchState::Device device;
        bool started;
    };
    const std::vector<Row> rows = {
        {"family 112 (rejected at once)", {112, Surface{16000, 11000}, true, 1}, false},
        {"family 128 (accepted at once)", {128, Surface{10, 10}, false, 2}, true},
        {"family 98 (first of the known range)", {98, std::nullopt, false, 3}, true},
        {"family 113 (rejected)", {113, std::nullopt, true, 4}, false},
        {"unknown family, 16000 x 11000", {55, Surface{16000, 11000}, false, 5}, true},
        {"unknown family, 900 x 1000 (taller than wide)", {55, Surface{900, 1000}, true, 6}, false},
        {"unknown family, 1200 x 90 (too low)", {55, Surface{1200, 90}, true, 7}, false},
        {"no family, 60 x 40", {std::nullopt, Surface{60, 40}, false, 8}, true},
        {"no family, 50 x 40 (too narrow)", {std::nullopt, Surface{50, 40}, true, 9}, false},
        {"nothing known, not built in", {std::nullopt, std::nullopt, false, 10}, false},
        {"nothing known, built-in query missing", {std::nullopt, std::nullopt, std::nullopt, 11}, true},
        {"nothing known, built in", {std::nullopt, std::nullopt, true, 12}, true},
    };
    MonitorFixture f;
    std::vector<std::string> expected;
    // The fake names each device by its position in the list, so expected entries use the row
    // index rather than the device id.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        f.state->devices.push_back(rows[i].device);
        if (rows[i].started) expected.push_back("#" + std::to_string(i));
    }
    f.make();
    f.monitor->start();
    EXPECT_TRUE(f.monitor->isListening());
    EXPECT_EQ(f.started(), expected);
    // Six rows pass the filter here, so the line must read "devices=6" exactly once.
    EXPECT_EQ(f.log.count("Started global trackpad gesture monitor: devices=" + std::to_string(expected.size())), 1);
}

// With no device list at all, or with an empty one, the monitor uses the default device. On stop
// it must release that device before the framework is unloaded, checked by their order in the call
// log.
TEST(TrackpadMonitor, FallsBackToTheDefaultDeviceAndReleasesItOnStop) {
    for (bool hasList : {false, true}) {
        SCOPED_TRACE(hasList ? "empty list" : "no list");
        MonitorFixture f;
        f.state->hasList = hasList;
        f.state->defaultDevice = FakeMultitouchState::Device{};
        f.make();
        f.monitor->start();
        EXPECT_EQ(f.started(), std::vector<std::string>{"default"});
        f.monitor->stop();
        auto calls = f.state->callLog();
        auto released = std::find(calls.begin(), calls.end(), "release default");
        ASSERT_NE(released, calls.end());
        EXPECT_LT(released - calls.begin(), std::find(calls.begin(), calls.end(), "unload") - calls.begin());
        EXPECT_EQ(f.log.count("Stopped global trackpad gesture monitor"), 1);
    }
}

// Three independent failures each leave the monitor not listening and write one log line: a
// missing framework, no devices at all, and devices whose start returns a non-zero status.
TEST(TrackpadMonitor, FailuresLeaveTheMonitorIdleWithOneLinePerCause) {
    {
        MonitorFixture f;
        f.state->available = false;
        f.make();
        f.monitor->start();
        EXPECT_FALSE(f.monitor->isListening());
        EXPECT_EQ(f.log.count("MultitouchSupport is unavailable"), 1);
    }
    {
        MonitorFixture f;
        f.make();
        f.monitor->start();
        EXPECT_FALSE(f.monitor->isListening());
        EXPECT_EQ(f.log.count("No usable trackpad devices found for global gesture"), 1);
        // A live support count of zero shows the loaded framework was let go after the failure.
        EXPECT_EQ(f.state->liveSupports, 0);
    }
    {
        MonitorFixture f;
        // The fifth field is the status the fake's start call returns; both devices fail, so
        // nothing is logged as started.
        f.state->devices = {{128, std::nullopt, std::nullopt, 7, -3}, {129, std::nullopt, std::nullopt, 8, -4}};
        f.make();
        f.monitor->start();
        EXPECT_FALSE(f.monitor->isListening());
        EXPECT_EQ(f.log.count("Failed to start multitouch device: id=7, status=-3"), 1);
        EXPECT_EQ(f.log.count("Failed to start multitouch device: id=8, status=-4"), 1);
        EXPECT_EQ(f.log.count("Started global"), 0);
        EXPECT_EQ(f.state->liveSupports, 0);
    }
}

// While disabled, `start` loads nothing. Once enabled, a second `start` is ignored (one load, one
// started device), and a second `stop` writes no second log line.
TEST(TrackpadMonitor, DisabledOrAlreadyListeningStartsNothing) {
    MonitorFixture f;
    f.state->devices = {{128, std::nullopt, std::nullopt, 1}};
    f.make(false);
    f.monitor->start();
    EXPECT_EQ(f.state->loads, 0);
    auto configuration = f.monitor->configuration();
    configuration.isEnabled = true;
    f.monitor->setConfiguration(configuration);
    f.monitor->start();
    f.monitor->start();
    EXPECT_EQ(f.state->loads, 1);
    EXPECT_EQ(f.started().size(), 1u);
    f.monitor->stop();
    f.monitor->stop();
    EXPECT_EQ(f.log.count("Stopped global"), 1);
}

// The fake sends frames from its own device 0; events must wait for the main queue, which here is
// the manual scheduler.
TEST(TrackpadMonitor, FramesBecomeGestureEventsOnTheMainQueue) {
    MonitorFixture f;
    f.state->devices = {{128, std::nullopt, std::nullopt, 1}};
    f.make();
    f.monitor->start();
    auto* support = f.state->current;
    ASSERT_NE(support, nullptr);

    // Contacts in states other than 3 and 4 are not fingers on the surface.
    auto withResting = [](std::vector<MultitouchContact> contacts) {
        contacts.push_back({7, 1, 0.1f, 0.1f});
        contacts.push_back({8, 7, 0.9f, 0.9f});
        contacts[0].state = 3;
        return contacts;
    };
    support->sendFrame(0, withResting(fingers(1.0)));
    // A 10 ms gap lets the spread shrinking from ratio 1.0 to 0.9 register as the start of a pinch
    // in.
    f.scheduler.manualClock().advance(0.01);
    support->sendFrame(0, withResting(fingers(0.9)));
    EXPECT_TRUE(f.delivered.empty()) << "delivered only on the main queue";
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.delivered, std::vector<Event>{Event::began(Direction::pinchIn)});

    // An empty frame ends the gesture, committing the direction that had begun.
    support->sendFrame(0, {});  // all fingers lifted
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.delivered.back(), Event::committed(Direction::pinchIn));
}

// Frames fed directly under an address no started device has are still tracked under that address.
// After `stop`, no frame yields an event, so only the first event remains.
TEST(TrackpadMonitor, FrameFromAnUnknownDeviceIsRecognisedUnderItsAddressAndNothingAfterStop) {
    MonitorFixture f;
    f.state->devices = {{128, std::nullopt, std::nullopt, 1}};
    f.make();
    f.monitor->start();
    int stranger = 0;
    auto contacts = fingers(1.0);
    f.monitor->consumeFrame(&stranger, contacts.data(), 4);
    f.scheduler.manualClock().advance(0.01);
    contacts = fingers(0.9);
    f.monitor->consumeFrame(&stranger, contacts.data(), 4);
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.delivered, std::vector<Event>{Event::began(Direction::pinchIn)});

    f.monitor->stop();
    f.monitor->consumeFrame(&stranger, contacts.data(), 4);
    contacts = fingers(1.0);
    f.monitor->consumeFrame(&stranger, contacts.data(), 4);
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.delivered.size(), 1u);
}

// Stopping used to skip devices whose reader had ended on its own, and let
// the source go while a frame could still be on its way.
TEST(TrackpadMonitor, StopJoinsEveryReaderBeforeTheSourceIsReleased) {
    MonitorFixture f;
    f.state->devices = {{128, std::nullopt, std::nullopt, 1, 0, true, false},
                        {129, std::nullopt, std::nullopt, 2, 0, false, true}};
    f.make();
    f.monitor->start();
    // Waits up to ten seconds for the fake readers to deliver fifty frames, so the stop happens
    // while frames are still flowing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (f.state->framesDelivered.load() < 50 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_GE(f.state->framesDelivered.load(), 50);

    f.monitor.reset();  // destruction stops the monitor
    EXPECT_EQ(f.state->liveSupports, 0);
    // No reader may still run, and no frame may arrive, once the fake support has been released.
    EXPECT_EQ(f.state->readersStillRunningAtRelease, 0);
    EXPECT_EQ(f.state->framesAfterRelease, 0);
    auto calls = f.state->callLog();
    // The device at position 1 must get its stop call as well.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "stop #1"), calls.end()) << "a finished reader is joined too";
}
