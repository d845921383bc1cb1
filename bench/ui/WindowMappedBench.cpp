// The program's start as a user sees it: from exec to the panel window mapped
// on a real X server (a private Xvfb), over a home whose cached layout holds
// 300, 2,000 or 5,000 applications, with the run's session bus (second argument
// 1) or none (0), and its resident memory 2 s after the window was mapped, with
// what each application beyond 300 adds to it. first_frame_ms is from exec to
// the program's log line "Panel first frame composed".
// With TILIO_COMPARE_BUILD_DIR set to another build folder, that build's program
// starts too, in turns with this one in the same rounds: its medians are reported
// as other_map_ms and other_first_frame_ms, and map_ratio is this one's median over it.
// TILIO_BENCH_ROUNDS sets the number of starts (rounds) of each benchmark, 1 unless set;
// TILIO_BENCH_HOMES the homes' sizes, as "300,2000,5000" (300 and 1,300 unless set: a large
// home takes minutes to write). The map is
// seen as it happens: the root window's substructure events are read from the
// server connection, nothing is polled. A small
// launcher that lists the same number of desktop entries is measured the same
// way when one is installed (/usr/bin/rofi), as a point of comparison.
//
// Each iteration starts a new process and ends it; one unmeasured start first
// fills the icon disk cache, as any earlier run of the program would have. The
// programs run with a session bus of their own, as on any desktop.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PrivateServer.hpp"
#include "ProgramStartHome.hpp"

using namespace tilio;
using namespace tilio::bench;
using WallClock = std::chrono::steady_clock;

namespace {

constexpr const char* kMinimalLauncher = "/usr/bin/rofi";
constexpr double kSettleSeconds = 2.0;

std::vector<std::int64_t> homeSizes() {
    std::vector<std::int64_t> sizes;
    if (const char* given = std::getenv("TILIO_BENCH_HOMES")) {
        std::stringstream list(given);
        for (std::string size; std::getline(list, size, ',');)
            if (const long count = std::atol(size.c_str()); count > 0) sizes.push_back(count);
    }
    if (sizes.empty()) sizes = {300, 1300};
    return sizes;
}

int rounds() {
    const char* given = std::getenv("TILIO_BENCH_ROUNDS");
    return std::max(1, given ? std::atoi(given) : 1);
}

// The X server of the run.
const std::string& display() {
    static const std::string display = PrivateServer::display("1920x1080x24");
    return display;
}

// Reports top-level windows as the server maps them.
class MapWatcher {
public:
    explicit MapWatcher(const std::string& display) {
        connection_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(connection_)) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_void_cookie_t cookie =
            xcb_change_window_attributes_checked(connection_, screen->root, XCB_CW_EVENT_MASK, &mask);
        if (auto* error = xcb_request_check(connection_, cookie)) {
            std::free(error);
            return;
        }
        ready_ = true;
    }
    ~MapWatcher() { xcb_disconnect(connection_); }
    bool ready() const { return ready_; }

    // Waits until the server maps a window; the moment it was seen, or none by `deadline`.
    std::optional<WallClock::time_point> waitForMap(WallClock::time_point deadline, pid_t child) {
        const int fd = xcb_get_file_descriptor(connection_);
        while (WallClock::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const bool mapped = (event->response_type & ~0x80) == XCB_MAP_NOTIFY;
                std::free(event);
                if (mapped) return WallClock::now();
            }
            if (xcb_connection_has_error(connection_)) return std::nullopt;
            if (waitpid(child, nullptr, WNOHANG) == child) return std::nullopt;
            pollfd p{fd, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - WallClock::now());
            poll(&p, 1, static_cast<int>(std::clamp<long>(left.count(), 0, 250)));
        }
        return std::nullopt;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    bool ready_ = false;
};

