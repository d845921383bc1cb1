// One keystroke into the launch panel's search field over 1,000 applications,
// on the offscreen platform:
//   KeystrokeToComposedResults: the key reaches the field, the store searches,
//     the panel re-renders, and its first results page is composed into an image;
//     an error when that image does not show every tile of the page.
//   KeystrokeWithoutComposing: the same up to the re-render, without drawing.
#include <QImage>
#include <QKeyEvent>
#include <QTransform>
#include <memory>
#include <string>

#include "DrawnTiles.hpp"
#include "OffscreenPanelBench.hpp"
#include "Platform/Files/UserFolders.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Platform/UserDefaults.hpp"
#include "ProgramStartHome.hpp"
#include "Services/TilioDatabase.hpp"
#include "Stores/DatabaseLayoutStorage.hpp"
#include "Stores/TilioStore.hpp"
#include "Views/ContentView/SearchTextField.hpp"

using namespace tilio;

namespace {

constexpr int kApplications = 1000;

struct Panel {
    bench::ProgramStartHome cached{"tilio-bench-keystroke", kApplications};
    std::filesystem::path home = cached.home;
    ManualScheduler scheduler;
    NotificationCenter center;
    UserDefaults defaults;
    std::unique_ptr<TilioStore> store;
    std::unique_ptr<TilioForegroundLayer> layer;
    bench::DrawnTileCounter tileCounter;

    Panel() {
        UserFolders::setCurrent(home);
        Scheduler::setMain(&scheduler);
        NotificationCenter::setDefaultCenter(&center);
        UserDefaults::setStandard(&defaults);
        const auto database = TilioDatabase::defaultDatabaseURL();
        bench::useNewIconCache(scheduler, std::nullopt);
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
        bench::releaseIconCache();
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
    bool typedP() const { return store->searchQuery() == "Bench App"; }
    // The results page's tiles `frame` shows, against the layer drawn without its parts.
    bench::DrawnTiles drawnTiles(const QImage& frame) {
        layer->QWidget::render(&tileCounter.backdrop(frame), QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return tileCounter.count(frame, *layer, QTransform());
    }
};

void KeystrokeToComposedResults(benchmark::State& state) {
    Panel& panel = Panel::shared();
    bench::DrawnTiles results;
    for (auto _ : state) {
        state.PauseTiming();
        panel.prepareQuery();
        state.ResumeTiming();
        panel.typeP();
        QImage frame = panel.layer->grab().toImage();
        benchmark::DoNotOptimize(frame.constBits());
        state.PauseTiming();
        results = panel.drawnTiles(frame);
        const bool typed = panel.typedP();
        state.ResumeTiming();
        if (!typed) {
            state.SkipWithError("the key did not reach the search");
            break;
        }
        if (const std::string fault = results.fault("the results frame"); !fault.empty()) {
            state.SkipWithError(fault.c_str());
            break;
        }
    }
    state.counters["firstPageTiles"] = double(results.drawn);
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
        if (!panel.typedP()) {
            state.SkipWithError("the key did not reach the search");
            break;
        }
    }
}
BENCHMARK(KeystrokeWithoutComposing)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runOffscreenBenchmarks(argc, argv, [] { Panel::instance().reset(); });
}
