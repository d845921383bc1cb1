// Version queries to the real helper program while stuck copies of the
// program (child processes holding four connections each without sending,
// reopening each one the helper closes) take their user's slots: the time a
// query takes, and the share answered within the helper's 5-second arrival deadline.
#include <benchmark/benchmark.h>

#include <memory>

#include "Services/SocketPrivilegedHelperClient.hpp"
#include "fixtures/RunningHelper.hpp"
#include "fixtures/StuckHelperCopies.hpp"
#include "fixtures/UninstallFixtureFolder.hpp"

using namespace tilio;
using tilio::fixtures::UninstallFixtureFolder;

namespace {
void VersionQueryBesideStuckCopies(benchmark::State& state) {
    UninstallFixtureFolder root;
    for (const char* folder : {"home", "Applications", "run"}) UninstallFixtureFolder::makeFolder(root / folder);
    fixtures::RunningHelper helper(root / "run", {root / "home", root / "Applications", {}, {}});
    if (!helper.startError().empty()) return state.SkipWithError(helper.startError().c_str());
    fixtures::StuckHelperCopies stuck(helper.socketPath(), static_cast<int>(state.range(0)), 4);
    stuck.waitUntilAccepted();
    SocketPrivilegedHelperClient::Options options;
    options.socketPath = helper.socketPath().string();
    options.versionTimeoutSeconds = 5.0;
    SocketPrivilegedHelperClient client(options);
    std::int64_t answered = 0;
    for (auto _ : state) {
        auto version = client.installedHelperVersion();
        if (version.ok()) ++answered;
    }
    state.counters["answered"] = benchmark::Counter(static_cast<double>(answered) / static_cast<double>(state.iterations()));
}
BENCHMARK(VersionQueryBesideStuckCopies)->Arg(0)->Arg(8)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
