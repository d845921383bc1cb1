// The program's cold start as a process: from exec of the Tilio program to
// its log line "Panel first frame composed", over a home whose cached layout
// holds 300 applications, on the offscreen platform. Each iteration starts a
// new process and ends it. One unmeasured start first fills the icon disk
// cache, as any earlier run of the program would have.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Models/LaunchPage.hpp"
#include "Platform/UserFolders.hpp"
#include "Platform/Uuid.hpp"
#include "Services/ApplicationScanner.hpp"
#include "Services/TilioDatabase.hpp"
#include "fixtures/SampleHome.hpp"
#include "fixtures/TemporaryFolder.hpp"

extern char** environ;

using namespace tilio;
using WallClock = std::chrono::steady_clock;

namespace {

constexpr int kApplications = 300;
constexpr const char* kFirstFrameLine = "Panel first frame composed";

std::filesystem::path program() {
    const char* build = std::getenv("TILIO_BUILD_DIR");
    return std::filesystem::path(build ? build : TILIO_BUILD_DIR) / "Tilio";
}

// A home with 300 bundles and their layout file, made once for the run.
struct ColdStartHome {
    fixtures::TemporaryFolder folder{"tilio-bench-start"};
    std::filesystem::path home = folder / "home";
    std::filesystem::path applications = home / "Applications";
    std::filesystem::path log = home / "Library" / "Logs" / "Tilio" / "Tilio.log";
    std::vector<std::string> environment;

    ColdStartHome() {
        std::filesystem::create_directories(applications);
        fixtures::SampleHome::writeManyApplications(applications, kApplications);
        const UserFolders previous = UserFolders::current();
        UserFolders::setCurrent(home);
        auto items = ApplicationScanner({applications}).scanNow().items;
        std::vector<LaunchPage> pages;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i % 35 == 0) pages.push_back(LaunchPage{Uuid::random(), std::int64_t(pages.size()), {}});
            items[i].sortIndex = std::int64_t(i % 35);
            pages.back().items.push_back(items[i]);
        }
        (void)TilioDatabase(TilioDatabase::defaultDatabaseURL()).savePages(pages);
        UserFolders::setCurrent(previous.home());

        // The single-instance socket and Qt's runtime folder stay inside the temporary folder.
        const auto runtime = folder / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        for (char** entry = environ; *entry; ++entry) {
            const std::string_view text(*entry);
            const std::string_view name = text.substr(0, text.find('='));
            if (name == "HOME" || name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" ||
                name == "TMPDIR" || name == "XDG_RUNTIME_DIR" || name == "TILIO_APPLICATION_ROOTS")
                continue;
            environment.emplace_back(text);
        }
        environment.push_back("HOME=" + home.string());
        environment.push_back("QT_QPA_PLATFORM=offscreen");
        environment.push_back("TMPDIR=" + folder.path().string());
        environment.push_back("XDG_RUNTIME_DIR=" + runtime.string());
        environment.push_back("TILIO_APPLICATION_ROOTS=" + applications.string());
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

pid_t spawnProgram(const ColdStartHome& home) {
    std::vector<char*> environment;
    for (const auto& entry : home.environment) environment.push_back(const_cast<char*>(entry.c_str()));
    environment.push_back(nullptr);
    const std::string path = program().string();
    char* arguments[] = {const_cast<char*>(path.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, arguments, environment.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void stopProgram(pid_t pid) {
    kill(pid, SIGTERM);
    const auto deadline = WallClock::now() + std::chrono::seconds(5);
    while (WallClock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Starts the program and waits (at most 30 s) for its first frame; the time from exec, or none.
std::optional<double> startToFirstFrame(const ColdStartHome& home) {
    std::error_code ignored;
    std::filesystem::remove(home.log, ignored);
    const auto start = WallClock::now();
    const pid_t pid = spawnProgram(home);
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
    stopProgram(pid);
    return elapsed;
}

void ProcessColdStartToFirstFrame(benchmark::State& state) {
    if (!std::filesystem::exists(program())) {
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
