/*
 * Builds a real panel controller, store and Qt panel over a sample home written once per process,
 * with in-memory page storage and a launcher that only records, all running on a manual scheduler.
 * The constructor installs the scheduler, notification centre, defaults, user folder and icon
 * cache as process-wide shared instances before it builds the store and controller. The destructor
 * tears the controller down first and flushes deferred deletions while those instances are still
 * installed, then clears them, so each fixture's lifetime bounds that global state.
 */
#pragma once

#include <memory>
#include <vector>

#include "App/Qt/QtPanelEnvironment.hpp"
#include "App/Qt/TilioPanel.hpp"
#include "App/TilioPanelController.hpp"
#include "App/TilioStorePanelAdapter.hpp"
#include "Platform/Processes/ApplicationLauncher.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Platform/Qt/QtIconImageReader.hpp"
#include "Platform/Files/Url.hpp"
#include "Services/ApplicationScanner.hpp"
#include "Stores/IconCache.hpp"
#include "Platform/UserDefaults.hpp"
#include "Platform/Files/UserFolders.hpp"
#include "Stores/LayoutStorage.hpp"
#include "Stores/TilioStore.hpp"
#include "Views/TilioForegroundLayer.hpp"
#include "fixtures/QtTestApplication.hpp"
#include "fixtures/SampleHome.hpp"
#include "fixtures/TemporaryFolder.hpp"

namespace tilio::testing {

// Keeps pages in memory: loadPages returns a copy of the saved vector, and savePages replaces it
// whole.
struct MemoryLayoutStorage : LayoutStorage {
    std::vector<LaunchPage> pages;
    std::vector<LaunchPage> loadPages() override { return pages; }
    void savePages(const std::vector<LaunchPage>& saved) override { pages = saved; }
};

struct RecordingLauncher : ApplicationLauncher {
    std::vector<std::filesystem::path> opened;
    // Completes at once, with a fixed process id and an executable path under the bundle, so a
    // launch never waits on time.
    void openApplication(const std::filesystem::path& bundle, Completion completion) override {
        opened.push_back(bundle);
        completion(LaunchedApplication{4242, bundle / "Contents/MacOS/app"});
    }
};

// The sample home's applications, as the scanner finds them, laid out as pages of 35.
inline std::vector<LaunchPage> samplePages(const fixtures::SampleHomeLayout& home) {
    auto items = ApplicationScanner(home.roots).scanNow().items;
    std::vector<LaunchPage> pages;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The page is created before back() is used, so back() never runs on an empty vector; with
        // no items the result is empty. For 36 items, page 0 holds items 0 to 34 with sortIndex 0
        // to 34, and page 1 holds item 35 with sortIndex 0.
        if (i % 35 == 0) pages.push_back(LaunchPage{Uuid::random(), std::int64_t(pages.size()), {}});
        items[i].sortIndex = std::int64_t(i % 35);
        pages.back().items.push_back(items[i]);
    }
    return pages;
}

// A real panel controller, store and Qt panel over the sample home, on virtual time.
struct PanelWindowFixture {
    ManualScheduler scheduler{100.0};
    NotificationCenter center;
    UserDefaults defaults;
    // One sample home for the whole program; the tests only read it.
    static const fixtures::SampleHomeLayout& sampleHome() {
        // Function-local statics build the folder and layout on first call and keep them until the
        // program exits.
        static fixtures::TemporaryFolder folder{"tilio-panel"};
        static const fixtures::SampleHomeLayout layout = fixtures::SampleHome::write(folder.path());
        return layout;
    }
    const fixtures::SampleHomeLayout& home = sampleHome();
    std::shared_ptr<MemoryLayoutStorage> storage = std::make_shared<MemoryLayoutStorage>();
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    // Not owning: the store is moved into TilioStorePanelAdapter, which the controller owns, so
    // this pointer is valid only while the controller lives.
    TilioStore* store = nullptr;
    std::unique_ptr<QtPanelEnvironment> environment;
    std::unique_ptr<TilioPanelController> controller;
    std::vector<std::optional<SettingsPane>> settingsOpened;

    PanelWindowFixture() {
        qtTestApplication();
        Scheduler::setMain(&scheduler);
        NotificationCenter::setDefaultCenter(&center);
        UserDefaults::setStandard(&defaults);
        UserFolders::setCurrent(home.home);
        storage->pages = samplePages(home);
        IconCache::setShared(std::make_shared<IconCache>(std::make_shared<QtIconImageReader>(), std::nullopt, scheduler));
        // Looks an item's icon up by its URL's file path, falling back to its sourcePath when the
        // URL is not a file.
        TilioForegroundLayer::setIconSource([](const LaunchItem& item, double points, double scale) {
            return IconCache::shared().rasterizedIcon(Url::filePath(item.url).value_or(item.sourcePath).string(),
                                                      points, scale);
        });
        TilioStore::Dependencies dependencies;
        dependencies.scheduler = &scheduler;
        dependencies.storage = storage;
        dependencies.launcher = launcher;
        dependencies.homeFolder = home.home;
        dependencies.notificationCenter = &center;
        auto owned = std::make_unique<TilioStore>(std::move(dependencies));
        // Must be set before the environment's factory can run, since that lambda dereferences
        // store.
        store = owned.get();
        environment = std::make_unique<QtPanelEnvironment>([this](const TilioPanelCallbacks& c) {
            return new TilioForegroundLayer(*store, c.onDismiss, c.onLaunchApp, c.onOpenSettings,
                                            c.onOpenUninstallerSettings, c.onModalInteractionChanged,
                                            c.onRestoreFocusAfterModalInteraction,
                                            TilioForegroundLayer::detectFullDiskAccess());
        });
        controller = std::make_unique<TilioPanelController>(
            TilioPanelController::Services{scheduler, center, defaults, *environment},
            std::make_unique<TilioStorePanelAdapter>(std::move(owned)),
            [this](std::optional<SettingsPane> pane) { settingsOpened.push_back(pane); });
    }
    ~PanelWindowFixture() {
        // The controller goes first so the panel is torn down while the shared instances it uses
        // are still installed; flushing deferred deletes then destroys any widgets queued with
        // deleteLater.
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TilioForegroundLayer::setIconSource({});
        IconCache::setShared(nullptr);
        UserDefaults::setStandard(nullptr);
        NotificationCenter::setDefaultCenter(nullptr);
        Scheduler::setMain(nullptr);
    }

    // Null when no panel is built; the cast assumes the controller's panel is always a TilioPanel.
    TilioPanel* panel() const { return static_cast<TilioPanel*>(controller->panel()); }
    TilioForegroundLayer* foreground() const {
        auto* p = panel();
        return p ? p->findChild<TilioForegroundLayer*>() : nullptr;
    }
};

}  // namespace tilio::testing
