/*
 * Drives TilioPanelController through a fixture that wires a manual scheduler, a notification
 * center, defaults and the doubles. The tests cover showing, hiding, parking, releasing, reactions
 * to settings and notifications, and interactive pinches. Many are state tables: each step acts on
 * the fixture, and its result must equal a one-line summary of visibility, presented alpha and
 * foreground scale, panels built, live monitors, focus requests and cache clears. Time moves only
 * when a step advances the scheduler, so animation values at a given moment are exact. The fixture
 * installs its scheduler and center as process-wide defaults and removes them only after
 * destroying the controller.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "App/TilioPanelController.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Platform/UserDefaults.hpp"
#include "PanelControllerDoubles.hpp"

using namespace tilio;
using namespace tilio::testing;
using Direction = TilioGlobalTrackpadGestureDirection;

namespace {

struct PanelFixture {
    ManualScheduler scheduler{100.0};
    NotificationCenter center;
    UserDefaults defaults;
    // Built from the scheduler's clock, so it must be declared after scheduler; members are
    // initialised in declaration order.
    FakePanelEnvironment environment{scheduler.clock()};
    // Non-owning: the controller owns the store, so this pointer is valid only while controller
    // lives.
    FakePanelStore* store = nullptr;
    std::vector<std::optional<SettingsPane>> settingsOpened;
    std::unique_ptr<TilioPanelController> controller;

    PanelFixture() {
        // Registered before the controller exists and cleared in the destructor only after it is
        // gone, so the controller never sees these defaults unset.
        Scheduler::setMain(&scheduler);
        NotificationCenter::setDefaultCenter(&center);
        auto fakeStore = std::make_unique<FakePanelStore>();
        // The raw pointer is taken before ownership moves into the controller.
        store = fakeStore.get();
        controller = std::make_unique<TilioPanelController>(
            TilioPanelController::Services{scheduler, center, defaults, environment}, std::move(fakeStore),
            [this](std::optional<SettingsPane> pane) { settingsOpened.push_back(pane); });
    }
    ~PanelFixture() {
        // Destroyed first so its teardown still finds the main scheduler and default center
        // registered.
        controller.reset();
        NotificationCenter::setDefaultCenter(nullptr);
        Scheduler::setMain(nullptr);
    }

    // The cast holds because FakePanelEnvironment builds only FakePanelSurface; a null panel stays
    // null.
    FakePanelSurface* panel() const { return static_cast<FakePanelSurface*>(controller->panel()); }

    // One line that a state table can compare: visibility, the alpha and
    // foreground scale on screen, panels built, monitor, focus requests, cache clears.
    std::string state() const {
        // Without a panel only the counters that exist apart from it are printed, so a released
        // panel reads as "absent".
        auto* p = panel();
        if (!p) return "absent built=" + std::to_string(environment.built.size()) +
                        " monitor=" + std::to_string(environment.activeMonitors) +
                        " focus=" + std::to_string(store->searchFocusRequestID);
        char line[160];
        Layer* fg = p->foregroundLayer();
        // transform.a is the horizontal scale of the foreground's presented transform; a released
        // foreground prints as 0.
        std::snprintf(line, sizeof line, "%s a=%.2f s=%.3f built=%zu monitor=%d focus=%d cleared=%d",
                      p->isVisible() ? "shown" : "out", p->windowLayer().presentation().opacity,
                      fg ? fg->presentation().transform.a : 0.0, environment.built.size(),
                      environment.activeMonitors, store->searchFocusRequestID, environment.cacheClears);
        return line;
    }
};

struct Step {
    const char* what;
    std::function<void(PanelFixture&)> act;
    std::string expected;
};

// Advancing the manual clock runs every task and animation step due within that time.
std::function<void(PanelFixture&)> after(double seconds) {
    return [seconds](PanelFixture& f) { f.scheduler.advance(seconds); };
}
const auto show = [](PanelFixture& f) { f.controller->show(); };
const auto hide = [](PanelFixture& f) { f.controller->hide(); };

// ASSERT stops at the first wrong step, so later steps never run on an unexpected state and the
// message names the step.
void runTable(const std::vector<Step>& steps) {
    PanelFixture f;
    for (const auto& step : steps) {
        step.act(f);
        ASSERT_EQ(f.state(), step.expected) << "after: " << step.what;
    }
}

}  // namespace

// Traces one full cycle. A show starts at alpha 0 and scale 1.1, and alpha reaches 1 by 0.2 s
// while scale reaches 1.000 by 0.37 s. Focus is requested at 0.38 s. A second show dismisses: the
// monitor goes at once, alpha fades while scale grows to 1.035 at 0.20 s, and at 0.21 s the panel
// is ordered out with its layers reset and caches cleared.
TEST(PanelController, ShowPresentsFocusesTogglesAndParksForReuse) {
    // built stays 1 through the reuse, while hideImmediately makes the panel absent and forces the
    // next show to build a second one.
    runTable({
        {"start", [](PanelFixture&) {}, "absent built=0 monitor=0 focus=0"},
        {"show", show, "shown a=0.00 s=1.100 built=1 monitor=1 focus=0 cleared=0"},
        {"+0.2 s: alpha done, scale still settling", after(0.2), "shown a=1.00 s=1.012 built=1 monitor=1 focus=0 cleared=0"},
        {"+0.17 s (0.37): scale done", after(0.17), "shown a=1.00 s=1.000 built=1 monitor=1 focus=0 cleared=0"},
        {"+0.01 s (0.38): search focus", after(0.01), "shown a=1.00 s=1.000 built=1 monitor=1 focus=1 cleared=0"},
        {"show again: toggles to a dismissal", show, "shown a=1.00 s=1.000 built=1 monitor=0 focus=1 cleared=0"},
        {"+0.16 s: faded, still growing", after(0.16), "shown a=0.00 s=1.025 built=1 monitor=0 focus=1 cleared=0"},
        {"+0.04 s (0.20): at 1.035", after(0.04), "shown a=0.00 s=1.035 built=1 monitor=0 focus=1 cleared=0"},
        {"+0.01 s (0.21): parked", after(0.01), "out a=1.00 s=1.000 built=1 monitor=0 focus=1 cleared=1"},
        {"show reuses the parked panel", show, "shown a=0.00 s=1.100 built=1 monitor=1 focus=1 cleared=1"},
        {"hide at once releases it", [](PanelFixture& f) { f.controller->hideImmediately(true); },
         "absent built=1 monitor=0 focus=1"},
        {"the next show builds anew", show, "shown a=0.00 s=1.100 built=2 monitor=1 focus=1 cleared=2"},
    });
}

// Hiding at 0.3 s, before the 0.38 s focus point, removes the monitor at once. The pending focus
// request must never run.
TEST(PanelController, FocusRequestIsDroppedWhenThePanelHidesFirst) {
    runTable({
        {"show", show, "shown a=0.00 s=1.100 built=1 monitor=1 focus=0 cleared=0"},
        {"+0.3 s", after(0.3), "shown a=1.00 s=1.001 built=1 monitor=1 focus=0 cleared=0"},
        {"hide before 0.38 s", hide, "shown a=1.00 s=1.001 built=1 monitor=0 focus=0 cleared=0"},
        {"+1 s: parked, no focus request", after(1), "out a=1.00 s=1.000 built=1 monitor=0 focus=0 cleared=1"},
    });
}

// A second dismissal started mid-dismissal must begin from the scale currently on screen and
// replace the first dismissal's scheduled park.
TEST(PanelController, HideDuringADismissalRestartsItFromWhatIsOnScreen) {
    PanelFixture f;
    f.controller->show();
    f.scheduler.advance(1);
    f.controller->hide();
    f.scheduler.advance(0.1);
    Layer& fg = *f.panel()->foregroundLayer();
    // At 0.1 s into the dismissal the scale is somewhere between 1 and its 1.035 end.
    const double seen = fg.presentation().transform.a;
    ASSERT_GT(seen, 1.0);
    ASSERT_LT(seen, 1.035);
    f.controller->show();  // still visible, so it dismisses again
    EXPECT_DOUBLE_EQ(fg.presentation().transform.a, seen) << "no jump back to 1";
    // The first park was due 0.21 s after the first hide, at 1.21 s, and the clock now reaches 1.3
    // s; the panel is still visible, so that park never ran.
    f.scheduler.advance(0.2);
    EXPECT_TRUE(f.panel()->isVisible()) << "the first dismissal's park was cancelled";
    // The restarted dismissal began at 1.1 s and parks at 1.31 s.
    f.scheduler.advance(0.01);
    EXPECT_FALSE(f.panel()->isVisible());
    EXPECT_EQ(f.environment.cacheClears, 1);
}

// The program is hidden only when hiding it is requested and no other window of it is visible; in
// each case the panel is released with its alpha restored to 1.
TEST(PanelController, ImmediateHideReleasesAndHidesTheProgramOnlyWhenAskedAndAlone) {
    struct Case {
        bool hideApp, otherWindowVisible;
        int expectedHides;
    };
    for (const Case& c : std::vector<Case>{{true, false, 1}, {true, true, 0}, {false, false, 0}}) {
        PanelFixture f;
        f.environment.otherWindowVisible = c.otherWindowVisible;
        f.controller->show();
        auto* panel = f.panel();
        f.controller->hideImmediately(c.hideApp);
        EXPECT_EQ(f.controller->panel(), nullptr);
        EXPECT_TRUE(panel->released);
        EXPECT_FALSE(panel->isVisible());
        EXPECT_DOUBLE_EQ(panel->windowLayer().opacity(), 1.0);
        EXPECT_EQ(f.environment.applicationHides, c.expectedHides) << c.hideApp << "/" << c.otherWindowVisible;
        // One second passes the 0.38 s focus point, so the show's pending focus request must have
        // been cancelled with the panel.
        f.scheduler.advance(1);
        EXPECT_EQ(f.store->searchFocusRequestID, 0) << "the pending focus request went with the panel";
    }
}

// Picks the screen under the pointer and grows the panel 20 points past that screen's top edge.
TEST(PanelController, PanelCoversTheScreenUnderThePointerAndReachesPastItsTop) {
    PanelFixture f;
    f.environment.screenList = {{Rect{0, 0, 1440, 900}, Rect{0, 25, 1440, 875}, 2, "left"},
                                {Rect{1440, 0, 1440, 900}, Rect{1440, 0, 1440, 900}, 1, "right"}};
    // x = 1440 is both the left screen's maximum edge and the right screen's minimum, so the right
    // screen is chosen.
    f.environment.mouse = {1440, 10};  // on the shared edge: the right screen owns it
    f.controller->show();
    // The right screen is 1440 x 900 at (1440, 0); the panel becomes 1440 x 920 starting at y =
    // -20, and the content fills it from the local origin.
    EXPECT_EQ(f.panel()->frame(), (Rect{1440, -20, 1440, 920}));
    EXPECT_EQ(f.panel()->contentFrame, (Rect{0, 0, 1440, 920}));

    PanelFixture none;
    none.environment.screenList.clear();
    none.environment.main.reset();
    none.controller->show();
    // With no screens the controller leaves the frame the fake chose, 1280 x 800 plus 20, and
    // still shows the panel.
    EXPECT_EQ(none.panel()->frame(), (Rect{0, 0, 1280, 820})) << "without a screen the panel keeps its frame";
    EXPECT_TRUE(none.panel()->isVisible());
}

// The setting is read as a plist object. True and the number 1 give level 3, while a missing
// value, false and the string "true" give 25.
TEST(PanelController, LevelFollowsTheMenuBarSettingReadAsAnObject) {
    struct Case {
        std::optional<PlistValue> value;
        int level;
    };
    const std::vector<Case> cases = {{std::nullopt, 25}, {PlistValue(true), 3}, {PlistValue(false), 25},
                                     {PlistValue(1), 3}, {PlistValue("true"), 25}};
    for (const auto& c : cases) {
        PanelFixture f;
        if (c.value) f.defaults.set(TilioPanelController::showMenuBarInLaunchPanelKey, *c.value);
        f.controller->show();
        EXPECT_EQ(f.panel()->level(), c.level);
    }
    PanelFixture f;
    f.controller->show();
    // Changing the setting while the panel is shown re-applies the level once the scheduler
    // delivers the change.
    f.defaults.set(TilioPanelController::showMenuBarInLaunchPanelKey, true);
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.panel()->level(), 3) << "a settings change re-applies the level at once";
}

// Only changes to the language key trigger a store refresh, one per change.
TEST(PanelController, OnlyALanguageChangeStartsARescanOncePerChange) {
    PanelFixture f;
    // An unrelated key must not trigger a refresh.
    f.defaults.set("Tilio.hotCorner", "topLeft");
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.store->refreshes, 0);
    f.defaults.set(TilioPanelController::appLanguageKey, "japanese");
    f.scheduler.runUntilIdle();
    // A later unrelated change must not repeat the refresh triggered by the language change.
    f.defaults.set("Tilio.hotCorner", "none");
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.store->refreshes, 1);
    f.defaults.set(TilioPanelController::appLanguageKey, "english");
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.store->refreshes, 2);
}

// While the content reports a modal interaction, outside clicks are ignored; once it ends, the
// next click hides the panel.
TEST(PanelController, OutsideClicksHideUnlessAModalInteractionKeepsThePanelOpen) {
    PanelFixture f;
    f.controller->show();
    f.scheduler.advance(0.5);
    f.environment.lastCallbacks.onModalInteractionChanged(true);
    f.environment.outsideClick();
    f.scheduler.advance(0.5);
    EXPECT_TRUE(f.panel()->isVisible());
    f.environment.lastCallbacks.onModalInteractionChanged(false);
    f.environment.outsideClick();
    f.scheduler.advance(0.5);
    EXPECT_FALSE(f.panel()->isVisible());
    // The monitor is installed once per presentation and released on hiding, leaving none active.
    EXPECT_EQ(f.environment.monitorInstalls, 1) << "installed once, never twice";
    EXPECT_EQ(f.environment.activeMonitors, 0);
}

// Each hide trigger is checked for timing and for whether the program itself is hidden.
TEST(PanelController, HideRequestsByNotificationAndFromTheContent) {
    PanelFixture f;
    f.controller->show();
    // The modal-presentation notification hides synchronously and leaves the program visible.
    f.center.post(TilioPanelController::hideLaunchPanelForModalPresentationNotification);
    EXPECT_EQ(f.controller->panel(), nullptr) << "gone before the poster opens its panel";
    EXPECT_EQ(f.environment.applicationHides, 0);

    f.controller->show();
    // The update-check notification hides on the next scheduler turn, and it also hides the
    // program.
    f.center.post(TilioPanelController::hideLaunchPanelForUpdateCheckNotification);
    EXPECT_NE(f.controller->panel(), nullptr) << "the update check hides on the next turn";
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.controller->panel(), nullptr);
    EXPECT_EQ(f.environment.applicationHides, 1);

    f.controller->show();
    // Both settings callbacks remove the panel and pass their pane to the settings opener:
    // uninstaller first, then no pane.
    f.environment.lastCallbacks.onOpenUninstallerSettings();
    EXPECT_EQ(f.controller->panel(), nullptr);
    f.controller->show();
    f.environment.lastCallbacks.onOpenSettings();
    EXPECT_EQ(f.settingsOpened, (std::vector<std::optional<SettingsPane>>{SettingsPane::uninstaller, std::nullopt}));
    EXPECT_EQ(f.environment.applicationHides, 1) << "opening settings never hides the program";

    f.controller->show();
    // Launching an app removes the panel and hides the program, the second program hide in this
    // test.
    f.environment.lastCallbacks.onLaunchApp();
    EXPECT_EQ(f.controller->panel(), nullptr);
    EXPECT_EQ(f.environment.applicationHides, 2);
}

TEST(PanelController, RestoringFocusAfterAModalInteraction) {
    PanelFixture f;
    f.controller->show();
    f.scheduler.advance(1);
    const int before = f.store->searchFocusRequestID;
    f.panel()->log.clear();
    // Restoring focus activates the program and orders the panel front, then key, in that order. A
    // fresh focus request follows on the next scheduler turn.
    f.environment.lastCallbacks.onRestoreFocusAfterModalInteraction();
    EXPECT_EQ(f.environment.activations, 1);
    EXPECT_EQ(f.panel()->log, (std::vector<std::string>{"front", "key"}));
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.store->searchFocusRequestID, before + 1);
    EXPECT_EQ(f.panel()->log.back(), "key");
}

// ---- interactive pinch -------------------------------------------------------------

TEST(PanelController, PinchSettlesOpenOrClosedAtItsThresholds) {
    struct Case {
        Direction direction;
        bool startVisible;
        double releasedAt;
        bool staysOpen;
    };
    // In these cases a pinch in over a hidden panel stays open when released at 0.38 or more. A
    // spread out over a visible panel stays open only at 0.63 or more. A pinch in over a visible
    // panel released at 0.37 closes it.
    const std::vector<Case> cases = {
        {Direction::pinchIn, false, 0.37, false},  {Direction::pinchIn, false, 0.38, true},
        {Direction::pinchIn, false, 0.40, true},   {Direction::spreadOut, true, 0.62, false},
        {Direction::spreadOut, true, 0.63, true},  {Direction::pinchIn, true, 0.37, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.direction == Direction::pinchIn ? "pinch in" : "spread out") + " released at " +
                     std::to_string(c.releasedAt));
        PanelFixture f;
        if (c.startVisible) {
            f.controller->show();
            f.scheduler.advance(1);
        }
        const int focusBefore = f.store->searchFocusRequestID;
        f.controller->beginInteractiveTrackpadGesture(c.direction);
        // A start openness is reported while a pinch runs and cleared once it settles.
        ASSERT_TRUE(f.controller->interactiveGestureStartOpenness());
        f.controller->applyInteractiveGestureOpenness(c.releasedAt);
        // During the pinch the window's presented alpha equals the openness.
        EXPECT_NEAR(f.panel()->windowLayer().presentation().opacity, c.releasedAt, 1e-9);
        f.controller->finishInteractiveTrackpadGesture(c.direction);
        // Advancing 0.11 s lets the settle finish, whichever way it goes.
        f.scheduler.advance(0.11);
        EXPECT_FALSE(f.controller->interactiveGestureStartOpenness()) << "the pinch has completed";
        EXPECT_EQ(f.panel()->isVisible(), c.staysOpen);
        // Open or parked, the layers end at full alpha and identity transform.
        EXPECT_DOUBLE_EQ(f.panel()->windowLayer().opacity(), 1.0);
        EXPECT_EQ(f.panel()->foregroundLayer()->transform(), AffineTransform{});
        EXPECT_EQ(f.environment.activeMonitors, c.staysOpen ? 1 : 0);
        // Another 0.38 s shows that focus is requested only when the panel stays open.
        f.scheduler.advance(0.38);
        EXPECT_EQ(f.store->searchFocusRequestID - focusBefore, c.staysOpen ? 1 : 0);
        EXPECT_EQ(f.environment.built.size(), 1u) << "a pinch parks, never releases";
    }
}

// The scale curve is chosen once, when the pinch begins. From hidden, scale = 1.1 − 0.1 ×
// openness: 1.1 at 0, 1.05 at 0.5, 1.08 at 0.2. From visible, scale runs from 1.0 at openness 1 to
// 1.035 at 0.
TEST(PanelController, PinchCurvesAreFixedWhenThePinchBegins) {
    PanelFixture f;
    f.controller->beginInteractiveTrackpadGesture(Direction::pinchIn);  // hidden: presentation curve
    Layer& fg = *f.panel()->foregroundLayer();
    EXPECT_NEAR(fg.transform().a, 1.1, 1e-12);
    f.controller->applyInteractiveGestureOpenness(0.5);
    EXPECT_NEAR(fg.transform().a, 1.05, 1e-12);
    // A change of 0.002 falls in the dead band, so alpha stays at 0.5.
    f.controller->applyInteractiveGestureOpenness(0.502);  // inside the dead band
    EXPECT_NEAR(f.panel()->windowLayer().opacity(), 0.5, 1e-12);
    // Reversing to 0.2 keeps the presentation curve rather than switching to the dismissal curve.
    f.controller->applyInteractiveGestureOpenness(0.2);  // fingers reverse: same curve
    EXPECT_NEAR(fg.transform().a, 1.08, 1e-12);
    f.controller->finishInteractiveTrackpadGesture(Direction::pinchIn);
    f.scheduler.advance(1);

    PanelFixture v;
    v.controller->show();
    v.scheduler.advance(1);
    v.controller->beginInteractiveTrackpadGesture(Direction::spreadOut);  // visible: dismissal curve
    Layer& vfg = *v.panel()->foregroundLayer();
    EXPECT_NEAR(vfg.transform().a, 1.0, 1e-12);
    v.controller->applyInteractiveGestureOpenness(0.0);
    EXPECT_NEAR(vfg.transform().a, 1.035, 1e-12);
}

// A spread over a hidden panel builds nothing and marks nothing as preparing.
TEST(PanelController, SpreadOverAHiddenPanelDoesNothing) {
    PanelFixture f;
    f.controller->beginInteractiveTrackpadGesture(Direction::spreadOut);
    EXPECT_EQ(f.controller->panel(), nullptr);
    f.controller->finishInteractiveTrackpadGesture(Direction::spreadOut);
    f.scheduler.advance(1);
    EXPECT_EQ(f.controller->panel(), nullptr);
    EXPECT_EQ(f.store->preparingMarks, 0);
}

TEST(PanelController, PinchDuringADismissalCancelsThePendingParkAndStartsFromTheCurrentAlpha) {
    PanelFixture f;
    f.controller->show();
    f.scheduler.advance(1);
    f.controller->hide();
    // At 0.08 s the dismissal is mid-fade, so the captured alpha lies between its ends.
    f.scheduler.advance(0.08);
    const double alpha = f.panel()->windowLayer().presentation().opacity;
    // The pinch starts from the alpha on screen and cancels the dismissal's pending park.
    f.controller->beginInteractiveTrackpadGesture(Direction::pinchIn);
    ASSERT_TRUE(f.controller->interactiveGestureStartOpenness());
    EXPECT_NEAR(*f.controller->interactiveGestureStartOpenness(), alpha, 1e-12);
    f.scheduler.advance(0.5);
    EXPECT_TRUE(f.panel()->isVisible()) << "the dismissal's park never ran";
}

TEST(PanelController, SupersededSettleNeverCompletesInTheOppositeState) {
    // A spread released at half way settles towards closed; a cancel arriving
    // during that settle sends the panel back to open. Only the second
    // completion may run: the first used to run as well and closed the panel
    // the user had just kept open.
    PanelFixture f;
    f.controller->show();
    f.scheduler.advance(1);
    f.controller->beginInteractiveTrackpadGesture(Direction::spreadOut);
    f.controller->applyInteractiveGestureOpenness(0.5);
    f.controller->finishInteractiveTrackpadGesture(Direction::spreadOut);  // towards closed
    // 0.05 s falls inside the 0.11 s settle, so the closing completion is still pending when the
    // cancel arrives.
    f.scheduler.advance(0.05);
    f.controller->cancelInteractiveTrackpadGesture();  // back to the start, open
    f.scheduler.advance(1);
    EXPECT_TRUE(f.panel()->isVisible());
    EXPECT_DOUBLE_EQ(f.panel()->windowLayer().presentation().opacity, 1.0);
    EXPECT_EQ(f.environment.activeMonitors, 1);
    EXPECT_EQ(f.environment.cacheClears, 0) << "never parked";
    // One focus request comes from the show, the other from the cancelled pinch settling open.
    EXPECT_EQ(f.store->searchFocusRequestID, 2) << "focus after the show and after the pinch";
}

TEST(PanelController, PrewarmBuildsAHiddenPanelThatTheFirstShowReuses) {
    PanelFixture f;
    // Prewarm builds a hidden panel, prepares cached applications and runs the first-frame and
    // search-field warmup, in that order, without marking initial preparation.
    f.controller->prewarmForGestureActivation();
    ASSERT_NE(f.panel(), nullptr);
    EXPECT_FALSE(f.panel()->isVisible());
    EXPECT_EQ(f.store->cachedPreparations, 1);
    EXPECT_EQ(f.store->preparingMarks, 0);
    EXPECT_EQ(f.panel()->log, (std::vector<std::string>{"firstFrame", "warmup"}));
    // Background launch preparation runs through the scheduler and calls the store's
    // prepareForPresentation once.
    f.controller->prepareForBackgroundLaunch();
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.store->preparations, 1);
    // A second prewarm finds the panel present, and the show reuses it, so built stays at one.
    f.controller->prewarmForGestureActivation();  // a second prewarm changes nothing
    f.controller->show();
    EXPECT_EQ(f.environment.built.size(), 1u);
    EXPECT_TRUE(f.panel()->isVisible());
}

TEST(PanelController, SettleWithoutAPanelCompletesAtOnce) {
    PanelFixture f;
    f.controller->beginInteractiveTrackpadGesture(Direction::pinchIn);
    // Releasing the panel mid-pinch leaves the settle nothing to animate, so finishing completes
    // at once with no time advanced.
    f.controller->hideImmediately(false);  // the panel goes while the pinch runs
    f.controller->finishInteractiveTrackpadGesture(Direction::pinchIn);
    EXPECT_FALSE(f.controller->interactiveGestureStartOpenness());
}
