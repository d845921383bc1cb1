// Per-frame cost of the pinch recogniser with four fingers, and per-event
// cost of the F4 capture rule with debug logging off.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "App/TilioActivationController.hpp"
#include "App/TilioFourFingerPinchRecognizer.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Platform/UserDefaults.hpp"

using namespace tilio;

namespace {

// Four fingers with ids 1 to 4, at 45°, 135°, 225° and 315° on a circle of radius 0.2 × ratio
// around (0.5 + dx, 0.5). At ratio 1 and dx 0, the first finger sits at about (0.641, 0.641).
std::vector<TilioTrackpadSample> hand(double ratio, double dx) {
    std::vector<TilioTrackpadSample> samples;
    for (int i = 0; i < 4; ++i) {
        const double angle = M_PI / 4 + i * M_PI / 2;
        samples.push_back({i + 1, 0.5 + dx + 0.2 * ratio * std::cos(angle), 0.5 + 0.2 * ratio * std::sin(angle)});
    }
    return samples;
}

// A pinch that closes and opens again, 120 frames a second.
void BM_RecognizerFrameWithFourFingers(benchmark::State& state) {
    std::vector<std::vector<TilioTrackpadSample>> frames;
    // The ratio is 1 at frame 0, falls to 0.7 at frame 120 and rises back toward 1 by frame 239;
    // dx jitters between 0 and 0.006 with i % 7.
    for (int i = 0; i < 240; ++i) frames.push_back(hand(1.0 - 0.3 * std::sin(i * M_PI / 240), 0.001 * (i % 7)));
    TilioFourFingerPinchRecognizer recognizer({});
    double t = 0;
    std::size_t i = 0;
    int events = 0;
    for (auto _ : state) {
        auto event = recognizer.consume(frames[i], t);
        events += event.has_value();
        benchmark::DoNotOptimize(event);
        // Time keeps rising while the frame index wraps after 240 frames, so the pinch repeats
        // with timestamps that increase.
        t += 1.0 / 120;
        if (++i == frames.size()) i = 0;
    }
    // Events found, averaged over iterations, which gives events per frame.
    state.counters["eventsPerFrame"] = benchmark::Counter(events, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RecognizerFrameWithFourFingers);

// The center, defaults and scheduler are declared before the controller, so they exist when the
// controller is built. The lambda installs them as the defaults and passes the scheduler in.
struct CaptureSetup {
    NotificationCenter center;
    UserDefaults defaults;
    ManualScheduler scheduler;
    TilioActivationController controller;

    CaptureSetup()
        : controller({}, [this] {
              NotificationCenter::setDefaultCenter(&center);
              UserDefaults::setStandard(&defaults);
              TilioActivationController::Platform platform;
              platform.scheduler = &scheduler;
              return platform;
          }()) {}
    // The defaults are set back to null, because the objects they point to are destroyed with this
    // setup.
    ~CaptureSetup() {
        UserDefaults::setStandard(nullptr);
        NotificationCenter::setDefaultCenter(nullptr);
    }
};

void BM_CaptureRulePerKeyEvent(benchmark::State& state) {
    CaptureSetup setup;
    KeyEventTap::Event event;
    switch (state.range(0)) {
        case 0:  // an ordinary key down, the common case
            event.type = KeyEventTap::Event::keyDown;
            event.keyCode = 0;
            break;
        case 1:  // a media key
            event.type = KeyEventTap::Event::systemDefined;
            event.subtype = 8;
            // Packs 16 and 10 into data1: (16 << 16) | (10 << 8) is 0x100A00.
            event.data1 = (16 << 16) | (10 << 8);
            break;
        default:  // the launcher key's release
            event.type = KeyEventTap::Event::systemDefined;
            event.subtype = 8;
            // Here the packed value is (13 << 16) | (11 << 8), which is 0x0D0B00.
            event.data1 = (13 << 16) | (11 << 8);
            break;
    }
    // The same event every iteration, so only the rule's cost per call is timed.
    for (auto _ : state) benchmark::DoNotOptimize(setup.controller.handleF4EventTap(event));
}
BENCHMARK(BM_CaptureRulePerKeyEvent)->ArgName("event")->Arg(0)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
