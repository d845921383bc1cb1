// Version queries to the real helper program while stuck copies of the
// program (child processes holding four connections each, reopening each one
// the helper closes) take their user's slots: the time a query takes, and the
// share answered within the helper's 5-second request deadline. The copies
// either never send a request, or send a removal of 256 long paths and never
// read its reply of about a megabyte; those are measured once the helper has
// dropped a reply of each copy for not being taken.
#include <benchmark/benchmark.h>

#include <memory>

#include "Services/SocketPrivilegedHelperClient.hpp"
#include "fixtures/RunningHelper.hpp"
#include "fixtures/StuckHelperCopies.hpp"
#include "fixtures/UninstallFixtureFolder.hpp"

using namespace tilio;
using tilio::fixtures::UninstallFixtureFolder;

namespace {
void queryVersionBesideCopies(benchmark::State& state, bool unreadReplies) {
    UninstallFixtureFolder root;
    for (const char* folder : {"home", "Applications", "run"}) UninstallFixtureFolder::makeFolder(root / folder);
    fixtures::RunningHelper helper(root / "run", {root / "home", root / "Applications", {}, {}});
    if (!helper.startError().empty()) return state.SkipWithError(helper.startError().c_str());
    const std::string request = unreadReplies ? fixtures::StuckHelperCopies::longRemovalRequest(root / "outside") : "";
    fixtures::StuckHelperCopies stuck(helper.socketPath(), static_cast<int>(state.range(0)), 4, request);
    if (unreadReplies ? !stuck.waitUntilRequestsDropped() : !stuck.waitUntilAccepted())
        return state.SkipWithError("the copies did not get to hold their connections");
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

void VersionQueryBesideStuckCopies(benchmark::State& state) { queryVersionBesideCopies(state, false); }
void VersionQueryBesideUnreadReplies(benchmark::State& state) { queryVersionBesideCopies(state, true); }
BENCHMARK(VersionQueryBesideStuckCopies)->Arg(0)->Arg(8)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VersionQueryBesideUnreadReplies)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
