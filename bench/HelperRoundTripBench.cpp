// Round trips to the real helper program on a socket in a temporary folder:
// a version query, and the removal of 1,000 cache files in one request.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Services/SocketPrivilegedHelperClient.hpp"
#include "fixtures/RunningHelper.hpp"
#include "fixtures/UninstallFixtureFolder.hpp"

using namespace tilio;
using tilio::fixtures::UninstallFixtureFolder;

namespace {
// A temporary tree with a caches folder, an Applications folder and a run folder, a helper serving
// a socket inside run, and a client using that socket.
struct Machine {
    UninstallFixtureFolder root;
    std::unique_ptr<fixtures::RunningHelper> helper;
    std::unique_ptr<SocketPrivilegedHelperClient> client;

    Machine() {
        UninstallFixtureFolder::makeFolder(root / "home/Library/Caches");
        UninstallFixtureFolder::makeFolder(root / "Applications");
        UninstallFixtureFolder::makeFolder(root / "run");
        // A helper that fails to start is not thrown here; it shows up in startError(), which each
        // benchmark checks before using the client.
        helper = std::make_unique<fixtures::RunningHelper>(
            root / "run", fixtures::RunningHelper::Options{root / "home", root / "Applications", {}, {}});
        SocketPrivilegedHelperClient::Options options;
        options.socketPath = helper->socketPath().string();
        client = std::make_unique<SocketPrivilegedHelperClient>(options);
    }
};

// Static, so a single helper process serves both benchmarks for the whole run.
Machine& machine() {
    static Machine shared;
    return shared;
}

void VersionQuery(benchmark::State& state) {
    auto& m = machine();
    if (!m.helper->startError().empty()) return state.SkipWithError(m.helper->startError().c_str());
    for (auto _ : state) {
        auto version = m.client->installedHelperVersion();
        // A failed query stops the benchmark and reports the error's description.
        if (!version) return state.SkipWithError(version.error().description().c_str());
        benchmark::DoNotOptimize(version);
    }
}
BENCHMARK(VersionQuery)->Unit(benchmark::kMicrosecond);

void RemoveThousandPaths(benchmark::State& state) {
    auto& m = machine();
    if (!m.helper->startError().empty()) return state.SkipWithError(m.helper->startError().c_str());
    // The 1,000 paths are built once, outside the timed loop.
    std::vector<std::string> paths;
    for (int i = 0; i < 1000; ++i)
        paths.push_back((m.root / "home/Library/Caches" / ("com.acme.item" + std::to_string(i))).string());
    for (auto _ : state) {
        // The previous iteration removed every file, so they are written again with the timer
        // paused; only the removeItems round trip is timed.
        state.PauseTiming();
        for (const auto& path : paths) UninstallFixtureFolder::writeFile(path);
        state.ResumeTiming();
        auto removal = m.client->removeItems(paths);
        // The removal counts only when the reply lists all 1,000 paths as removed.
        if (!removal || removal->removed.size() != paths.size())
            return state.SkipWithError("the helper did not remove every path");
    }
    // Items processed is iterations times 1,000, so the report gives paths removed per second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths.size()));
}
BENCHMARK(RemoveThousandPaths)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
