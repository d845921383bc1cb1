// Planning an uninstall over a large Library, and sizing a large tree
// compared with `du -s` on the same tree in the same run.
//
// Full sizes: a Library of 20,000 entries and a tree of 200,000 files. Under
// a tiny --benchmark_min_time (the ctest smoke run) both are a fiftieth of that.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Services/ApplicationUninstallLocations.hpp"
#include "Services/ApplicationUninstallMetadata.hpp"
#include "Services/ApplicationUninstaller.hpp"
#include "fixtures/UninstallFixture.hpp"

using namespace tilio;
using tilio::fixtures::UninstallFixture;
using tilio::fixtures::UninstallFixtureFolder;

namespace {

// Read when LargeLibrary and LargeTree are first built. main therefore sets it before any
// benchmark runs, and a later change would not resize fixtures already built.
int gScale = 1;  // 1: full sizes; 50 for the smoke run

struct LargeLibrary {
    UninstallFixture fixture;
    UninstallFixture::Scenario scenario;
    // Members initialize in declaration order, so the scenario is built on the fixture before the
    // body adds unrelated entries: 20,000, or 400 at scale 50.
    LargeLibrary() : scenario(fixture.buildAcmeEditor()) { fixture.addUnrelatedEntries(20000 / gScale); }
};

LargeLibrary& largeLibrary() {
    // Built on first use, inside a benchmark function but before its timing loop, and then shared
    // by every later benchmark.
    static LargeLibrary library;
    return library;
}

struct LargeTree {
    UninstallFixtureFolder folder;
    std::filesystem::path tree = folder / "tree";
    // Declared after `tree`, and both are initialized before the constructor body uses them.
    int files = 200000 / gScale;
    LargeTree() {
        constexpr int perFolder = 100;
        // One folder per 100 files, grouped 50 folders per top-level directory. For example,
        // 200,000 files make 2,000 folders, f0 to f1999, under d0 to d39.
        for (int f = 0; f < files / perFolder; ++f) {
            auto dir = tree / ("d" + std::to_string(f / 50)) / ("f" + std::to_string(f));
            std::filesystem::create_directories(dir);
            for (int i = 0; i < perFolder; ++i) {
                int fd = ::open((dir / ("file" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                // A file that fails to open is skipped, so the tree can hold fewer files than
                // `files` reports.
                if (fd >= 0) {
                    // Writes 1 to 3 bytes, chosen by i % 3.
                    ssize_t ignored = ::write(fd, "data", (i % 3) + 1);
                    (void)ignored;
                    ::close(fd);
                }
            }
        }
    }
};

LargeTree& largeTree() {
    static LargeTree tree;
    return tree;
}

// Everything of a plan but the sizes: identity, candidates, existence, duplicates.
void BM_PlanWithoutSizes(benchmark::State& state) {
    auto& library = largeLibrary();
    const ApplicationUninstallLocations locations(library.fixture.home());
    std::size_t targets = 0;
    for (auto _ : state) {
        auto metadata = ApplicationUninstallMetadata::make("com.acme.editor", library.scenario.app);
        auto candidates = locations.dataURLs(metadata);
        // symlink_status checks the entry itself, so a symbolic link counts as present even when
        // its target is gone.
        std::erase_if(candidates, [](const auto& url) { return !std::filesystem::exists(std::filesystem::symlink_status(url)); });
        // Kept from the last iteration to be reported as the targets counter.
        targets = ApplicationUninstaller::deduplicatedFileSystemURLs(candidates).size();
        benchmark::DoNotOptimize(targets);
    }
    state.counters["libraryEntries"] = 20000.0 / gScale;
    state.counters["targets"] = static_cast<double>(targets);
}
BENCHMARK(BM_PlanWithoutSizes)->Unit(benchmark::kMillisecond);

void BM_WholePlan(benchmark::State& state) {
    auto& library = largeLibrary();
    ApplicationUninstaller uninstaller({.home = library.fixture.home()});
    for (auto _ : state) {
        // Covers everything BM_PlanWithoutSizes does plus the sizes, so the difference between the
        // two is the cost of sizing.
        auto plan = uninstaller.makePlanNow(library.scenario.item);
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_WholePlan)->Unit(benchmark::kMillisecond);

void BM_SizeTree(benchmark::State& state) {
    auto& tree = largeTree();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        // The byte count of the last iteration is reported after the loop.
        bytes = ApplicationUninstaller::allocatedByteCount(tree.tree);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["files"] = tree.files;
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SizeTree)->Unit(benchmark::kMillisecond);

void BM_DuOnTree(benchmark::State& state) {
    auto& tree = largeTree();
    // All output is discarded, so only the run time of du is measured.
    const std::string command = "du -s '" + tree.tree.string() + "' > /dev/null 2>&1";
    for (auto _ : state) {
        int status = std::system(command.c_str());
        if (status != 0) state.SkipWithError("du failed");
    }
    state.counters["files"] = tree.files;
}
BENCHMARK(BM_DuOnTree)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Arguments are scanned before benchmark::Initialize consumes them. atof reads the leading
    // number, so "--benchmark_min_time=0.001s" gives 0.001, which is below 0.01 and selects scale
    // 50.
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        const std::string prefix = "--benchmark_min_time=";
        if (argument.rfind(prefix, 0) == 0 && std::atof(argument.c_str() + prefix.size()) < 0.01) gScale = 50;
    }
    benchmark::Initialize(&argc, argv);
    // Any argument the library does not recognize ends the run with status 1 before any benchmark
    // runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
