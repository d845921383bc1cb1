// The icon cache at a tile's size (64 points at scale 2): a memory hit, a
// disk hit after the memory was emptied, and a miss that decodes the .icns,
// scales it and encodes the PNG (the disk write itself runs untimed).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "Platform/Images/BasicIconImageReader.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Stores/IconCache.hpp"
#include "fixtures/AppBundle.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using namespace tilio::fixtures;

namespace {

struct Setup {
    TemporaryFolder folder{"tilio-icon-bench"};
    ManualScheduler scheduler;
    std::string app;
    std::unique_ptr<IconCache> cache;

    Setup() {
        AppBundleSpec spec;
        spec.fileName = "Bench.app";
        spec.bundleIdentifier = "org.tilio.bench";
        spec.icon = IconSpec{0x4080E0, "BE", {128, 256, 512}};
        app = writeAppBundle(folder / "Applications", spec).string();
        cache = std::make_unique<IconCache>(std::make_shared<BasicIconImageReader>(), folder / "IconCache", scheduler);
    }
};

Setup& setup() {
    static Setup instance;
    return instance;
}

void BM_MemoryHit(benchmark::State& state) {
    auto& s = setup();
    s.cache->rasterizedIcon(s.app, 64, 2);
    for (auto _ : state) benchmark::DoNotOptimize(s.cache->rasterizedIcon(s.app, 64, 2));
}
BENCHMARK(BM_MemoryHit);

void BM_DiskHit(benchmark::State& state) {
    auto& s = setup();
    s.cache->rasterizedIcon(s.app, 64, 2);
    s.scheduler.runUntilIdle();
    for (auto _ : state) {
        s.cache->clearMemoryCaches();
        benchmark::DoNotOptimize(s.cache->rasterizedIcon(s.app, 64, 2));
    }
}
BENCHMARK(BM_DiskHit)->Unit(benchmark::kMicrosecond);

void BM_Miss(benchmark::State& state) {
    auto& s = setup();
    const auto file = *s.cache->diskCacheFile(s.app, 64, 2);
    for (auto _ : state) {
        state.PauseTiming();
        s.cache->clearMemoryCaches();
        std::filesystem::remove(file);
        state.ResumeTiming();
        benchmark::DoNotOptimize(s.cache->rasterizedIcon(s.app, 64, 2));
        state.PauseTiming();
        s.scheduler.runUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Miss)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
