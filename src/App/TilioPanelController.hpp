#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/TilioGlobalTrackpadGestureDirection.hpp"
#include "App/TilioPanelEnvironment.hpp"
#include "App/TilioPanelStore.hpp"
#include "App/TilioPanelSurface.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Support/SettingsKeys.hpp"
#include "Support/TilioNotificationName.hpp"
#include "Views/Settings/Core/SettingsPane.hpp"

namespace tilio {

class UserDefaults;

// Owns the launcher store and the launch panel and decides when the panel is
// shown, hidden, kept for reuse (parked) or thrown away (released), including
// the interactive four-finger pinch. States of the panel:
//   absent     no panel (at start and after a release)
//   prepared   built and sized, never ordered in (after a prewarm)
//   presenting ordered in; alpha 0→1 over 0.2 s, scale 1.1→1 over 0.34 s; focus due at 0.38 s
//   visible    ordered in, alpha 1, identity transform
//   dismissing alpha →0 over 0.16 s, scale →1.035 over 0.2 s; parked at 0.21 s
//   parked     ordered out, alpha 1, identity transform, views kept
// show() toggles; hide() animates out and parks; hideImmediately() releases.
// Every delayed step goes through the scheduler and checks that the
// controller and its panel still exist. Main thread only.
class TilioPanelController {
public:
    static constexpr const char* hideLaunchPanelForModalPresentationNotification =
        TilioNotificationName::hideLaunchPanelForModalPresentation;
    static constexpr const char* hideLaunchPanelForUpdateCheckNotification =
        TilioNotificationName::hideLaunchPanelForUpdateCheck;
    static constexpr const char* scaleAnimationKey = "tilioScaleAnimation";
    static constexpr const char* alphaAnimationKey = "alphaValue";
    static constexpr const char* showMenuBarInLaunchPanelKey = SettingsKeys::showMenuBarInLaunchPanel;
    static constexpr const char* appLanguageKey = SettingsKeys::appLanguage;

    struct Services {
        Scheduler& scheduler;
        NotificationCenter& notifications;
        UserDefaults& defaults;
        TilioPanelEnvironment& environment;
    };
    using OpenSettings = std::function<void(std::optional<SettingsPane>)>;

    TilioPanelController(Services services, std::unique_ptr<TilioPanelStore> store, OpenSettings onOpenSettings);
    ~TilioPanelController();
    TilioPanelController(const TilioPanelController&) = delete;
    TilioPanelController& operator=(const TilioPanelController&) = delete;

    TilioPanelStore& store() { return *store_; }

    void show();
    void hide();
    void hideImmediately(bool shouldHideAppIfNoOtherWindowIsVisible);
    void refreshApplications();
    void prepareForBackgroundLaunch();
    void restoreFocusAfterModalInteraction();
    // The settings window, from any of its ways: a shown panel goes first, at once, so the
    // window is seen in front and takes the keys.
    void openSettings(std::optional<SettingsPane> pane);
    // A tile carried in the panel goes back home (the program is about to end).
    void cancelCarriedTile();

    // Interactive pinch.
    void prewarmForGestureActivation();
    void beginInteractiveTrackpadGesture(TilioGlobalTrackpadGestureDirection direction);
    void applyInteractiveGestureOpenness(double openness);
    void finishInteractiveTrackpadGesture(TilioGlobalTrackpadGestureDirection direction);
    void cancelInteractiveTrackpadGesture();
    std::optional<double> interactiveGestureStartOpenness() const { return gestureStartOpenness_; }

    // Observations.
    TilioPanelSurface* panel() const { return panel_.get(); }
    bool isPanelVisible() const { return panel_ && panel_->isVisible(); }
    bool keepsPanelOpenForModalInteraction() const { return keepsPanelOpenForModalInteraction_; }
    bool hasOutsideClickMonitor() const { return static_cast<bool>(mouseDownMonitor_); }
    // 3 while "Tilio.showMenuBarInLaunchPanel" holds true, else 25.
    int panelLevel() const;

private:
    using Weak = std::weak_ptr<char>;

    std::optional<Screen> screenForPresentation() const;
    std::shared_ptr<TilioPanelSurface> makePanel(const std::optional<Screen>& screen);
    void sizePanel(TilioPanelSurface& panel, const std::optional<Screen>& screen);
    void present();
    void animatePresentation(TilioPanelSurface& panel);
    void animateDismissal(const std::shared_ptr<TilioPanelSurface>& panel);
    void parkPanelAfterDismissal(const TilioPanelSurface* panel);
    void releasePanelResources(const TilioPanelSurface* panel);
    void hideAppIfNoOtherWindowIsVisible();
    void scheduleSearchFocusRequest(const std::shared_ptr<TilioPanelSurface>& panel);
    void requestSearchFocusIfVisible(TilioPanelSurface& panel);
    void installOutsideClickMonitor();
    void removeOutsideClickMonitor();
    void resetForegroundAnimation();
    void prepareForPresentationAnimation(TilioPanelSurface& panel);
    void handleDefaultsChanged();
    void startPreparation();

    void prepareHiddenPanelForInteractiveGesturePresentation();
    void prepareVisiblePanelForInteractiveGesture();
    void removeForegroundScaleAnimation();
    void animateInteractiveGestureOpenness(double target, std::function<void()> completion);
    void completeInteractiveTrackpadGesture(double openness);
    double currentPanelOpenness() const;
    double gestureScale(double openness, double startOpenness) const;

    void setPanelAlpha(TilioPanelSurface& panel, double alpha);
    void animatePanelAlpha(TilioPanelSurface& panel, double target, double duration, TimingCurve curve);

    Services services_;
    std::unique_ptr<TilioPanelStore> store_;
    OpenSettings onOpenSettings_;
    std::shared_ptr<TilioPanelSurface> panel_;
    std::optional<double> lastGestureProgress_;
    std::optional<double> gestureStartOpenness_;
    TilioPanelEnvironment::MonitorToken mouseDownMonitor_;
    CancelHandle hideWorkItem_;
    CancelHandle focusWorkItem_;
    bool keepsPanelOpenForModalInteraction_ = false;
    ObserverToken defaultsObserver_;
    ObserverToken updateCheckObserver_;
    ObserverToken modalPresentationObserver_;
    TilioPanelEnvironment::MonitorToken screensMonitor_;
    std::string observedAppLanguageRaw_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace tilio
