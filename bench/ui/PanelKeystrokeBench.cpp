// One keystroke into the launch panel's search field over 1,000 applications,
// on the offscreen platform:
//   KeystrokeToComposedResults: the key reaches the field, the store searches,
//     the panel re-renders, and its first results page is composed into an image.
//   KeystrokeWithoutComposing: the same up to the re-render, without drawing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <cstdlib>
#include <memory>

#include "Platform/ManualScheduler.hpp"
#include "Platform/Qt/QtIconImageReader.hpp"
#include "Platform/Url.hpp"
#include "Platform/UserDefaults.hpp"
#include "Platform/UserFolders.hpp"
#include "Services/ApplicationScanner.hpp"
#include "Services/TilioDatabase.hpp"
#include "Stores/DatabaseLayoutStorage.hpp"
#include "Stores/IconCache.hpp"
#include "Stores/TilioStore.hpp"
#include "Views/ContentView/SearchTextField.hpp"
#include "Views/TilioForegroundLayer.hpp"
#include "fixtures/SampleHome.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;

namespace {

constexpr int kApplications = 1000;

struct Panel {
    fixtures::TemporaryFolder folder{"tilio-bench-keystroke"};
    std::filesystem::path home = folder / "home";
    ManualScheduler scheduler;
    NotificationCenter center;
    UserDefaults defaults;
    std::unique_ptr<TilioStore> store;
    std::unique_ptr<TilioForegroundLayer> layer;

    Panel() {
        std::filesystem::create_directories(home / "Applications");
        fixtures::SampleHome::writeManyApplications(home / "Applications", kApplications);
        UserFolders::setCurrent(home);
        Scheduler::setMain(&scheduler);
        NotificationCenter::setDefaultCenter(&center);
        UserDefaults::setStandard(&defaults);
        auto items = ApplicationScanner({home / "Applications"}).scanNow().items;
        std::vector<LaunchPage> pages;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i % 35 == 0) pages.push_back(LaunchPage{Uuid::random(), std::int64_t(pages.size()), {}});
            items[i].sortIndex = std::int64_t(i % 35);
            pages.back().items.push_back(items[i]);
        }
        const auto database = TilioDatabase::defaultDatabaseURL();
        (void)TilioDatabase(database).savePages(pages);

        IconCache::setShared(std::make_shared<IconCache>(std::make_shared<QtIconImageReader>(), std::nullopt, scheduler));
        TilioForegroundLayer::setIconSource([](const LaunchItem& item, double points, double scale) {
            return IconCache::shared().rasterizedIcon(Url::filePath(item.url).value_or(item.sourcePath).string(),
                                                      points, scale);
        });
        TilioStore::Dependencies dependencies;
        dependencies.scheduler = &scheduler;
        dependencies.storage =
            std::make_shared<DatabaseLayoutStorage>(std::make_shared<TilioDatabase>(database, &scheduler));
        dependencies.homeFolder = home;
        dependencies.notificationCenter = &center;
        store = std::make_unique<TilioStore>(std::move(dependencies));
        store->prepareCachedApplicationsForPresentation();
        layer = std::make_unique<TilioForegroundLayer>(*store, [] {}, [] {}, [] {}, [] {}, [](bool) {}, [] {}, true);
        layer->resize(1280, 800);
        layer->show();
        layer->searchField().setFocus();
        scheduler.runUntilIdle();
        (void)layer->grab();  // icons of the first page rasterised once, as after the first frame
    }
    ~Panel() {
        layer.reset();
        store.reset();
        TilioForegroundLayer::setIconSource({});
        IconCache::setShared(nullptr);
        UserDefaults::setStandard(nullptr);
        NotificationCenter::setDefaultCenter(nullptr);
        Scheduler::setMain(nullptr);
    }
    static std::unique_ptr<Panel>& instance() {
        static std::unique_ptr<Panel> panel;
        return panel;
    }
    static Panel& shared() {
        if (!instance()) instance() = std::make_unique<Panel>();
        return *instance();
    }
    // The key 'p' pressed and released in the field.
    void typeP() {
        SearchTextField& field = layer->searchField();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, "p");
        QApplication::sendEvent(&field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_P, Qt::NoModifier, "p");
        QApplication::sendEvent(&field, &release);
        scheduler.runUntilIdle();  // the panel follows on the next turn of the main queue
    }
    // A query whose next character the benchmark types: "Bench Ap" + 'p'.
    void prepareQuery() {
        store->setSearchQuery("Bench Ap");
        scheduler.runUntilIdle();
    }
};

void KeystrokeToComposedResults(benchmark::State& state) {
    Panel& panel = Panel::shared();
    std::size_t results = 0;
    for (auto _ : state) {
        state.PauseTiming();
        panel.prepareQuery();
        state.ResumeTiming();
        panel.typeP();
        QImage frame = panel.layer->grab().toImage();
        benchmark::DoNotOptimize(frame.constBits());
        state.PauseTiming();
        results = panel.layer->pageCount() ? panel.layer->pages()[0].size() : 0;
        state.ResumeTiming();
    }
    state.counters["firstPageTiles"] = double(results);
    state.counters["query"] = double(panel.store->searchQuery() == "Bench App");
}
BENCHMARK(KeystrokeToComposedResults)->Unit(benchmark::kMillisecond);

void KeystrokeWithoutComposing(benchmark::State& state) {
    Panel& panel = Panel::shared();
    for (auto _ : state) {
        state.PauseTiming();
        panel.prepareQuery();
        state.ResumeTiming();
        panel.typeP();
        benchmark::DoNotOptimize(panel.layer->keyboardSelectionID());
    }
}
BENCHMARK(KeystrokeWithoutComposing)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Panel::instance().reset();  // before the application goes
    return 0;
}
