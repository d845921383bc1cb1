// One pointer update of a tile drag over a full page: the drop-target search,
// the insertion slot and the live order, with p50 and p99 of single updates.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Views/ContentView/Core/TileDragSession.hpp"

using namespace tilio;

namespace {

// A host that draws nothing and only counts applyDragLayout calls, so each update measures the
// session's own work. The count is reported as relayouts.
struct NullHost : TileDragHost {
    int layouts = 0;
    void applyDragLayout(bool) override { ++layouts; }
    void createOverlay(const LaunchItem&, Point) override {}
    void moveOverlay(Point) override {}
    void flyOverlay(Point, double, bool, bool) override {}
    void removeOverlay() override {}
    void highlightDropTarget(const std::optional<Uuid>&) override {}
    void showCurrentPage(bool) override {}
    void pagesChanged() override {}
    void finishDroppedTile(const Uuid&, std::optional<Rect>, std::optional<int>) override {}
};

void BM_TileDragUpdateOnAFullPage(benchmark::State& state) {
    ManualScheduler scheduler;
    NullHost host;
    TileDragSession session(host, scheduler);
    const TileDragGeometry geometry;
    session.setGeometry(geometry);
    // Three full pages of 35 items. The drag happens on the middle page, index 1.
    std::vector<std::vector<LaunchItem>> pages(3);
    for (auto& page : pages)
        for (int i = 0; i < 35; ++i) {
            LaunchItem item;
            item.id = Uuid::random();
            item.displayName = "App " + std::to_string(i);
            page.push_back(item);
        }
    session.setPages(pages, 1);
    const Point start{geometry.tileX(10), geometry.tileY(10)};
    // The drag picks up the item in slot 10 of page 1, starting at that tile's position.
    session.beginTileDrag(pages[1][10], start, {start.x + 1, start.y}, false);

    // A path that wanders over tiles, gaps and rows, inside the page.
    std::vector<Point> path;
    for (int i = 0; i < 600; ++i) {
        const double t = i / 600.0;
        // Two sines of different frequencies, 13 and 7, so x sweeps 200 to 1300 and y sweeps 230
        // to 830 without retracing a single line.
        path.push_back({200 + 1100 * (0.5 + 0.5 * std::sin(t * 13)), 230 + 600 * (0.5 + 0.5 * std::sin(t * 7 + 1))});
    }
    std::vector<double> samples;
    // Space for 1,048,576 samples, so runs up to that length never reallocate inside the loop.
    samples.reserve(1 << 20);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        session.updateTileDrag(path[i]);
        // The sample spans only updateTileDrag. The push_back happens after now() is read.
        samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - began).count());
        // After the 600th point the path starts over from its first point.
        if (++i == path.size()) i = 0;
    }
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) {
        state.counters["p50_us"] = samples[samples.size() / 2];
        // The p99 sample sits at the 99 per cent rank of the sorted samples, e.g. index 990 of
        // 1,000.
        state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    }
    state.counters["relayouts"] = host.layouts;
}
BENCHMARK(BM_TileDragUpdateOnAFullPage);

}  // namespace

BENCHMARK_MAIN();
