#pragma once

#include <memory>
#include <vector>

#include "App/Qt/QtPanelEnvironment.hpp"
#include "App/Qt/TilioPanel.hpp"
#include "App/TilioPanelController.hpp"
#include "App/TilioStorePanelAdapter.hpp"
#include "Platform/ApplicationLauncher.hpp"
#include "Platform/ManualScheduler.hpp"
#include "Platform/Url.hpp"
#include "Platform/UserDefaults.hpp"
#include "Platform/UserFolders.hpp"
#include "Stores/LayoutStorage.hpp"
#include "Stores/TilioStore.hpp"
#include "Views/TilioForegroundLayer.hpp"
#include "fixtures/QtTestApplication.hpp"
#include "fixtures/SampleHome.hpp"
#include "fixtures/TemporaryFolder.hpp"

namespace tilio::testing {

struct MemoryLayoutStorage : LayoutStorage {
    std::vector<LaunchPage> pages;
    std::vector<LaunchPage> loadPages() override { return pages; }
    void savePages(const std::vector<LaunchPage>& saved) override { pages = saved; }
};

struct RecordingLauncher : ApplicationLauncher {
    std::vector<std::filesystem::path> opened;
    void openApplication(const std::filesystem::path& bundle, Completion completion) override {
        opened.push_back(bundle);
        completion(LaunchedApplication{4242, bundle / "Contents/MacOS/app"});
    }
};

// The sample home's applications laid out as pages of 35.
inline std::vector<LaunchPage> samplePages(const fixtures::SampleHomeLayout& home) {
    std::vector<LaunchPage> pages;
    std::int64_t index = 0;
    for (const auto& app : fixtures::SampleHome::applications()) {
        if (app.spec.rawInfoPlist) continue;
        if (index % 35 == 0) pages.push_back(LaunchPage{Uuid::random(), std::int64_t(pages.size()), {}});
        LaunchItem item;
        item.id = Uuid::random();
        const auto bundle = home.roots[app.root] / app.subfolder / app.spec.fileName;
        item.displayName = app.spec.displayName.value_or(
            app.spec.bundleName.value_or(std::filesystem::path(app.spec.fileName).stem().string()));
        item.url = Url::fileUrl(bundle, true);
        item.sourcePath = bundle.string();
        item.bundleIdentifier = app.spec.bundleIdentifier;
        item.sortIndex = index % 35;
        pages.back().items.push_back(item);
        ++index;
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
        static fixtures::TemporaryFolder folder{"tilio-panel"};
        static const fixtures::SampleHomeLayout layout = fixtures::SampleHome::write(folder.path());
        return layout;
    }
    const fixtures::SampleHomeLayout& home = sampleHome();
    std::shared_ptr<MemoryLayoutStorage> storage = std::make_shared<MemoryLayoutStorage>();
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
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
        TilioStore::Dependencies dependencies;
        dependencies.scheduler = &scheduler;
        dependencies.storage = storage;
        dependencies.launcher = launcher;
        dependencies.homeFolder = home.home;
        dependencies.notificationCenter = &center;
        auto owned = std::make_unique<TilioStore>(std::move(dependencies));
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
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UserDefaults::setStandard(nullptr);
        NotificationCenter::setDefaultCenter(nullptr);
        Scheduler::setMain(nullptr);
    }

    TilioPanel* panel() const { return static_cast<TilioPanel*>(controller->panel()); }
    TilioForegroundLayer* foreground() const {
        auto* p = panel();
        return p ? p->findChild<TilioForegroundLayer*>() : nullptr;
    }
};

}  // namespace tilio::testing