// A home with `count` bundles and their layout file, and as many desktop entries.
struct StartHome : ProgramStartHome {
    explicit StartHome(int count) : ProgramStartHome("tilio-bench-mapped", count) {
        const auto entries = folder / "share" / "applications";
        std::filesystem::create_directories(entries);
        for (int i = 0; i < count; ++i) {
            std::ofstream(entries / ("app" + std::to_string(i) + ".desktop"))
                << "[Desktop Entry]\nType=Application\nName=Application " << i << "\nExec=/bin/true\nIcon=app" << i
                << "\n";
        }
        PrivateServer::useIn(environment, display());
    }

    static StartHome& shared(int count) {
        static std::map<int, std::unique_ptr<StartHome>> homes;
        auto& home = homes[count];
        if (!home) home = std::make_unique<StartHome>(count);
        return *home;
    }
};

std::optional<double> residentMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return std::nullopt;
}

struct StartFigures {
    double seconds = 0;
    double firstFrameSeconds = -1;  // none seen within 10 s of the map
    double residentMiB = 0;
    double cpuSeconds = 0;  // user and system time of all the process's threads until the map
    double pageFaults = 0;  // minor and major, until the map
};

// The process's CPU time and page faults so far, from /proc/<pid>/stat.
void readUsage(pid_t pid, StartFigures& figures) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto end = text.rfind(')');  // the command name may hold spaces
    if (end == std::string::npos) return;
    std::vector<std::string> fields;  // from field 3 (state) on
    std::istringstream rest(text.substr(end + 2));
    for (std::string field; rest >> field;) fields.push_back(field);
    if (fields.size() < 13) return;
    const double tick = double(sysconf(_SC_CLK_TCK));
    figures.pageFaults = std::strtod(fields[7].c_str(), nullptr) + std::strtod(fields[9].c_str(), nullptr);
    figures.cpuSeconds = (std::strtod(fields[11].c_str(), nullptr) + std::strtod(fields[12].c_str(), nullptr)) / tick;
}

bool logHasFirstFrame(const std::filesystem::path& log) {
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("Panel first frame composed") != std::string::npos;
}

