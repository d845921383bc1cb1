// The paged grid at 1512 × 982 points, 2 pixels a point, on the offscreen platform:
//   PageCold: a new grid configured with a page of 35 applications and that
//     page rendered, with no tile pictures cached (icons are in memory).
//   PageFromCache: the same with every tile picture already cached.
//   SlideFrame: one composed frame of the grid half-way through a page slide.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>

#include "Platform/Qt/LayerCompositor.hpp"
#include "Platform/Qt/QtIconImageReader.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Services/ApplicationScanner.hpp"
#include "Stores/IconCache.hpp"
#include "Views/ContentView/AppKitPagedGridNSView.hpp"
#include "Views/ContentView/AppKitTileImageRenderer.hpp"
#include "fixtures/SampleHome.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;

namespace {

// Shared fixture for all three benchmarks: the main scheduler, an icon cache kept only in memory
// (no disk directory), and three pages of 35 items built from the sample home's scanned
// applications.
struct Setup {
    fixtures::TemporaryFolder folder{"tilio-bench-grid"};
    ManualScheduler scheduler{100.0};
    std::vector<std::vector<LaunchItem>> pages;

    Setup() {
        Scheduler::setMain(&scheduler);
        IconCache::setShared(std::make_shared<IconCache>(std::make_shared<QtIconImageReader>(), std::nullopt, scheduler));
        const auto home = fixtures::SampleHome::write(folder.path());
        const auto items = ApplicationScanner(home.roots).scanNow().items;
        pages.resize(3);
        // Items are taken round-robin: with 20 scanned items, the first page holds items 0–19 and
        // then 0–14 again, and the next page continues from 15.
        std::size_t next = 0;
        for (auto& page : pages)
            for (int k = 0; k < 35; ++k) {
                LaunchItem item = items[next++ % items.size()];
                // Each copy gets a fresh id, so repeated applications still have ids of their own.
                item.id = Uuid::random();
                page.push_back(item);
            }
    }
    // Built once, on the first benchmark that asks, and reused by the others.
    static Setup& shared() {
        static Setup setup;
        return setup;
    }

    AppKitPagedGridNSView::Configuration configuration() const {
        AppKitPagedGridNSView::Configuration c;
        c.pages = pages;
        c.geometry = {7, 5, 1512, 982, 120.96, 220, 854};
        c.isReorderingEnabled = false;
        return c;
    }
};

// A new grid 1512 × 982 points at backing scale 2, configured with the three pages; the caller
// owns it, and its destruction ends it.
std::unique_ptr<AppKitPagedGridNSView> configuredGrid(Setup& setup) {
    auto grid = std::make_unique<AppKitPagedGridNSView>(setup.scheduler);
    grid->setBackingScaleOverride(2);
    grid->resize(1512, 982);
    grid->configure(setup.configuration());
    return grid;
}

void PageCold(benchmark::State& state) {
    Setup& setup = Setup::shared();
    configuredGrid(setup);  // icons into the icon cache
    for (auto _ : state) {
        state.PauseTiming();
        // Only the tile pictures are dropped here, outside timing; the icon cache stays filled
        // from the warm-up, so each timed configure renders every tile cold but reads its icons
        // from memory.
        AppKitTileImageRenderer::cache().clear();
        state.ResumeTiming();
        auto grid = configuredGrid(setup);
        benchmark::DoNotOptimize(grid->tileRecords().size());
        state.PauseTiming();
        // Destroying the grid is kept out of the measured time.
        grid.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(PageCold)->Unit(benchmark::kMillisecond);

void PageFromCache(benchmark::State& state) {
    Setup& setup = Setup::shared();
    // The warm-up fills the tile picture cache, and nothing in the loop clears it.
    configuredGrid(setup);
    for (auto _ : state) {
        auto grid = configuredGrid(setup);
        benchmark::DoNotOptimize(grid->tileRecords().size());
        state.PauseTiming();
        grid.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(PageFromCache)->Unit(benchmark::kMillisecond);

void SlideFrame(benchmark::State& state) {
    Setup& setup = Setup::shared();
    auto grid = configuredGrid(setup);
    grid->viewDidMoveToWindow(true);
    // The loop never advances the scheduler, so every iteration composes the frame at this same
    // moment of the slide.
    setup.scheduler.advance(0.2);  // the neighbour page is rendered
    grid->finishPageDrag(-100);
    setup.scheduler.advance(0.17);
    // The frame is 3024 × 1964 pixels; a device pixel ratio of 2 lets the painter work in points.
    QImage frame(QSize(1512, 982) * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    for (auto _ : state) {
        // Refilled each iteration so every composition starts from the same background.
        frame.fill(QColor(40, 50, 90));
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        LayerCompositor::renderContents(painter, grid->layer(), setup.scheduler.now());
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(SlideFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Uses the offscreen platform unless the environment already names one; the QApplication must
    // exist before any benchmark builds a widget.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
