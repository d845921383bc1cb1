/*
 * Starts the program and wires its parts: the panel controller with its store, the tray item, the
 * activation controller, the settings window and the main menu. Most parts are built on first
 * access by their accessors, so the launch path decides the order in which they come into being.
 * Callbacks handed to these parts go through weakly or weaklyReturning, which check a weak_ptr to
 * alive_. The destructor resets alive_ first, so callbacks fired during teardown do nothing. A
 * normal launch shows the panel first and posts the service start; a login launch starts the
 * services and prepares the panel hidden.
 */
#include "App/Qt/TilioAppDelegate.hpp"

#include "App/Qt/QtMainMenu.hpp"
#include "App/Qt/QtPanelEnvironment.hpp"
#include "App/Qt/SettingsWindowController.hpp"
#include "App/Qt/StatusItemController.hpp"
#include "App/TilioActivationController.hpp"
#include "App/TilioMainMenu.hpp"
#include "App/TilioPanelController.hpp"
#include "App/TilioStorePanelAdapter.hpp"
#include "App/X11/X11ActivationPlatform.hpp"
#include "Models/JsonDocumentReader.hpp"
#include "Platform/AlertPresenter.hpp"
#include "Platform/Memory/BlankPageRelease.hpp"
#include "Platform/Logger.hpp"
#include "Platform/Memory/ProcessMemory.hpp"
#include "Platform/TilioDockIconPreference.hpp"
#include "Platform/Qt/QtDockIcon.hpp"
#include "Platform/UserDefaults.hpp"
#include "Platform/Files/UserFolders.hpp"
#include "Services/ApplicationScanner.hpp"
#include "Services/ApplicationUninstaller.hpp"
#include "Services/SocketPrivilegedHelperClient.hpp"
#include "Services/TilioUpdaterController.hpp"
#include "Stores/IconCache.hpp"
#include "Stores/TilioStore.hpp"
#include "Support/TilioL10n.hpp"
#include "Views/ContentView/AppKitTileImageRenderer.hpp"
#include "Views/TilioForegroundLayer.hpp"