// Starts `arguments`, waits (at most 30 s) for its first window to be mapped,
// then `settle` seconds more for its resident size.
std::optional<StartFigures> startToMapped(const std::vector<std::string>& arguments, const StartHome& home,
                                          double settle, bool sessionBus = true) {
    MapWatcher watcher(display());
    if (!watcher.ready()) return std::nullopt;
    std::vector<std::string> environment = home.environment;
    if (!sessionBus)
        std::erase_if(environment, [](const std::string& e) { return e.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0; });
    std::error_code ignored;
    std::filesystem::remove(home.log, ignored);
    const auto start = WallClock::now();
    const pid_t pid = spawnProcess(arguments, environment);
    if (pid <= 0) return std::nullopt;
    const auto mapped = watcher.waitForMap(start + std::chrono::seconds(30), pid);
    std::optional<StartFigures> figures;
    if (mapped) {
        figures = StartFigures{std::chrono::duration<double>(*mapped - start).count()};
        readUsage(pid, *figures);
        for (const auto deadline = *mapped + std::chrono::seconds(10); WallClock::now() < deadline;) {
            if (logHasFirstFrame(home.log)) {
                figures->firstFrameSeconds = std::chrono::duration<double>(WallClock::now() - start).count();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (settle > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(settle));
            figures->residentMiB = residentMiB(pid).value_or(0);
        }
    }
    stopProcess(pid);
    return figures;
}

double medianMs(std::vector<double> seconds) {
    if (seconds.empty()) return 0;
    std::sort(seconds.begin(), seconds.end());
    const std::size_t half = seconds.size() / 2;
    return 1000 * (seconds.size() % 2 ? seconds[half] : (seconds[half - 1] + seconds[half]) / 2);
}

void measureStart(benchmark::State& state, const std::vector<std::string>& arguments, int count,
                  const std::vector<std::string>& other = {}) {
    if (display().empty()) {
        state.SkipWithError("no X server (Xvfb) to start on");
        return;
    }
    const bool sessionBus = state.range(1) != 0;
    StartHome& home = StartHome::shared(count);
    if (!startToMapped(arguments, home, 0, sessionBus) || (!other.empty() && !startToMapped(other, home, 0, sessionBus))) {
        state.SkipWithError("no window was mapped within 30 s");
        return;
    }
    double resident = 0, cpuSeconds = 0, pageFaults = 0;
    std::vector<double> maps, firstFrames, otherMaps, otherFirstFrames;
    for (auto _ : state) {
        // In turns, the other first every second round, so that neither always follows the other.
        std::optional<StartFigures> figures, otherFigures;
        const bool otherFirst = !other.empty() && maps.size() % 2 == 1;
        if (otherFirst) otherFigures = startToMapped(other, home, 0, sessionBus);
        figures = startToMapped(arguments, home, kSettleSeconds, sessionBus);
        if (!other.empty() && !otherFirst) otherFigures = startToMapped(other, home, 0, sessionBus);
        if (!figures || (!other.empty() && !otherFigures)) {
            state.SkipWithError("no window was mapped within 30 s");
            break;
        }
        state.SetIterationTime(figures->seconds);
        maps.push_back(figures->seconds);
        if (figures->firstFrameSeconds >= 0) firstFrames.push_back(figures->firstFrameSeconds);
        if (otherFigures) {
            otherMaps.push_back(otherFigures->seconds);
            if (otherFigures->firstFrameSeconds >= 0) otherFirstFrames.push_back(otherFigures->firstFrameSeconds);
        }
        resident = figures->residentMiB;
        cpuSeconds += figures->cpuSeconds;
        pageFaults += figures->pageFaults;
    }
    state.counters["map_ms"] = medianMs(maps);
    if (!firstFrames.empty()) state.counters["first_frame_ms"] = medianMs(firstFrames);
    if (!otherMaps.empty()) {
        state.counters["other_map_ms"] = medianMs(otherMaps);
        state.counters["map_ratio"] = medianMs(maps) / medianMs(otherMaps);
        if (!otherFirstFrames.empty()) state.counters["other_first_frame_ms"] = medianMs(otherFirstFrames);
    }
    state.counters["cpu_ms_at_map"] = benchmark::Counter(cpuSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["faults_at_map"] = benchmark::Counter(pageFaults, benchmark::Counter::kAvgIterations);
    state.counters["rss_MiB"] = resident;
    state.counters["rss_KiB_per_app"] = resident * 1024.0 / count;
    // What each application beyond the smallest home measured before costs.
    static std::map<std::string, std::pair<int, double>> smallest;
    const auto& [baseCount, baseResident] = smallest.try_emplace(arguments.front(), count, resident).first->second;
    if (count > baseCount)
        state.counters["rss_KiB_per_further_app"] = (resident - baseResident) * 1024.0 / (count - baseCount);
}

void TilioExecToWindowMapped(benchmark::State& state) {
    if (!std::filesystem::exists(tilioProgram())) {
        state.SkipWithError("the Tilio program is not built");
        return;
    }
    std::vector<std::string> other;
    if (const char* compare = std::getenv("TILIO_COMPARE_BUILD_DIR"); compare && *compare) {
        other = {(std::filesystem::path(compare) / "Tilio").string()};
        if (!std::filesystem::exists(other.front())) {
            state.SkipWithError("TILIO_COMPARE_BUILD_DIR holds no Tilio program");
            return;
        }
    }
    measureStart(state, {tilioProgram().string()}, static_cast<int>(state.range(0)), other);
}
BENCHMARK(TilioExecToWindowMapped)->ArgsProduct({homeSizes(), {1, 0}})->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(rounds());

void MinimalLauncherExecToWindowMapped(benchmark::State& state) {
    if (!std::filesystem::exists(kMinimalLauncher)) {
        state.SkipWithError("no minimal launcher installed to compare with");
        return;
    }
    measureStart(state, {kMinimalLauncher, "-show", "drun"}, static_cast<int>(state.range(0)));
}
BENCHMARK(MinimalLauncherExecToWindowMapped)->Args({300, 1})->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(rounds());

}  // namespace

BENCHMARK_MAIN();
