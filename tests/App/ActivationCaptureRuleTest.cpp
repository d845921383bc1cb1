/*
 * Tests the rule that decides which tapped events are swallowed and start activation.
 * ActivationFixture fakes the hot-key registry, the tap, the settings, the log and the scheduler.
 * Each case starts a fresh fixture. A refusal entry for (118, 0) set before start() leaves the
 * controller without that hot key, which the first test asserts. deliver returns whether the event
 * passes on, so a swallowed event gives false. shows counts the activations once queued work has
 * run.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ActivationFixture.hpp"

using namespace tilio;
using namespace tilio::testing;
using TapEvent = KeyEventTap::Event;

namespace {

constexpr std::int64_t specialKey(std::int64_t keyType, std::int64_t keyState) {
    // The key type is shifted left by 16 and the state by 8. For example, type 13 with state 10
    // gives 13·65536 + 10·256 = 854528, the data1 the log lines below expect.
    return (keyType << 16) | (keyState << 8);
}

TapEvent keyDown(std::int64_t keyCode) {
    TapEvent event;
    event.type = TapEvent::keyDown;
    event.keyCode = keyCode;
    return event;
}

TapEvent systemDefined(std::int16_t subtype, std::int64_t data1, bool readable = true) {
    TapEvent event;
    event.type = TapEvent::systemDefined;
    event.subtype = subtype;
    event.data1 = data1;
    event.data2 = -1;
    event.isReadable = readable;
    return event;
}

TapEvent ofType(std::uint32_t type) {
    TapEvent event;
    event.type = type;
    return event;
}

}  // namespace

TEST(ActivationCaptureRule, DecidesWhichTappedEventsAreSwallowedAndActivate) {
    struct Row {
        const char* name;
        TapEvent event;
        bool hotKeyRegistered;
        bool swallowed;
    };
    // Per the rows: 118 is swallowed only when its hot key was refused, and 177 is always
    // swallowed. A subtype-8 system event is swallowed only when it is readable, its key type is
    // 13 or 129, and its state is 10. Setting bit 40 of data1 leaves that outcome unchanged.
    const std::vector<Row> rows = {
        {"plain F4 while the hot key holds it", keyDown(118), true, false},
        {"plain F4 when the hot key was refused", keyDown(118), false, true},
        {"key code 177", keyDown(177), true, true},
        {"key code 177 without hot key", keyDown(177), false, true},
        {"another key", keyDown(50), false, false},
        {"unreadable system event", systemDefined(8, specialKey(13, 10), false), false, false},
        {"subtype 7", systemDefined(7, specialKey(13, 10)), false, false},
        {"launcher key type 13 down", systemDefined(8, specialKey(13, 10)), true, true},
        {"launcher key type 129 down", systemDefined(8, specialKey(129, 10)), true, true},
        {"launcher key type 13 up", systemDefined(8, specialKey(13, 11)), true, false},
        {"key type 16 down", systemDefined(8, specialKey(16, 10)), true, false},
        {"bits above 32 in data1 are ignored", systemDefined(8, (std::int64_t{1} << 40) | specialKey(13, 10)), true,
         true},
        {"key up", ofType(11), false, false},
        {"flags changed", ofType(12), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ActivationFixture f;
        if (!row.hotKeyRegistered) f.hotKeys.refusals[{118, 0}] = 10;
        f.start();
        ASSERT_EQ(f.controller->isF4HotKeyInstalled(), row.hotKeyRegistered);
        auto passed = f.tap.deliver(row.event);
        ASSERT_TRUE(passed.has_value());
        EXPECT_EQ(!*passed, row.swallowed);
        // Activation is queued on the scheduler, so shows is read only after the queue drains.
        f.scheduler.runUntilIdle();
        EXPECT_EQ(f.shows, row.swallowed ? 1 : 0);
    }
}

TEST(ActivationCaptureRule, HotKeyAndTapTakePlainF4InTurn) {
    ActivationFixture f;
    f.start();
    EXPECT_EQ(f.tap.masks, std::vector<std::uint64_t>{17408});
    // With the hot key held, the tap passes 118 on, and the hot-key press alone gives the single
    // activation.
    EXPECT_EQ(f.tap.deliver(keyDown(118)), std::optional<bool>(true));
    EXPECT_TRUE(f.pressF4());
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.shows, 1);
}

TEST(ActivationCaptureRule, DisabledKeyPassesEverythingThroughATapStillInstalled) {
    ActivationFixture f;
    f.start();
    // The setting is read at each event, before the controller hears of the change.
    f.environment.defaults.set(TilioActivationController::f4HotKeyEnabledKey, false);
    // Even 177, which every row above swallows, now passes with no activation. Afterwards neither
    // the tap nor the hot key is installed, and the registry no longer holds (118, 0).
    EXPECT_EQ(f.tap.deliver(keyDown(177)), std::optional<bool>(true));
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.shows, 0);
    EXPECT_FALSE(f.controller->isF4EventTapInstalled());
    EXPECT_FALSE(f.controller->isF4HotKeyInstalled());
    EXPECT_EQ(f.hotKeys.find(118, 0), nullptr);
}

TEST(ActivationCaptureRule, DiagnosticsAreWrittenOnlyWhileDebugLoggingIsOn) {
    ActivationFixture f;
    f.start();
    // While debug logging is off, neither a matching system event nor another key writes any
    // matcher line.
    f.tap.deliver(systemDefined(8, specialKey(13, 10)));
    f.tap.deliver(keyDown(50));
    EXPECT_EQ(f.log.count("F4 event matcher"), 0);
    EXPECT_EQ(f.log.count("Captured F4"), 0);

    f.environment.defaults.set(TilioActivationController::debugLoggingEnabledKey, true);
    // Once logging is on, one captured system event writes three lines: entering the matcher, the
    // decoded key type and state, and the capture.
    f.tap.deliver(systemDefined(8, specialKey(13, 10)));
    EXPECT_EQ(f.log.count("Entered F4 event matcher: type=systemDefined, subtype=8, data1=854528, data2=-1"), 1);
    EXPECT_EQ(f.log.count("Observed F4 special-key system event: subtype=8, data1=854528, keyType=13, keyState=10"), 1);
    EXPECT_EQ(f.log.count("Captured F4 activation event: type=14"), 1);
    f.tap.deliver(keyDown(118));
    EXPECT_EQ(f.log.count("Entered F4 event matcher: type=keyDown, keyCode=118, carbonHotkeyInstalled=true"), 1);
    EXPECT_EQ(f.log.count("Observed keyDown F4: carbonHotkeyInstalled=true"), 1);
    f.tap.deliver(ofType(12));
    EXPECT_EQ(f.log.count("Entered F4 event matcher: type=12, unsupported event type"), 1);
}

TEST(ActivationCaptureRule, TapDisabledBySystemIsReenabled) {
    ActivationFixture f;
    f.start();
    auto tapID = f.tap.taps.begin()->first;
    // The tap is marked disabled. The timeout event must pass on, turn the tap back on and log
    // that it did.
    f.tap.enabled[tapID] = false;
    EXPECT_EQ(f.tap.deliver(ofType(TapEvent::tapDisabledByTimeout)), std::optional<bool>(true));
    EXPECT_TRUE(f.tap.enabled[tapID]);
    EXPECT_EQ(f.log.count("F4 event tap disabled by system: type=4294967294; re-enabling"), 1);
}