namespace tilio {

TilioAppDelegate::TilioAppDelegate(Environment environment) : environment_(std::move(environment)) {}

TilioAppDelegate::~TilioAppDelegate() {
    // The activation controller goes before the platform it was built from; the remaining parts go
    // with the members.
    alive_.reset();
    activationController_.reset();
    activationPlatform_.reset();
    statusItemController_.reset();
    panelController_.reset();
}

std::function<TilioStore*()> TilioAppDelegate::weaklyReturning() {
    std::weak_ptr<char> weak = alive_;
    // Calling store() builds the panel controller if needed; once teardown has begun, the callback
    // returns null.
    return [this, weak]() -> TilioStore* { return weak.expired() ? nullptr : &store(); };
}

std::function<void()> TilioAppDelegate::weakly(std::function<void(TilioAppDelegate&)> action) {
    std::weak_ptr<char> weak = alive_;
    return [this, weak, action = std::move(action)] {
        if (!weak.expired()) action(*this);
    };
}

void TilioAppDelegate::applicationDidFinishLaunching() {
    installMainMenu();
    // An accessory program: no taskbar entry, and closing a window never ends it.
    TilioDockIconPreference::setPresenter(
        [](TilioDockIcon icon) { QtDockIcon::apply(icon, TilioL10n::resourceDirectory()); });
    TilioPanelController& panel = panelController();
    // A launch at login shows nothing; the panel is only warmed up for a later gesture or
    // shortcut.
    if (environment_.launchedAtLogin) {
        showStoredIconStyle();
        startServices();
        panel.prewarmForGestureActivation();
        panel.prepareForBackgroundLaunch();
    } else {
        // The panel's first frame needs neither the services nor the windows' icon: they come right after it is shown.
        panel.show();
        // Posted through weakly, so the service start is skipped if the delegate is gone before
        // the task runs.
        environment_.scheduler.post(weakly([](TilioAppDelegate& d) {
            d.showStoredIconStyle();
            d.startServices();
        }));
    }
    // Runs on both launch paths; it is a static function, so it needs no liveness check.
    environment_.scheduler.postAfter(startSettleDelay, [] { releaseStartMemory(); });
}

// Shown as stored; the preference itself is written only when the user changes it.
void TilioAppDelegate::showStoredIconStyle() {
    QtDockIcon::apply(TilioDockIconPreference::current(environment_.defaults), TilioL10n::resourceDirectory());
}

void TilioAppDelegate::releaseStartMemory() {
    // The layout is read again only when it changes on disk; its parser's buffers need not wait for that.
    JsonDocumentReader::releaseKeptParser();
    // The shown page and its neighbours hold their tiles as pictures by now; the icons drawn
    // into them come back from the disk cache should a tile be drawn again.
    IconCache::shared().clearMemoryCaches();
    // Drawing the tiles on screen read their blank parts in, page by page; those pages go back.
    BlankPageRelease blankPages;
    AppKitTileImageRenderer::cache().forEach(
        [&](const Image& picture) { blankPages.release(picture.data(), picture.byteCount()); });
    ProcessMemory::returnFreeMemory();
}

void TilioAppDelegate::startServices() {
    (void)environment_.updater.standardUpdaterController();
    // The tray item exists only once the services have started: a left click shows the panel, and
    // Settings goes through openSettingsMenuItem.
    statusItemController_ = std::make_unique<StatusItemController>(
        StatusItemController::Services{environment_.defaults, environment_.notifications, environment_.scheduler,
                                       environment_.menus, environment_.updater, environment_.openURL,
                                       environment_.quit},
        weakly([](TilioAppDelegate& d) { d.panelController().show(); }),
        weakly([](TilioAppDelegate& d) { d.openSettingsMenuItem(); }));
    // activationController() builds the X11 platform on its first call.
    if (environment_.startsActivation) activationController().start();
}

void TilioAppDelegate::applicationWillTerminate() {
    // Nothing a carry moved on its way (a page added at an edge, a hand-in) outlives the program.
    if (panelController_) panelController_->cancelCarriedTile();
    // The members are checked directly instead of through the accessors, so termination never
    // builds a part just to stop it.
    if (activationController_) activationController_->stop();
}

bool TilioAppDelegate::applicationShouldHandleReopen(bool) {
    TILIO_LOG_DEBUG("Application", "A second start asked to reopen");
    // A reopen request always shows the panel and reports it as handled.
    panelController().show();
    return true;
}

// The request goes through the panel controller, which calls back into
// settingsWindowController().show; with no pane given, the current selection is kept.
void TilioAppDelegate::openSettingsMenuItem() { panelController().openSettings(std::nullopt); }

SettingsWindowController& TilioAppDelegate::settingsWindowController() {
    if (!settingsWindowController_) {
        SettingsServices services;
        services.defaults = &environment_.defaults;
        services.updater = &environment_.updater;
        services.openURL = environment_.openURL;
        // Accessibility and shortcuts are read only if activation has already started; because the
        // controller is cached, a window built earlier keeps them null.
        services.accessibility = activationPlatform_ ? activationPlatform_->platform().accessibility : nullptr;
        services.shortcuts = activationPlatform_ ? &activationPlatform_->shortcuts() : nullptr;
        services.filePanels = environment_.filePanels;
        services.alerts = environment_.alerts;
        services.store = weaklyReturning();
        services.helperClient = helperClient();
        services.icon = [](const std::string& path, double points, double scale) {
            return IconCache::shared().rasterizedIcon(path, points, scale);
        };
        settingsWindowController_ = std::make_unique<SettingsWindowController>(std::move(services));
    }
    return *settingsWindowController_;
}

std::shared_ptr<TilioPrivilegedHelperClient> TilioAppDelegate::helperClient() {
    // A single client is made and cached in the environment, so the uninstaller and settings share
    // it; a socket path replaces the default only when it is non-empty.
    if (!environment_.helperClient) {
        SocketPrivilegedHelperClient::Options options;
        if (!environment_.helperSocketPath.empty()) options.socketPath = environment_.helperSocketPath;
        environment_.helperClient = std::make_shared<SocketPrivilegedHelperClient>(options);
    }
    return environment_.helperClient;
}

// store_ is only an alias; the store itself belongs to the TilioStorePanelAdapter moved into the
// panel controller.
TilioStore& TilioAppDelegate::store() {
    (void)panelController();
    return *store_;
}

TilioPanelController& TilioAppDelegate::panelController() {
    if (panelController_) return *panelController_;
    Scheduler& scheduler = environment_.scheduler;
    auto dependencies = TilioStore::Dependencies::standard(scheduler);
    dependencies.scanner = std::make_shared<ApplicationScanner>(environment_.applicationRoots);
    dependencies.notificationCenter = &environment_.notifications;
    // A save failure shows a modal warning when an alert presenter exists, and is otherwise
    // silent.
    dependencies.onSaveFailure = [alerts = environment_.alerts](const std::string& problem) {
        if (!alerts) return;
        alerts->runModal({.style = Alert::Style::warning,
                          .messageText = "Tilio cannot save the arrangement of your apps.",
                          .informativeText = "Changes you make are lost when Tilio quits. The layout file could "
                                             "not be written: " + problem,
                          .buttons = {}});
    };
    auto store = std::make_unique<TilioStore>(std::move(dependencies));
    store_ = store.get();

    std::shared_ptr<TilioPrivilegedHelperClient> helper = helperClient();
    ApplicationUninstallerOptions uninstallerOptions;
    uninstallerOptions.helperClient = helper;
    uninstallerOptions.home = UserFolders::current().home();
    uninstallerOptions.scheduler = &scheduler;
    // The uninstall flow gets the wrapped uninstaller and the same helper client.
    panelEnvironment_ = QtPanelEnvironment::forStore(
        *store_, {UninstallEngine::wrapping(std::make_shared<ApplicationUninstaller>(uninstallerOptions)), helper});
    std::weak_ptr<char> weak = alive_;
    panelController_ = std::make_unique<TilioPanelController>(
        TilioPanelController::Services{scheduler, environment_.notifications, environment_.defaults,
                                       *panelEnvironment_},
        std::make_unique<TilioStorePanelAdapter>(std::move(store)),
        [this, weak](std::optional<SettingsPane> pane) {
            // Opening settings goes through the weak check, so a panel callback after teardown
            // does nothing.
            if (!weak.expired()) settingsWindowController().show(pane);
        });
    return *panelController_;
}

TilioActivationController& TilioAppDelegate::activationController() {
    if (activationController_) return *activationController_;
    activationPlatform_ = std::make_unique<X11ActivationPlatform>(environment_.scheduler, environment_.defaults,
                                                                  environment_.x11Display);
    std::weak_ptr<char> weak = alive_;
    TilioActivationController::Callbacks callbacks;
    callbacks.onShow = weakly([](TilioAppDelegate& d) { d.panelController().show(); });
    callbacks.onHide = weakly([](TilioAppDelegate& d) { d.panelController().hide(); });
    callbacks.onTrackpadGestureEvent = [this, weak](const TilioGlobalTrackpadGestureEvent& event) {
        if (!weak.expired()) handleTrackpadGestureEvent(event);
    };
    activationController_ = std::make_unique<TilioActivationController>(std::move(callbacks),
                                                                         activationPlatform_->platform());
    return *activationController_;
}

void TilioAppDelegate::handleTrackpadGestureEvent(const TilioGlobalTrackpadGestureEvent& event) {
    TilioPanelController& panel = panelController();
    using Kind = TilioGlobalTrackpadGestureEvent::Kind;
    switch (event.kind) {
    case Kind::began: panel.beginInteractiveTrackpadGesture(event.direction); break;
    case Kind::changed:
        // The openness is the gesture's starting openness plus the accumulated delta: start 0.2
        // and delta 0.5 apply 0.7. Updates arriving with no gesture in progress are dropped.
        if (auto start = panel.interactiveGestureStartOpenness())
            panel.applyInteractiveGestureOpenness(*start + event.opennessDelta);
        break;
    case Kind::committed: panel.finishInteractiveTrackpadGesture(event.direction); break;
    case Kind::cancelled:
        // A cancel is passed on only while a gesture is in progress.
        if (panel.interactiveGestureStartOpenness()) panel.cancelInteractiveTrackpadGesture();
        break;
    }
}

void TilioAppDelegate::installMainMenu() {
    // The Settings item goes through the weak wrapper, and Quit does nothing when no quit function
    // was given.
    mainMenu_ = std::make_unique<QtMainMenu>(
        TilioMainMenu::make(weakly([](TilioAppDelegate& d) { d.openSettingsMenuItem(); }),
                            [quit = environment_.quit] {
                                if (quit) quit();
                            }));
}

}  // namespace tilio
