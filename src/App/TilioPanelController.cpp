/*
 * Runs the launch panel's life cycle. It creates the surface lazily on the screen under the
 * pointer and shows it with a fade and scale-up. It hides it either through an animated dismissal
 * that keeps the panel parked, or at once, which releases it. It can also drive the panel's
 * opacity and scale from live trackpad pinch progress. Callbacks capture a weak token taken from
 * alive_ and check it before acting, and most of them also post their work to the scheduler.
 * hideWorkItem_ and focusWorkItem_ hold the pending delayed work, and each path that schedules or
 * abandons work cancels the old item first. gestureStartOpenness_ is set only while an interactive
 * gesture runs.
 */
#include "App/TilioPanelController.hpp"

#include <algorithm>
#include <string>

#include "App/TilioPanelMotion.hpp"
#include "Platform/Layers/LayerTransaction.hpp"
#include "Platform/Logger.hpp"
#include "Platform/UserDefaults.hpp"

namespace tilio {

namespace M = TilioPanelMotion;

namespace {
constexpr const char* panelLog = "Panel";
}  // namespace

TilioPanelController::TilioPanelController(Services services, std::unique_ptr<TilioPanelStore> store,
                                           OpenSettings onOpenSettings)
    : services_(services), store_(std::move(store)), onOpenSettings_(std::move(onOpenSettings)) {
    // The language stored at construction is the baseline handleDefaultsChanged compares against,
    // so applications are refreshed only on a real change.
    observedAppLanguageRaw_ = services_.defaults.stringForKey(appLanguageKey, "system");
    Weak weak = alive_;
    auto& scheduler = services_.scheduler;
    // The handler is delivered on the main queue and then posted again, so the defaults are read
    // on a later turn of the scheduler.
    defaultsObserver_ = services_.notifications.addObserver(
        UserDefaults::didChangeNotification, &services_.defaults,
        [this, weak, &scheduler](const Notification&) {
            scheduler.post([this, weak] {
                if (!weak.expired()) handleDefaultsChanged();
            });
        },
        NotificationCenter::Delivery::mainQueue, &scheduler);
    // Passing true to hideImmediately also hides the application when no other window is visible.
    updateCheckObserver_ = services_.notifications.addObserver(
        hideLaunchPanelForUpdateCheckNotification, nullptr,
        [this, weak, &scheduler](const Notification&) {
            scheduler.post([this, weak] {
                if (!weak.expired()) hideImmediately(true);
            });
        },
        NotificationCenter::Delivery::mainQueue, &scheduler);
    // Synchronous: the panel is gone before the poster opens its open or save panel.
    modalPresentationObserver_ = services_.notifications.addObserver(
        hideLaunchPanelForModalPresentationNotification, nullptr,
        [this, weak](const Notification&) {
            // False keeps the application visible, so the poster's panel can appear.
            if (!weak.expired()) hideImmediately(false);
        });
    // A panel sized for screens that changed under it goes at once (a carried tile goes home);
    // the next summon fits the screens as they are.
    screensMonitor_ = services_.environment.observeScreenChanges([this, weak] {
        if (weak.expired() || !isPanelVisible()) return;
        Logger::shared().info(panelLog, "The screens changed under the panel: hiding it");
        hideImmediately(false);
    });
}

// alive_ is reset first, so any block already posted sees an expired token. Both delayed items are
// then cancelled.
TilioPanelController::~TilioPanelController() {
    alive_.reset();
    hideWorkItem_.cancel();
    focusWorkItem_.cancel();
}

int TilioPanelController::panelLevel() const {
    bool showMenuBar = false;
    // The setting may be stored as a bool, an integer or a real, and any nonzero number counts as
    // true. A missing value or another type means false, which gives the status window level.
    if (auto value = services_.defaults.object(showMenuBarInLaunchPanelKey)) {
        if (const bool* flag = value->get<bool>()) showMenuBar = *flag;
        else if (const std::int64_t* number = value->get<std::int64_t>()) showMenuBar = *number != 0;
        else if (const double* real = value->get<double>()) showMenuBar = *real != 0;
    }
    return showMenuBar ? M::floatingWindowLevel : M::statusWindowLevel;
}

// ---- showing -----------------------------------------------------------------

void TilioPanelController::show() {
    // show() toggles: called while the panel is visible, it dismisses it instead.
    if (isPanelVisible()) {
        TILIO_LOG_DEBUG(panelLog, "Show asked while the panel is visible: hiding it");
        hide();
        return;
    }
    TILIO_LOG_DEBUG(panelLog, "Show: presenting the panel");
    // The cached applications are prepared and marked before present(), so the first frame has
    // content. The full preparation is posted to run after present() returns.
    store_->prepareCachedApplicationsForPresentation();
    store_->markPreparingForInitialPresentation();
    present();
    startPreparation();
}

void TilioPanelController::startPreparation() {
    Weak weak = alive_;
    services_.scheduler.post([this, weak] {
        // The completion is empty: nothing here waits for preparation to finish.
        if (!weak.expired()) store_->prepareForPresentation([] {});
    });
}

void TilioPanelController::prepareForBackgroundLaunch() { startPreparation(); }

void TilioPanelController::refreshApplications() {
    Weak weak = alive_;
    services_.scheduler.post([this, weak] {
        if (!weak.expired()) store_->refreshApplications([] {});
    });
}

// Picks the first screen that contains the pointer, else the main screen, else the first screen
// listed. With no screens it returns nullopt, and sizePanel then leaves the frame alone.
std::optional<Screen> TilioPanelController::screenForPresentation() const {
    const Point mouse = services_.environment.mouseLocation();
    const auto screens = services_.environment.screens();
    for (const auto& screen : screens)
        if (screen.frame.contains(mouse)) return screen;
    if (auto main = services_.environment.mainScreen()) return main;
    if (!screens.empty()) return screens.front();
    return std::nullopt;
}

std::shared_ptr<TilioPanelSurface> TilioPanelController::makePanel(const std::optional<Screen>& screen) {
    Weak weak = alive_;
    // Wraps an action so it runs only while the controller is alive; every surface callback below
    // except onModalInteractionChanged goes through it.
    auto guarded = [this, weak](auto action) {
        return [this, weak, action] {
            if (!weak.expired()) action(*this);
        };
    };
    TilioPanelCallbacks callbacks;
    callbacks.onDismiss = guarded([](TilioPanelController& c) {
        TILIO_LOG_DEBUG(panelLog, "The panel asked to be dismissed");
        c.hide();
    });
    // Launching an app hides the panel at once and hides the application when no other window is
    // visible.
    callbacks.onLaunchApp = guarded([](TilioPanelController& c) { c.hideImmediately(true); });
    callbacks.onOpenSettings = guarded([](TilioPanelController& c) { c.openSettings(std::nullopt); });
    callbacks.onOpenUninstallerSettings =
        guarded([](TilioPanelController& c) { c.openSettings(SettingsPane::uninstaller); });
    callbacks.onModalInteractionChanged = [this, weak](bool active) {
        // While this flag is set, outside clicks do not hide the panel.
        if (!weak.expired()) keepsPanelOpenForModalInteraction_ = active;
    };
    callbacks.onRestoreFocusAfterModalInteraction =
        guarded([](TilioPanelController& c) { c.restoreFocusAfterModalInteraction(); });
    return services_.environment.makePanel(screen, std::move(callbacks));
}

// The frame starts panelTopOverhang below the screen's minY and is taller by the same amount, so
// its maxY still equals the screen's. For example, with an overhang of 20, screen (0, 0, 1440,
// 900) gives a frame of (0, −20, 1440, 920).
void TilioPanelController::sizePanel(TilioPanelSurface& panel, const std::optional<Screen>& screen) {
    if (!screen) return;
    const Rect f = screen->frame;
    const double height = f.height() + M::panelTopOverhang;
    panel.setFrame({f.minX(), f.minY() - M::panelTopOverhang, f.width(), height});
    panel.setContentViewFrame({0, 0, f.width(), height});
}

void TilioPanelController::present() {
    const auto screen = screenForPresentation();
    // The surface is reused across shows until releasePanelResources drops it.
    if (!panel_) panel_ = makePanel(screen);
    auto panel = panel_;
    // Cancelling the pending dismissal completion stops it from ordering out or parking the panel
    // that is being shown again.
    hideWorkItem_.cancel();
    sizePanel(*panel, screen);
    panel->setLevel(panelLevel());
    // Alpha 0 and the identity transform are set before ordering front, so the panel does not
    // flash at full opacity before the animation starts.
    prepareForPresentationAnimation(*panel);
    panel->prepareFirstVisibleFrame();
    panel->prewarmSearchFieldEditor();
    panel->makeKeyAndOrderFront();
    scheduleSearchFocusRequest(panel);
    // The outside-click monitor is installed only once per visible stretch;
    // removeOutsideClickMonitor clears it on hide.
    if (!mouseDownMonitor_) installOutsideClickMonitor();
    animatePresentation(*panel);
}

void TilioPanelController::prepareForPresentationAnimation(TilioPanelSurface& panel) {
    setPanelAlpha(panel, 0);
    if (Layer* layer = panel.foregroundLayer()) {
        LayerTransaction::withoutActions([&] {
            layer->removeAnimation(scaleAnimationKey);
            layer->setTransform({});
        });
    }
}

void TilioPanelController::animatePresentation(TilioPanelSurface& panel) {
    Layer* layer = panel.foregroundLayer();
    if (!layer) return;
    animatePanelAlpha(panel, 1, M::presentationAlphaDuration, M::presentationCurve);
    auto scale = LayerAnimation::basic(LayerKey::transform,
                                       AffineTransform::scaleAboutCenter(M::presentationStartScale, layer->bounds().size),
                                       AffineTransform{}, M::presentationScaleDuration, M::presentationCurve);
    // Beginning now with backwards fill holds the start scale from the first frame, until the
    // animation takes over.
    scale.beginTime = layer->now();
    scale.fillMode = FillMode::backwards;
    layer->addAnimation(std::move(scale), scaleAnimationKey);
}

// Any earlier focus request is cancelled. The panel is held weakly, so a released panel is not
// kept alive just to be focused.
void TilioPanelController::scheduleSearchFocusRequest(const std::shared_ptr<TilioPanelSurface>& panel) {
    focusWorkItem_.cancel();
    Weak weak = alive_;
    std::weak_ptr<TilioPanelSurface> weakPanel = panel;
    focusWorkItem_ = services_.scheduler.postAfter(M::searchFocusDelay, [this, weak, weakPanel] {
        auto panel = weakPanel.lock();
        if (!weak.expired() && panel) requestSearchFocusIfVisible(*panel);
    });
}

void TilioPanelController::requestSearchFocusIfVisible(TilioPanelSurface& panel) {
    if (panel.isVisible()) store_->requestSearchFocus();
}

// ---- hiding ------------------------------------------------------------------

void TilioPanelController::hide() {
    // Hiding an already hidden panel is a no-op; this also guards the panel_ dereferences below.
    if (!isPanelVisible()) return;
    TILIO_LOG_DEBUG(panelLog, "Hide: dismissing the panel");
    keepsPanelOpenForModalInteraction_ = false;
    panel_->endPointerInteraction();
    store_->closeOpenFolder();
    focusWorkItem_.cancel();
    focusWorkItem_ = {};
    panel_->makePanelFirstResponder();
    removeOutsideClickMonitor();
    animateDismissal(panel_);
}

void TilioPanelController::animateDismissal(const std::shared_ptr<TilioPanelSurface>& panel) {
    hideWorkItem_.cancel();
    Layer* layer = panel->foregroundLayer();
    // Without a foreground layer there is nothing to animate, so the panel is ordered out and
    // released straight away.
    if (!layer) {
        panel->orderOut();
        hideAppIfNoOtherWindowIsVisible();
        releasePanelResources(panel.get());
        return;
    }
    // The start value is read from the presentation transform, so a dismissal that begins
    // mid-presentation continues from what is on screen. The model transform is then set to the
    // target without actions, and the fill mode holds it.
    const AffineTransform onScreen = layer->presentation().transform;
    layer->removeAnimation(scaleAnimationKey);
    const AffineTransform target = AffineTransform::scaleAboutCenter(M::dismissalEndScale, layer->bounds().size);
    LayerTransaction::withoutActions([&] { layer->setTransform(target); });
    animatePanelAlpha(*panel, 0, M::dismissalAlphaDuration, M::dismissalCurve);
    auto scale = LayerAnimation::basic(LayerKey::transform, onScreen, target, M::dismissalScaleDuration, M::dismissalCurve);
    scale.fillMode = FillMode::both;
    layer->addAnimation(std::move(scale), scaleAnimationKey);

    Weak weak = alive_;
    std::weak_ptr<TilioPanelSurface> weakPanel = panel;
    auto& scheduler = services_.scheduler;
    // The completion is delayed and then posted again. The panel is ordered out even if the
    // controller is gone. The remaining steps need the controller and park the panel rather than
    // release it, so the next show reuses it.
    hideWorkItem_ = scheduler.postAfter(M::dismissalCompletionDelay, [this, weak, weakPanel, &scheduler] {
        scheduler.post([this, weak, weakPanel] {
            auto panel = weakPanel.lock();
            if (!panel) return;
            TILIO_LOG_DEBUG(panelLog, "Dismissal finished: ordering the panel out");
            panel->orderOut();
            if (weak.expired()) return;
            hideAppIfNoOtherWindowIsVisible();
            setPanelAlpha(*panel, 1);
            resetForegroundAnimation();
            parkPanelAfterDismissal(panel.get());
        });
    });
}

// Cancels both delayed items, including a pending dismissal, and orders the panel out with alpha
// restored to 1. It then releases the surface, so the next show creates a new one.
void TilioPanelController::hideImmediately(bool shouldHideAppIfNoOtherWindowIsVisible) {
    TILIO_LOG_DEBUG(panelLog, "Hide at once");
    keepsPanelOpenForModalInteraction_ = false;
    store_->closeOpenFolder();
    focusWorkItem_.cancel();
    focusWorkItem_ = {};
    hideWorkItem_.cancel();
    hideWorkItem_ = {};
    removeOutsideClickMonitor();
    if (panel_) {
        panel_->makePanelFirstResponder();
        panel_->orderOut();
        setPanelAlpha(*panel_, 1);
    }
    resetForegroundAnimation();
    if (shouldHideAppIfNoOtherWindowIsVisible) hideAppIfNoOtherWindowIsVisible();
    releasePanelResources(panel_.get());
}

void TilioPanelController::openSettings(std::optional<SettingsPane> pane) {
    Weak weak = alive_;
    // The token is taken before hiding and checked after it, so the settings callback is skipped
    // if the controller was destroyed in between.
    if (isPanelVisible()) hideImmediately(false);
    if (!weak.expired() && onOpenSettings_) onOpenSettings_(pane);
}

void TilioPanelController::endPointerInteraction() {
    if (panel_) panel_->endPointerInteraction();
}

// Only the current panel is parked, which ignores a late completion for a surface already
// replaced. The surface is kept, and only the pending items and image caches are cleared.
void TilioPanelController::parkPanelAfterDismissal(const TilioPanelSurface* panel) {
    if (!panel || panel != panel_.get()) return;
    keepsPanelOpenForModalInteraction_ = false;
    hideWorkItem_ = {};
    focusWorkItem_ = {};
    setPanelAlpha(*panel_, 1);
    resetForegroundAnimation();
    services_.environment.clearImageMemoryCaches();
}

void TilioPanelController::releasePanelResources(const TilioPanelSurface* panel) {
    // A surface that is not the current panel_ is ignored. After the reset, the next present() or
    // gesture builds a new panel.
    if (!panel || panel != panel_.get()) return;
    panel_->releaseContent();
    panel_.reset();
    keepsPanelOpenForModalInteraction_ = false;
    hideWorkItem_ = {};
    focusWorkItem_ = {};
    services_.environment.clearImageMemoryCaches();
}

void TilioPanelController::hideAppIfNoOtherWindowIsVisible() {
    if (!services_.environment.hasVisibleWindowOtherThan(panel_.get())) services_.environment.hideApplication();
}

void TilioPanelController::resetForegroundAnimation() {
    if (!panel_) return;
    Layer* layer = panel_->foregroundLayer();
    if (!layer) return;
    LayerTransaction::withoutActions([&] {
        layer->removeAnimation(scaleAnimationKey);
        layer->setTransform({});
    });
}

void TilioPanelController::installOutsideClickMonitor() {
    Weak weak = alive_;
    auto& scheduler = services_.scheduler;
    mouseDownMonitor_ =
        services_.environment.installOutsideClickMonitor(panel_.get(), [this, weak, &scheduler] {
            // The monitor's callback only posts, so hide() runs on a later turn of the scheduler
            // and is skipped if the controller is gone.
            scheduler.post([this, weak] {
                if (weak.expired()) return;
                TILIO_LOG_DEBUG(panelLog, std::string("Outside click monitor fired") +
                                                 (keepsPanelOpenForModalInteraction_ ? " during a modal interaction" : ""));
                if (isPanelVisible() && !keepsPanelOpenForModalInteraction_) hide();
            });
        });
}

void TilioPanelController::removeOutsideClickMonitor() { mouseDownMonitor_.reset(); }

void TilioPanelController::restoreFocusAfterModalInteraction() {
    if (!isPanelVisible()) return;
    // Any pending dismissal completion is cancelled, so it cannot order out the panel being
    // brought back.
    hideWorkItem_.cancel();
    hideWorkItem_ = {};
    services_.environment.unhideAndActivateApplication();
    panel_->orderFrontRegardless();
    panel_->makeKeyAndOrderFront();
    Weak weak = alive_;
    std::weak_ptr<TilioPanelSurface> weakPanel = panel_;
    // Key status is asserted once more on the next turn, and the search field is focused only if
    // the panel is still visible by then.
    services_.scheduler.post([this, weak, weakPanel] {
        auto panel = weakPanel.lock();
        if (weak.expired() || !panel || !panel->isVisible()) return;
        panel->makeKeyAndOrderFront();
        requestSearchFocusIfVisible(*panel);
    });
}

void TilioPanelController::handleDefaultsChanged() {
    // The window level is reapplied on every defaults change. Applications are refreshed only when
    // the language string differs from the last one seen.
    if (panel_) panel_->setLevel(panelLevel());
    std::string language = services_.defaults.stringForKey(appLanguageKey, "system");
    if (language == observedAppLanguageRaw_) return;
    observedAppLanguageRaw_ = std::move(language);
    refreshApplications();
}

// ---- alpha -------------------------------------------------------------------

void TilioPanelController::setPanelAlpha(TilioPanelSurface& panel, double alpha) {
    // Removes any running fade first, so the opacity set here is not overridden by an animation
    // still in flight.
    Layer& window = panel.windowLayer();
    LayerTransaction::withoutActions([&] {
        window.removeAnimation(alphaAnimationKey);
        window.setOpacity(alpha);
    });
}

void TilioPanelController::animatePanelAlpha(TilioPanelSurface& panel, double target, double duration,
                                             TimingCurve curve) {
    Layer& window = panel.windowLayer();
    // The fade starts from the on-screen opacity, and the model value is set to the target first,
    // so the layer stays there once the animation ends. A fade-out started at 0.6 runs from 0.6 to
    // 0, not from 1.
    const double shown = window.presentation().opacity;
    LayerTransaction::withoutActions([&] { window.setOpacity(target); });
    window.addAnimation(LayerAnimation::basic(LayerKey::opacity, shown, target, duration, curve), alphaAnimationKey);
}

// ---- interactive pinch ---------------------------------------------------------

double TilioPanelController::currentPanelOpenness() const {
    // Openness is the window's on-screen opacity clamped to [0, 1], or 0 while the panel is
    // hidden.
    if (!isPanelVisible()) return 0;
    return std::clamp(panel_->windowLayer().presentation().opacity, 0.0, 1.0);
}

// Which curve applies is fixed by where the gesture began. A start below gestureTransitionSplit
// scales from presentationStartScale at openness 0 up to 1 at openness 1; with a start scale of
// 0.9, openness 0.5 gives 0.95. Otherwise the scale runs from 1 at full openness to
// dismissalEndScale at 0.
double TilioPanelController::gestureScale(double openness, double startOpenness) const {
    if (startOpenness < M::gestureTransitionSplit)  // presentation
        return M::presentationStartScale + (1 - M::presentationStartScale) * openness;
    return 1 + (M::dismissalEndScale - 1) * (1 - openness);  // dismissal
}

void TilioPanelController::beginInteractiveTrackpadGesture(TilioGlobalTrackpadGestureDirection direction) {
    // A second begin during a running gesture is ignored.
    if (gestureStartOpenness_) return;
    if (isPanelVisible()) {
        prepareVisiblePanelForInteractiveGesture();
    } else {
        // Spreading out on a hidden panel starts nothing, and gestureStartOpenness_ stays empty,
        // so finish and cancel also do nothing.
        if (direction == TilioGlobalTrackpadGestureDirection::spreadOut) return;
        prepareHiddenPanelForInteractiveGesturePresentation();
    }
    // For a panel just prepared while hidden, the opacity is 0, so the gesture starts fully
    // closed.
    const double start = currentPanelOpenness();
    gestureStartOpenness_ = start;
    lastGestureProgress_.reset();
    removeForegroundScaleAnimation();
    applyInteractiveGestureOpenness(start);
}

void TilioPanelController::prepareVisiblePanelForInteractiveGesture() {
    if (!isPanelVisible()) return;
    keepsPanelOpenForModalInteraction_ = false;
    store_->closeOpenFolder();
    focusWorkItem_.cancel();
    focusWorkItem_ = {};
    hideWorkItem_.cancel();
    hideWorkItem_ = {};
    panel_->makePanelFirstResponder();
}

void TilioPanelController::prepareHiddenPanelForInteractiveGesturePresentation() {
    store_->prepareCachedApplicationsForPresentation();
    store_->markPreparingForInitialPresentation();
    const auto screen = screenForPresentation();
    if (!panel_) panel_ = makePanel(screen);
    auto panel = panel_;
    hideWorkItem_.cancel();
    focusWorkItem_.cancel();
    focusWorkItem_ = {};
    sizePanel(*panel, screen);
    panel->setLevel(panelLevel());
    prepareForPresentationAnimation(*panel);
    panel->prewarmSearchFieldEditor();
    panel->makeKeyAndOrderFront();
    panel->prepareFirstVisibleFrame();
    if (!mouseDownMonitor_) installOutsideClickMonitor();
    startPreparation();
}

void TilioPanelController::removeForegroundScaleAnimation() {
    if (!panel_) return;
    if (Layer* layer = panel_->foregroundLayer())
        LayerTransaction::withoutActions([&] { layer->removeAnimation(scaleAnimationKey); });
}

void TilioPanelController::applyInteractiveGestureOpenness(double openness) {
    if (!panel_) return;
    openness = std::clamp(openness, 0.0, 1.0);
    // Changes smaller than gestureDeadBand are skipped. With a dead band of 0.01, moving from
    // 0.500 to 0.505 leaves the panel untouched.
    if (lastGestureProgress_ && std::abs(*lastGestureProgress_ - openness) < M::gestureDeadBand) return;
    lastGestureProgress_ = openness;
    const double scale = gestureScale(openness, gestureStartOpenness_.value_or(openness));
    LayerTransaction::withoutActions([&] {
        setPanelAlpha(*panel_, openness);
        if (Layer* layer = panel_->foregroundLayer())
            layer->setTransform(AffineTransform::scaleAboutCenter(scale, layer->bounds().size));
    });
}

void TilioPanelController::finishInteractiveTrackpadGesture(TilioGlobalTrackpadGestureDirection direction) {
    if (!gestureStartOpenness_) return;
    const double current = currentPanelOpenness();
    double target;
    // Spreading out opens only strictly above its threshold, while pinching in keeps the panel
    // open at or above its own threshold.
    if (direction == TilioGlobalTrackpadGestureDirection::spreadOut)
        target = current > M::spreadOutOpenThreshold ? 1 : 0;
    else
        target = current >= M::pinchInOpenThreshold ? 1 : 0;
    Weak weak = alive_;
    animateInteractiveGestureOpenness(target, [this, weak, target] {
        if (!weak.expired()) completeInteractiveTrackpadGesture(target);
    });
}

void TilioPanelController::cancelInteractiveTrackpadGesture() {
    if (!gestureStartOpenness_) return;
    // Cancelling settles the panel back to the openness it had when the gesture began.
    const double start = *gestureStartOpenness_;
    Weak weak = alive_;
    animateInteractiveGestureOpenness(start, [this, weak, start] {
        if (!weak.expired()) completeInteractiveTrackpadGesture(start);
    });
}

void TilioPanelController::animateInteractiveGestureOpenness(double target, std::function<void()> completion) {
    // Without a panel, the completion runs synchronously.
    if (!panel_) {
        completion();
        return;
    }
    target = std::clamp(target, 0.0, 1.0);
    const double scale = gestureScale(target, gestureStartOpenness_.value_or(target));
    lastGestureProgress_ = target;
    animatePanelAlpha(*panel_, target, M::settleDuration, M::settleCurve);
    if (Layer* layer = panel_->foregroundLayer()) {
        const AffineTransform onScreen = layer->presentation().transform;
        const AffineTransform goal = AffineTransform::scaleAboutCenter(scale, layer->bounds().size);
        LayerTransaction::withoutActions([&] { layer->setTransform(goal); });
        auto animation = LayerAnimation::basic(LayerKey::transform, onScreen, goal, M::settleDuration, M::settleCurve);
        animation.fillMode = FillMode::both;
        layer->addAnimation(std::move(animation), scaleAnimationKey);
    }
    // A settle that supersedes another must not let the older one complete too.
    hideWorkItem_.cancel();
    auto& scheduler = services_.scheduler;
    // The completion runs only after the settle delay, via one more post.
    hideWorkItem_ = scheduler.postAfter(M::settleCompletionDelay, [&scheduler, completion = std::move(completion)] {
        scheduler.post(completion);
    });
}

void TilioPanelController::completeInteractiveTrackpadGesture(double openness) {
    // The gesture state is cleared first, so a new begin is accepted even when there is no panel.
    gestureStartOpenness_.reset();
    lastGestureProgress_.reset();
    if (!panel_) return;
    auto panel = panel_;
    // At or above settledOpenThreshold the panel stays open with search focus scheduled. Below it,
    // the panel is ordered out and parked for reuse.
    if (openness >= M::settledOpenThreshold) {
        resetForegroundAnimation();
        setPanelAlpha(*panel, 1);
        if (!mouseDownMonitor_) installOutsideClickMonitor();
        scheduleSearchFocusRequest(panel);
    } else {
        removeOutsideClickMonitor();
        panel->orderOut();
        hideAppIfNoOtherWindowIsVisible();
        setPanelAlpha(*panel, 1);
        resetForegroundAnimation();
        parkPanelAfterDismissal(panel.get());
    }
}

void TilioPanelController::prewarmForGestureActivation() {
    // Creates and prepares a panel only when none exists. It is sized, at alpha 0 and not ordered
    // front, so a later gesture starts from a ready surface.
    if (panel_) return;
    store_->prepareCachedApplicationsForPresentation();
    const auto screen = screenForPresentation();
    panel_ = makePanel(screen);
    sizePanel(*panel_, screen);
    panel_->setLevel(panelLevel());
    prepareForPresentationAnimation(*panel_);
    panel_->prepareFirstVisibleFrame();
    panel_->prewarmSearchFieldEditor();
}

}  // namespace tilio
