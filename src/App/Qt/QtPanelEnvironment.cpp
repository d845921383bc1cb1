/*
 * Backs the panel with Qt: screens and cursor position are read from the running application, and
 * makePanel builds a TilioPanel holding a background layer and the foreground made by the content
 * factory. Panels and monitors are handed out with deleters that hide or destroy the underlying Qt
 * objects, deferring deletion where an event may still be in flight. forStore sets up the factory
 * over a store and the cache clearer that clearImageMemoryCaches runs.
 */
#include "App/Qt/QtPanelEnvironment.hpp"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QWidget>

#include "App/Qt/TilioPanel.hpp"
#include "Platform/Memory/ProcessMemory.hpp"
#include "Platform/Qt/QtGeometry.hpp"
#include "Platform/Qt/QtOutsideClickMonitor.hpp"
#include "Stores/IconCache.hpp"
#include "Views/ContentView/AppKitTileImageRenderer.hpp"
#include "Views/TilioBackgroundLayer.hpp"
#include "Views/TilioForegroundLayer.hpp"

namespace tilio {

namespace {
// Fields are given in Screen's member order: full geometry, available geometry, device pixel
// ratio, name.
Screen fromQScreen(const QScreen& screen) {
    return {qt::fromQt(screen.geometry()), qt::fromQt(screen.availableGeometry()), screen.devicePixelRatio(),
            screen.name().toStdString()};
}
}  // namespace

QtPanelEnvironment::QtPanelEnvironment(ContentFactory foreground, BackgroundFactory background)
    : foreground_(std::move(foreground)), background_(std::move(background)) {}

std::vector<Screen> QtPanelEnvironment::screens() const {
    std::vector<Screen> result;
    for (const QScreen* screen : QGuiApplication::screens()) result.push_back(fromQScreen(*screen));
    return result;
}

std::optional<Screen> QtPanelEnvironment::mainScreen() const {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return fromQScreen(*screen);
    return std::nullopt;
}

Point QtPanelEnvironment::mouseLocation() const { return qt::fromQt(QCursor::pos()); }

std::shared_ptr<TilioPanelSurface> QtPanelEnvironment::makePanel(const std::optional<Screen>& screen,
                                                                TilioPanelCallbacks callbacks) {
    // With no screen, the panel falls back to a 1280 by 800 frame at the origin.
    const Rect frame = screen ? screen->frame : Rect{0, 0, 1280, 800};
    // The window is 20 pixels taller than the frame: a 1920 by 1080 screen at (0, 0) gives a 1920
    // by 1100 panel there.
    auto* panel = new TilioPanel({frame.minX(), frame.minY(), frame.width(), frame.height() + 20});
    // A set background factory replaces the default layer; composeAhead runs only when what it
    // returns is a TilioBackgroundLayer.
    QWidget* background = background_ ? background_() : new TilioBackgroundLayer();
    // The first frame needs the background as much as the grid: it is composed while the grid is built.
    if (auto* layer = qobject_cast<TilioBackgroundLayer*>(background)) layer->composeAhead(panel->size());
    panel->setContent(background, foreground_(callbacks));
    // The last reference may go while one of the panel's views is handling an event.
    return std::shared_ptr<TilioPanelSurface>(panel, [](TilioPanelSurface* surface) {
        auto* window = static_cast<TilioPanel*>(surface);
        // Hidden at once so it leaves the screen now, although deletion waits for the event loop.
        window->hide();
        window->deleteLater();
    });
}

TilioPanelEnvironment::MonitorToken QtPanelEnvironment::installOutsideClickMonitor(const TilioPanelSurface* panel,
                                                                                   std::function<void()> handler) {
    // The casts require the surface to be a TilioPanel; a null panel gives the monitor a null
    // window.
    auto* window = panel ? const_cast<TilioPanel*>(static_cast<const TilioPanel*>(panel)) : nullptr;
    auto* monitor = new QtOutsideClickMonitor(window, std::move(handler));
    return MonitorToken(monitor, [](void* m) { static_cast<QtOutsideClickMonitor*>(m)->deleteLater(); });
}

TilioPanelEnvironment::MonitorToken QtPanelEnvironment::observeScreenChanges(std::function<void()> handler) {
    // Every connection uses the watcher as its context, so deleting it through the token
    // disconnects them all.
    auto* watcher = new QObject();
    auto changed = [handler = std::move(handler)] { handler(); };
    auto watch = [watcher, changed](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, watcher, changed);
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    // An added screen is watched from then on and also reported as a change; a removed screen is
    // only reported.
    QObject::connect(qApp, &QGuiApplication::screenAdded, watcher, [watch, changed](QScreen* screen) {
        watch(screen);
        changed();
    });
    QObject::connect(qApp, &QGuiApplication::screenRemoved, watcher, changed);
    return MonitorToken(watcher, [](void* w) { delete static_cast<QObject*>(w); });
}

bool QtPanelEnvironment::hasVisibleWindowOtherThan(const TilioPanelSurface* panel) const {
    const QWidget* panelWindow = panel ? static_cast<const TilioPanel*>(panel) : nullptr;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window == panelWindow) continue;
        const Qt::WindowType type = window->windowType();
        // Popups, tooltips and splash screens do not count, so an open menu alone never makes this
        // true.
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen) continue;
        return true;
    }
    return false;
}

void QtPanelEnvironment::hideApplication() {
    // Every window of the program is already ordered out by then; the window
    // manager hands the focus back to the window that had it before.
}

void QtPanelEnvironment::unhideAndActivateApplication() {}

void QtPanelEnvironment::clearImageMemoryCaches() {
    if (clearCaches_) clearCaches_();
}

std::unique_ptr<QtPanelEnvironment> QtPanelEnvironment::forStore(TilioStore& store,
                                                                 UninstallForegroundLayerFlow::Services uninstall) {
    TilioStore* storePointer = &store;
    // The store is captured by pointer, so it must outlive the environment and every foreground
    // layer it makes.
    auto environment = std::make_unique<QtPanelEnvironment>([storePointer, uninstall](const TilioPanelCallbacks& c) {
        auto* layer = new TilioForegroundLayer(*storePointer, c.onDismiss, c.onLaunchApp, c.onOpenSettings,
                                               c.onOpenUninstallerSettings, c.onModalInteractionChanged,
                                               c.onRestoreFocusAfterModalInteraction,
                                               TilioForegroundLayer::detectFullDiskAccess());
        if (uninstall.engine) UninstallForegroundLayerFlow::attach(*layer, *storePointer, c, uninstall);
        return layer;
    });
    // Both image caches are emptied before free memory is returned to the system, so what they
    // release can go back with it.
    environment->setImageCacheClearer([] {
        IconCache::shared().clearMemoryCaches();
        AppKitTileImageRenderer::cache().clear();
        ProcessMemory::returnFreeMemory();
    });
    return environment;
}

}  // namespace tilio
