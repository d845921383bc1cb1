/*
 * Tests the four-finger pinch recogniser with frames built by hand(): contacts on the corners of a
 * square whose size, offset and identifiers each frame chooses. play() feeds frames 10 ms apart
 * from a start time and compares each returned event, or the lack of one, with the expected event.
 * Expectation works out the smoothed ratio and progress on its own, so expected values never come
 * from the recogniser's state. A contact set's first frame only sets the baseline scale, and later
 * frames report began, changed or committed as the smoothed ratio moves away from 1. Swipe
 * lockout, settling time, the scale floor and repeated identifiers are covered too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "App/TilioFourFingerPinchRecognizer.hpp"

using namespace tilio;
using Direction = TilioGlobalTrackpadGestureDirection;
using Event = TilioGlobalTrackpadGestureEvent;

namespace {

// Four fingers on the corners of a square around (cx, cy). At ratio 1 the
// median pairwise distance (the baseline scale B) is 0.3.
constexpr double baselineB = 0.3;
// Distance from the centre to each corner, 0.3/sqrt(2), about 0.2121. The square's side is then
// 0.3 and its diagonal about 0.4243, so the six pairwise distances sort as four 0.3s and two
// 0.4243s. The middle two are both 0.3, which gives the median 0.3.
const double cornerRadius = baselineB / std::sqrt(2.0);

// Places one contact per id at angles 45, 135, 225 and 315 degrees around (0.5+dx, 0.5+dy) at
// radius cornerRadius*ratio. Scaling the radius scales every pairwise distance, so hand(0.5) has
// scale 0.15. A fifth id lands at 405 degrees, the same spot as the first.
std::vector<TilioTrackpadSample> hand(double ratio, double dx = 0, double dy = 0,
                                      std::vector<std::int32_t> ids = {1, 2, 3, 4}) {
    std::vector<TilioTrackpadSample> samples;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const double angle = M_PI / 4 + static_cast<double>(i) * M_PI / 2;
        samples.push_back({ids[i], 0.5 + dx + cornerRadius * ratio * std::cos(angle),
                           0.5 + dy + cornerRadius * ratio * std::sin(angle)});
    }
    return samples;
}

// What the recogniser should report, worked out from the smoothing and
// progress formulas, independently of the recogniser's own state.
struct Expectation {
    double filtered = 1.0;  // smoothed scale ratio
    // Exponential smoothing from 1.0 with weight 0.88. A ratio of 0.9 gives 0.88*0.9+0.12*1.0 =
    // 0.912, and a second 0.9 gives 0.792+0.12*0.912 = 0.90144.
    double step(double ratio, double smoothing = 0.88) {
        filtered = smoothing * ratio + (1 - smoothing) * filtered;
        return filtered;
    }
    // Progress is 0 at ratio 1 and 1 at 0.8 or below. For example 0.912 gives (1-0.912)/0.2 =
    // 0.44.
    static double pinchProgress(double s) { return std::clamp((1 - s) / 0.2, 0.0, 1.0); }
    // The mirror of pinchProgress: ratio 1.2 or above gives 1.
    static double spreadProgress(double s) { return std::clamp((s - 1) / 0.2, 0.0, 1.0); }
};

// Readable form of an event or of its absence, used only in failure traces.
std::string describe(const std::optional<Event>& event) {
    if (!event) return "none";
    const char* direction = event->direction == Direction::pinchIn ? "pinchIn" : "spreadOut";
    switch (event->kind) {
        case Event::Kind::began: return std::string("began(") + direction + ")";
        case Event::Kind::changed:
            return std::string("changed(") + direction + ", " + std::to_string(event->progress) + ", " +
                   std::to_string(event->opennessDelta) + ")";
        case Event::Kind::committed: return std::string("committed(") + direction + ")";
        case Event::Kind::cancelled: return std::string("cancelled(") + direction + ")";
    }
    return "?";
}

void expectEvent(const std::optional<Event>& actual, const std::optional<Event>& expected, const std::string& where) {
    // The trace names the frame and both events, so a failed assertion shows what came out next to
    // what was wanted.
    SCOPED_TRACE(where + ": got " + describe(actual) + ", want " + describe(expected));
    ASSERT_EQ(actual.has_value(), expected.has_value());
    // When both are empty there is nothing more to compare.
    if (!expected) return;
    EXPECT_EQ(actual->kind, expected->kind);
    EXPECT_EQ(actual->direction, expected->direction);
    // Progress and openness are compared within 1e-9 because both come from floating-point
    // smoothing.
    EXPECT_NEAR(actual->progress, expected->progress, 1e-9);
    EXPECT_NEAR(actual->opennessDelta, expected->opennessDelta, 1e-9);
}

struct Frame {
    std::vector<TilioTrackpadSample> samples;
    std::optional<Event> expected;
};

// Frame i gets the timestamp start + 0.01*i. This 10 ms spacing is longer than the settling gap
// tested below, where a frame 5 ms after the first is ignored.
void play(TilioFourFingerPinchRecognizer& recognizer, const std::vector<Frame>& frames, double start = 10.0) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        auto event = recognizer.consume(frames[i].samples, start + 0.01 * static_cast<double>(i));
        expectEvent(event, frames[i].expected, "frame " + std::to_string(i));
    }
}

TilioFourFingerPinchRecognizer makeRecognizer() { return TilioFourFingerPinchRecognizer({}); }

}  // namespace

TEST(PinchRecognizer, MeasuresScaleAsTheMedianPairwiseDistance) {
    EXPECT_NEAR(TilioFourFingerPinchRecognizer::scale(hand(1.0)), baselineB, 1e-12);
    EXPECT_NEAR(TilioFourFingerPinchRecognizer::scale(hand(0.5)), baselineB * 0.5, 1e-12);
    // A single contact has no pairs, so its scale is 0.
    EXPECT_EQ(TilioFourFingerPinchRecognizer::scale(hand(1.0, 0, 0, {1})), 0.0);
    EXPECT_EQ(TilioFourFingerPinchRecognizer::median({}), 0.0);
    // An odd count gives the middle value. An even count averages the two middle ones: sorted
    // 1,2,3,4 gives (2+3)/2 = 2.5.
    EXPECT_EQ(TilioFourFingerPinchRecognizer::median({3, 1, 2}), 2.0);
    EXPECT_EQ(TilioFourFingerPinchRecognizer::median({4, 1, 3, 2}), 2.5);
}

TEST(PinchRecognizer, PinchInBeginsChangesAndCommitsWhenAFingerLifts) {
    Expectation e;
    const double s1 = e.step(0.9);
    const double s2 = e.step(0.9);
    const double s3 = e.step(0.7);
    // Checks the premise: the first smoothed step, 0.912, has progress 0.44, above 0.055, so the
    // gesture begins on that frame.
    ASSERT_GT(Expectation::pinchProgress(s1), 0.055);
    auto recognizer = makeRecognizer();
    // The began frame uses up the first smoothing step, so the changed frames carry s2 and s3, and
    // for a pinch in the openness equals the progress.
    play(recognizer, {
                         {hand(1.0), std::nullopt},  // baseline only
                         {hand(0.9), Event::began(Direction::pinchIn)},
                         {hand(0.9), Event::changed(Direction::pinchIn, Expectation::pinchProgress(s2),
                                                    Expectation::pinchProgress(s2))},
                         {hand(0.7), Event::changed(Direction::pinchIn, Expectation::pinchProgress(s3),
                                                    Expectation::pinchProgress(s3))},
                         {hand(0.7, 0, 0, {1, 2, 3}), Event::committed(Direction::pinchIn)},
                         {hand(0.7), std::nullopt},  // a new contact set: baseline again
                     });
    // After the commit and the new baseline, no direction stays active.
    EXPECT_EQ(recognizer.activeDirection(), std::nullopt);
}

TEST(PinchRecognizer, ProgressReachesOneAtTheTriggerRatio) {
    auto recognizer = makeRecognizer();
    play(recognizer, {{hand(1.0), std::nullopt}, {hand(0.9), Event::began(Direction::pinchIn)}});
    // Enough frames at 0.75 bring the smoothed ratio below 0.8.
    std::optional<Event> last;
    // After began the smoothed ratio is 0.912. The first 0.75 frame gives 0.66+0.12*0.912 =
    // 0.76944, already under 0.8, so progress clamps to 1 and stays there. The timestamps follow
    // on from 10.00 and 10.01.
    for (int i = 0; i < 6; ++i) last = recognizer.consume(hand(0.75), 10.02 + 0.01 * i);
    expectEvent(last, Event::changed(Direction::pinchIn, 1.0, 1.0), "closed hand");
}

TEST(PinchRecognizer, SpreadOutBeginsWithNegativeOpenness) {
    Expectation e;
    // began takes the first spread step, 1.088. The changed frame carries the second,
    // 0.968+0.12*1.088 = 1.09856, which is progress 0.4928 and openness -0.4928.
    e.step(1.1);
    const double s2 = e.step(1.1);
    auto recognizer = makeRecognizer();
    play(recognizer, {
                         {hand(1.0), std::nullopt},
                         {hand(1.1), Event::began(Direction::spreadOut)},
                         {hand(1.1), Event::changed(Direction::spreadOut, Expectation::spreadProgress(s2),
                                                    -Expectation::spreadProgress(s2))},
                     });
}

TEST(PinchRecognizer, ReversalBeginsTheOtherDirectionWithoutCommitting) {
    Expectation e;
    e.step(0.9);
    const double s = e.step(0.9);
    auto recognizer = makeRecognizer();
    play(recognizer, {
                         {hand(1.0), std::nullopt},
                         {hand(0.9), Event::began(Direction::pinchIn)},
                         {hand(0.9), Event::changed(Direction::pinchIn, Expectation::pinchProgress(s),
                                                    Expectation::pinchProgress(s))},
                         {hand(1.1), Event::began(Direction::spreadOut)},
                     });
    // A reversal emits began for the new direction with no commit for the old one, and leaves the
    // new direction active.
    EXPECT_EQ(recognizer.activeDirection(), Direction::spreadOut);
}

TEST(PinchRecognizer, SmallMovementsContinueAGestureButNeverStartOne) {
    // Ratio 0.995 gives progress 0.025: below the start threshold, above the dead zone.
    auto idle = makeRecognizer();
    // While idle the ratio hovers around 0.995, never reaching the progress needed to begin, and
    // returning to 1.0 ends with no event either.
    play(idle, {{hand(1.0), std::nullopt}, {hand(0.995), std::nullopt}, {hand(0.995), std::nullopt},
                {hand(1.0), std::nullopt}});

    auto active = makeRecognizer();
    Expectation e;
    // Began at 0.9 (0.912), then two 0.995 frames: 0.8756+0.12*0.912 = 0.98504, then
    // 0.8756+0.12*0.98504 = 0.99380, which is progress of about 0.031.
    e.step(0.9);
    e.step(0.995);
    const double s = e.step(0.995);
    play(active, {{hand(1.0), std::nullopt}, {hand(0.9), Event::began(Direction::pinchIn)}});
    // What the first small frame returns is not checked; only the second is asserted.
    active.consume(hand(0.995), 10.02);
    expectEvent(active.consume(hand(0.995), 10.03),
                Event::changed(Direction::pinchIn, Expectation::pinchProgress(s), Expectation::pinchProgress(s)),
                "continuing");
}

TEST(PinchRecognizer, SettlingFramesAndAnUnchangedHandYieldNothing) {
    auto recognizer = makeRecognizer();
    EXPECT_FALSE(recognizer.consume(hand(1.0), 10.0));
    EXPECT_FALSE(recognizer.consume(hand(0.7), 10.005));  // within 8 ms of the first frame
    // The ignored frame must not have entered the smoothing, or the filtered scale would have
    // moved toward 0.7 times the baseline.
    EXPECT_EQ(recognizer.filteredScale(), recognizer.baselineScale());
    EXPECT_FALSE(recognizer.consume(hand(1.0), 10.01));  // ratio exactly 1
    EXPECT_EQ(recognizer.activeDirection(), std::nullopt);
}

TEST(PinchRecognizer, SwipeLocksTheContactOutUntilItChanges) {
    auto recognizer = makeRecognizer();
    play(recognizer, {
                         {hand(1.0), std::nullopt},
                         {hand(1.0, 0.05, 0), std::nullopt},  // all four slide by 0.05 with B = 0.3
                         {hand(0.8, 0.05, 0), std::nullopt},  // a pinch afterwards is ignored
                         {hand(0.7, 0.05, 0), std::nullopt},
                         {hand(0.7, 0.05, 0, {1, 2, 3}), std::nullopt},  // lifting: nothing was active
                     });
    // Lifting a finger ended the locked contact, which clears the lockout.
    EXPECT_FALSE(recognizer.isSwipeLockedOut());
    // Starting at 20.0 keeps these timestamps later than those already fed; a fresh four-finger
    // set then begins a pinch as usual.
    play(recognizer, {{hand(1.0), std::nullopt}, {hand(0.9), Event::began(Direction::pinchIn)}}, 20.0);
}

TEST(PinchRecognizer, RotationAndTranslationDoNotStartAPinch) {
    auto rotated = [](double angle) {
        std::vector<TilioTrackpadSample> samples;
        for (int i = 0; i < 4; ++i) {
            const double a = M_PI / 4 + i * M_PI / 2 + angle;
            // The same square at ratio 0.9, turned by the given angle.
            samples.push_back({i + 1, 0.5 + cornerRadius * 0.9 * std::cos(a), 0.5 + cornerRadius * 0.9 * std::sin(a)});
        }
        return samples;
    };
    auto recognizer = makeRecognizer();
    // Shrinking while turning by 0.5 rad: tangential motion dominates the radial motion.
    play(recognizer, {{hand(1.0), std::nullopt}, {rotated(0.5), std::nullopt}});
}

TEST(PinchRecognizer, ActiveGestureKeepsReportingWhileTheHandDrifts) {
    Expectation e;
    e.step(0.9);
    // Began at 0.9 (0.912). The 0.8 frame gives 0.704+0.12*0.912 = 0.81344, which is progress
    // 0.9328.
    const double s = e.step(0.8);
    auto recognizer = makeRecognizer();
    // The drift (0.2) exceeds the limit max(0.02, 0.26 × 0.3): not stable, so
    // the active direction is reported with the current progress.
    play(recognizer, {
                         {hand(1.0), std::nullopt},
                         {hand(0.9), Event::began(Direction::pinchIn)},
                         {hand(0.8, 0.2, 0), Event::changed(Direction::pinchIn, Expectation::pinchProgress(s),
                                                            Expectation::pinchProgress(s))},
                     });
}

TEST(PinchRecognizer, ContactEndingWhileActiveCommitsTheActiveDirection) {
    struct Case {
        const char* name;
        std::vector<TilioTrackpadSample> ending;
    };
    const std::vector<Case> cases = {
        {"a finger lifts", hand(0.9, 0, 0, {1, 2, 3})},
        {"a fifth finger lands", hand(0.9, 0, 0, {1, 2, 3, 4, 5})},
        {"one identifier replaced", hand(0.9, 0, 0, {1, 2, 3, 9})},
        {"fingers close below the scale floor", hand(0.3)},  // scale 0.09 < 0.1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto recognizer = makeRecognizer();
        // Each ending frame follows began, so whatever ends the contact commits pinchIn.
        play(recognizer, {{hand(1.0), std::nullopt},
                          {hand(0.9), Event::began(Direction::pinchIn)},
                          {c.ending, Event::committed(Direction::pinchIn)}});
        EXPECT_EQ(recognizer.activeDirection(), std::nullopt);
    }
}

TEST(PinchRecognizer, ScaleFloorResetsAnIdleContactAndTheNextFrameIsANewBaseline) {
    auto recognizer = makeRecognizer();
    // hand(0.3) has scale 0.09, under the floor, so the idle contact is dropped without an event.
    play(recognizer, {{hand(1.0), std::nullopt}, {hand(0.3), std::nullopt}});
    EXPECT_TRUE(recognizer.trackedIDs().empty());
    // Starting at 11.0 follows the earlier frames. hand(0.5) becomes the new baseline, 0.3*0.5 =
    // 0.15.
    play(recognizer, {{hand(0.5), std::nullopt}}, 11.0);
    EXPECT_NEAR(recognizer.baselineScale(), 0.15, 1e-12);
}

TEST(PinchRecognizer, OtherFingerCountsWhileIdleYieldNothing) {
    auto recognizer = makeRecognizer();
    // Three fingers, five fingers and an empty frame each give no event while idle.
    play(recognizer, {{hand(1.0, 0, 0, {1, 2, 3}), std::nullopt},
                      {hand(0.8, 0, 0, {1, 2, 3}), std::nullopt},
                      {hand(1.0, 0, 0, {1, 2, 3, 4, 5}), std::nullopt},
                      {{}, std::nullopt}});
}

TEST(PinchRecognizer, RepeatedIdentifierInAFrameCountsOnce) {
    auto withRepeat = [](double ratio) {
        auto samples = hand(ratio);
        // Appends a copy of the second contact, so five samples carry only four distinct
        // identifiers.
        samples.push_back(samples[1]);
        return samples;
    };
    Expectation e;
    e.step(0.9);
    const double s = e.step(0.85);
    auto recognizer = makeRecognizer();
    play(recognizer, {{withRepeat(1.0), std::nullopt},
                      {withRepeat(0.9), Event::began(Direction::pinchIn)},
                      {withRepeat(0.85), Event::changed(Direction::pinchIn, Expectation::pinchProgress(s),
                                                        Expectation::pinchProgress(s))}});
    // The duplicate identifier is tracked once, leaving four.
    EXPECT_EQ(recognizer.trackedIDs().size(), 4u);
}
