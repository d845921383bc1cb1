// The launcher's start-up and summon paths, on the offscreen platform:
//   ColdStartToFirstFrame: a fresh store reads a cached layout of 300
//     applications, the panel is built, shown and its first frame composed;
//     an error when that frame does not show every tile of the first page.
//   WarmSummonToAnimationStart: show() of a parked panel until its
//     presentation animation has been set up; an error when none was.
#include <QImage>
#include <QTransform>
#include <memory>
#include <string>

#include "App/Qt/QtPanelEnvironment.hpp"
#include "App/Qt/TilioPanel.hpp"
#include "App/TilioPanelController.hpp"
#include "App/TilioStorePanelAdapter.hpp"
#include "DrawnTiles.hpp"
#include "OffscreenPanelBench.hpp"
#include "Platform/Files/UserFolders.hpp"
#include "Platform/Layers/Layer.hpp"
#include "Platform/Qt/LayerWidget.hpp"
#include "Platform/Qt/QtGeometry.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Platform/UserDefaults.hpp"
#include "ProgramStartHome.hpp"
#include "Services/ApplicationScanner.hpp"
#include "Services/TilioDatabase.hpp"
#include "Stores/DatabaseLayoutStorage.hpp"
#include "Stores/IconCache.hpp"
#include "Stores/TilioStore.hpp"
#include "Views/TilioBackgroundLayer.hpp"

using namespace tilio;

namespace {

constexpr int kApplications = 300;

// 300 bundles and a layout file of them, made once for the whole run.
struct CachedLayout {
    bench::ProgramStartHome cached{"tilio-bench-panel", kApplications};
    std::filesystem::path home = cached.home;
    std::filesystem::path database;

    CachedLayout() {
        UserFolders::setCurrent(home);
        database = TilioDatabase::defaultDatabaseURL();
    }
    static CachedLayout& shared() {
        static CachedLayout layout;
        return layout;
    }
};

// The program's parts, with the store and panel made on demand.
struct Launcher {
    ManualScheduler scheduler;
    NotificationCenter center;
    UserDefaults defaults;
    TilioStore* store = nullptr;
    std::unique_ptr<QtPanelEnvironment> environment;
    std::unique_ptr<TilioPanelController> controller;

