// The program's cold start as a process: from exec of the Tilio program to
// its log line "Panel first frame composed", over a home whose cached layout
// holds 300 applications, on the offscreen platform. Each iteration starts a
// new process and ends it. One unmeasured start first fills the icon disk
// cache, as any earlier run of the program would have.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "ProgramStartHome.hpp"

using namespace tilio;
using namespace tilio::bench;
using WallClock = std::chrono::steady_clock;

namespace {

constexpr int kApplications = 300;
constexpr const char* kFirstFrameLine = "Panel first frame composed";

// A home with 300 bundles and their layout file, made once for the run.
struct ColdStartHome : ProgramStartHome {
    ColdStartHome() : ProgramStartHome("tilio-bench-start", kApplications) {
        environment.push_back("QT_QPA_PLATFORM=offscreen");
    }

    static ColdStartHome& shared() {
        static ColdStartHome home;
        return home;
    }
};

bool logHasFirstFrame(const std::filesystem::path& log) {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    return text.str().find(kFirstFrameLine) != std::string::npos;
}

// Starts the program and waits (at most 30 s) for its first frame; the time from exec, or none.
std::optional<double> startToFirstFrame(const ColdStartHome& home) {
    std::error_code ignored;
    std::filesystem::remove(home.log, ignored);
    const auto start = WallClock::now();
    const pid_t pid = spawnProcess({tilioProgram().string()}, home.environment);
    if (pid <= 0) return std::nullopt;
    std::optional<double> elapsed;
    const auto deadline = start + std::chrono::seconds(30);
    while (WallClock::now() < deadline) {
        if (logHasFirstFrame(home.log)) {
            elapsed = std::chrono::duration<double>(WallClock::now() - start).count();
            break;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) return std::nullopt;  // it ended before drawing
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stopProcess(pid);
    return elapsed;
}

void ProcessColdStartToFirstFrame(benchmark::State& state) {
    if (!std::filesystem::exists(tilioProgram())) {
        state.SkipWithError("the Tilio program is not built");
        return;
    }
    ColdStartHome& home = ColdStartHome::shared();
    static const bool warmed = startToFirstFrame(home).has_value();
    if (!warmed) {
        state.SkipWithError("the program drew no panel within 30 s");
        return;
    }
    for (auto _ : state) {
        const auto elapsed = startToFirstFrame(home);
        if (!elapsed) {
            state.SkipWithError("the program drew no panel within 30 s");
            break;
        }
        state.SetIterationTime(*elapsed);
    }
}
BENCHMARK(ProcessColdStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