    explicit Launcher(const CachedLayout& layout) {
        Scheduler::setMain(&scheduler);
        NotificationCenter::setDefaultCenter(&center);
        UserDefaults::setStandard(&defaults);
        TilioStore::Dependencies dependencies;
        dependencies.scheduler = &scheduler;
        dependencies.storage = std::make_shared<DatabaseLayoutStorage>(
            std::make_shared<TilioDatabase>(layout.database, &scheduler));
        dependencies.scanner = std::make_shared<ApplicationScanner>(std::vector{layout.home / "Applications"});
        dependencies.homeFolder = layout.home;
        dependencies.notificationCenter = &center;
        auto owned = std::make_unique<TilioStore>(std::move(dependencies));
        store = owned.get();
        environment = QtPanelEnvironment::forStore(*store);
        controller = std::make_unique<TilioPanelController>(
            TilioPanelController::Services{scheduler, center, defaults, *environment},
            std::make_unique<TilioStorePanelAdapter>(std::move(owned)), [](std::optional<SettingsPane>) {});
    }
    ~Launcher() {
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UserDefaults::setStandard(nullptr);
        NotificationCenter::setDefaultCenter(nullptr);
        Scheduler::setMain(nullptr);
    }
    TilioPanel& panel() const { return *static_cast<TilioPanel*>(controller->panel()); }
    QImage composeFrame() { return panel().grab().toImage(); }
    // The first page's tiles `frame` shows, against the background view drawn alone.
    bench::DrawnTiles drawnTiles(const QImage& frame, bench::DrawnTileCounter& counter) const {
        TilioPanel& window = panel();
        auto* foreground = window.findChild<TilioForegroundLayer*>();
        auto* background = window.findChild<TilioBackgroundLayer*>();
        LayerWidget* hosting = window.foregroundHostingView();
        if (!foreground || !background || !hosting) return {};
        background->render(&counter.backdrop(frame), background->mapTo(&window, QPoint()));
        // The hosting view draws its content transformed about its top left, as its layer presents it.
        const QPoint hostingOrigin = hosting->mapTo(&window, QPoint());
        const QTransform layerToFrame = QTransform::fromTranslate(foreground->x(), foreground->y()) *
                                        qt::toQt(hosting->layer().presentation().transform) *
                                        QTransform::fromTranslate(hostingOrigin.x(), hostingOrigin.y());
        return counter.count(frame, *foreground, layerToFrame);
    }
};

void setUpIcons(Scheduler& scheduler) {
    bench::useNewIconCache(scheduler, IconCache::defaultDiskDirectory(UserFolders::current()));
}

void ColdStartToFirstFrame(benchmark::State& state) {
    CachedLayout& layout = CachedLayout::shared();
    bench::DrawnTileCounter counter;
    bench::DrawnTiles tiles;
    for (auto _ : state) {
        auto launcher = std::make_unique<Launcher>(layout);
        setUpIcons(launcher->scheduler);  // a new process: empty memory caches, icons on disk
        launcher->controller->show();
        QImage frame = launcher->composeFrame();
        benchmark::DoNotOptimize(frame.constBits());
        state.PauseTiming();
        tiles = launcher->drawnTiles(frame, counter);
        launcher->scheduler.runUntilIdle();  // lets the disk cache fill, as a running program would
        launcher.reset();
        state.ResumeTiming();
        if (const std::string fault = tiles.fault("the first frame"); !fault.empty()) {
            state.SkipWithError(fault.c_str());
            break;
        }
    }
    state.counters["tilesOnFirstPage"] = double(tiles.drawn);
}
BENCHMARK(ColdStartToFirstFrame)->Unit(benchmark::kMillisecond);

// Why the summon just made started no presentation, none when it did: the panel shown, fading in
// from transparent and scaling to its resting size, both under way.
const char* presentationFault(const TilioPanelController& controller) {
    TilioPanelSurface* panel = controller.panel();
    if (!panel || !controller.isPanelVisible()) return "the summon did not show the panel";
    Layer& window = panel->windowLayer();
    const LayerAnimation* fade = window.animation(TilioPanelController::alphaAnimationKey);
    if (!fade || fade->from != LayerValue(0.0) || fade->to != LayerValue(1.0) || fade->hasEnded(window.now()))
        return "the summon started no fade-in";
    Layer* foreground = panel->foregroundLayer();
    const LayerAnimation* scale = foreground ? foreground->animation(TilioPanelController::scaleAnimationKey) : nullptr;
    if (!scale || scale->to != LayerValue(AffineTransform{}) || scale->from == scale->to ||
        scale->hasEnded(foreground->now()))
        return "the summon started no scale animation";
    return nullptr;
}

void WarmSummonToAnimationStart(benchmark::State& state) {
    CachedLayout& layout = CachedLayout::shared();
    Launcher launcher(layout);
    setUpIcons(launcher.scheduler);
    launcher.controller->show();
    launcher.scheduler.advance(1);
    for (auto _ : state) {
        state.PauseTiming();
        launcher.controller->hide();
        launcher.scheduler.advance(0.3);  // parked
        state.ResumeTiming();
        launcher.controller->show();
        benchmark::DoNotOptimize(launcher.controller->panel());
        state.PauseTiming();
        const char* fault = presentationFault(*launcher.controller);
        state.ResumeTiming();
        if (fault) {
            state.SkipWithError(fault);
            break;
        }
    }
}
BENCHMARK(WarmSummonToAnimationStart)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench::runOffscreenBenchmarks(argc, argv); }
