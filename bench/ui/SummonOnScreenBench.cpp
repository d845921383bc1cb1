// The summon as the user sees it on a real X server (a private Xvfb of
// 1512 × 982): the running program, over a home whose layout holds 300 (and
// 2,000) applications, its panel parked after an earlier show, is summoned
// with F4 and dismissed with F4 again; each iteration is one show and hide.
// Frames are counted as the server receives them: every frame the program
// draws reaches the panel window as an image put on it, which the server
// reports as damage; the black the server clears a window to as it maps it is
// no frame. Times between server events are the server's own. Per summon:
//   frames_in_show   frames drawn in the 0.34 s from the map (the show animation)
//   frames_in_hide   frames drawn between the second F4 and the unmap (the 0.2 s dismissal)
//   f4_to_map_ms     from sending F4 to the window mapped
//   map_to_first_frame_ms, map_to_tiles_ms   to the first frame, and to the first frame
//                    showing the labels of the grid's middle as the settled panel shows them
//   cpu_ms           the program's CPU time, all threads, from the first F4 until the panel
//                    was parked after the second
// The time reported is F4 to the first frame. Google Benchmark's minimum time
// counts that time only: --benchmark_min_time=0.3 gives about ten summons.
// With TILIO_BENCH_FRAMES set to a folder, the first summon's first frame and
// its frame nearest the middle of the animation are written there as PNG files.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <poll.h>
#include <sys/wait.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <QImage>
#include <QRect>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PrivateServer.hpp"
#include "ProgramStartHome.hpp"

using namespace tilio;
using namespace tilio::bench;
using WallClock = std::chrono::steady_clock;

namespace {

constexpr int kScreenWidth = 1512, kScreenHeight = 982;
constexpr std::uint32_t kShowAnimationMs = 340;
constexpr std::uint32_t kFrameGapMs = 4;  // damage this close belongs to one frame
constexpr xcb_keysym_t kF4 = 0xffc1;

const std::string& display() {
    static const std::string display =
        PrivateServer::display(std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24");
    return display;
}

double milliseconds(WallClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time of all the process's threads so far, in nanoseconds, by thread.
std::map<std::string, double> threadTimes(pid_t pid) {
    std::map<std::string, double> times;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = opendir(tasks.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
            double ns = 0;
            if (stat >> ns) times[entry->d_name] = ns;
        }
        closedir(dir);
    }
    return times;
}

double cpuMillisecondsBetween(const std::map<std::string, double>& before, const std::map<std::string, double>& after) {
    double ns = 0;
    for (const auto& [thread, time] : after) {
        auto it = before.find(thread);
        ns += time - (it == before.end() ? 0 : it->second);
    }
    return ns / 1e6;
}

// Where the tiles' labels are looked for: the middle of the grid, a few tiles wide.
QRect labelArea() { return QRect(kScreenWidth / 3, kScreenHeight / 3, kScreenWidth / 3, kScreenHeight / 3); }
QRect centre() { return QRect(kScreenWidth / 2 - 8, kScreenHeight / 2 - 8, 16, 16); }

// Pixels of label white (all channels at least 200).
int labelPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            count += std::min({qRed(row[x]), qGreen(row[x]), qBlue(row[x])}) >= 200;
    }
    return count;
}

// Nothing drawn: the black of a window the server has just cleared.
bool isBlank(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (row[x] & 0xffffff) return false;
    }
    return true;
}

// The bench's own connection: F4 through the test extension, the panel's map and unmap
// from the root window's substructure, its frames from the damage extension.
class Screen {
public:
    struct Event {
        enum class Kind { mapped, unmapped, damaged } kind;
        WallClock::time_point at;
        xcb_window_t window = 0;
        std::uint32_t serverTime = 0;  // damage only
    };

    Screen() {
        connection_ = xcb_connect(display().c_str(), nullptr);
        if (xcb_connection_has_error(connection_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection_, &xcb_damage_id);
        const xcb_query_extension_reply_t* test = xcb_get_extension_data(connection_, &xcb_test_id);
        if (!damage || !damage->present || !test || !test->present) return;
        damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        std::free(xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1), nullptr));
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        if (auto* error = xcb_request_check(connection_, xcb_change_window_attributes_checked(
                                                             connection_, root_, XCB_CW_EVENT_MASK, &mask))) {
            std::free(error);
            return;
        }
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
        if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, kF4)) {
            f4_ = codes[0];
            std::free(codes);
        }
        xcb_key_symbols_free(symbols);
        ready_ = f4_ != 0;
    }
    ~Screen() { xcb_disconnect(connection_); }
    bool ready() const { return ready_; }

    void pressF4() {
        xcb_test_fake_input(connection_, XCB_KEY_PRESS, f4_, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_KEY_RELEASE, f4_, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(connection_);
    }

    void watchFrames(xcb_window_t window) {
        const xcb_damage_damage_t damage = xcb_generate_id(connection_);
        xcb_damage_create(connection_, damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_flush(connection_);
    }

    // The next event by `deadline`, none when the program ended or the time passed.
    std::optional<Event> next(WallClock::time_point deadline, pid_t program) {
        const int fd = xcb_get_file_descriptor(connection_);
        while (true) {
            while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
                std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(raw, &std::free);
                const auto type = raw->response_type & ~0x80;
                const auto now = WallClock::now();
                if (type == XCB_MAP_NOTIFY)
                    return Event{Event::Kind::mapped, now, reinterpret_cast<xcb_map_notify_event_t*>(raw)->window};
                if (type == XCB_UNMAP_NOTIFY)
                    return Event{Event::Kind::unmapped, now, reinterpret_cast<xcb_unmap_notify_event_t*>(raw)->window};
                if (type == damageEvent_) {
                    auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(raw);
                    return Event{Event::Kind::damaged, now, damage->drawable, damage->timestamp};
                }
            }
            if (xcb_connection_has_error(connection_) || waitpid(program, nullptr, WNOHANG) == program)
                return std::nullopt;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - WallClock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 250)));
        }
    }

    QImage image(xcb_window_t window, QRect area) {
        auto* reply = xcb_get_image_reply(connection_,
                                          xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, area.x(),
                                                        area.y(), area.width(), area.height(), ~0u),
                                          nullptr);
        if (!reply) return {};
        QImage copy = QImage(xcb_get_image_data(reply), area.width(), area.height(), QImage::Format_RGB32).copy();
        std::free(reply);
        return copy;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_keycode_t f4_ = 0;
    std::uint8_t damageEvent_ = 0;
    bool ready_ = false;
};

// Tells the frames apart among damage reports: one frame is drawn as one or a few images
// put on the window right after each other.
class FrameSeparator {
public:
    bool isNewFrame(std::uint32_t serverTime) {
        if (last_ >= 0 && serverTime - std::uint32_t(last_) < kFrameGapMs) return false;
        last_ = serverTime;
        return true;
    }

private:
    std::int64_t last_ = -1;
};

struct SummonFigures {
    double f4ToMap = 0, mapToFirstFrame = 0, mapToTiles = -1, f4ToFirstFrame = 0;
    int framesInShow = 0, framesInHide = 0;
    double cpu = 0;
};

// The program running over a home of `count` applications on the run's X server, its panel
// shown once at start and dismissed; ended with the run.
class RunningProgram {
public:
    explicit RunningProgram(int count) : home_("tilio-bench-summon", count) {
        PrivateServer::useIn(home_.environment, display());
        if (!screen_.ready()) {
            problem_ = "the X server lacks the test or damage extension";
            return;
        }
        pid_ = spawnProcess({tilioProgram().string()}, home_.environment);
        if (pid_ <= 0) {
            problem_ = "the program did not start";
            return;
        }
        const auto deadline = WallClock::now() + std::chrono::seconds(30);
        while (auto event = screen_.next(deadline, pid_))
            if (event->kind == Screen::Event::Kind::mapped) {
                window_ = event->window;
                break;
            }
        if (!window_) {
            problem_ = "no window was mapped within 30 s";
            return;
        }
        screen_.watchFrames(window_);
        waitForStill(std::chrono::seconds(30));
        settledLabels_ = labelPixels(screen_.image(window_, labelArea()));
        screen_.pressF4();
        if (!waitFor(Screen::Event::Kind::unmapped)) {
            problem_ = "F4 did not dismiss the panel";
            return;
        }
        waitForStill(std::chrono::seconds(5));
    }
    ~RunningProgram() {
        if (pid_ > 0) stopProcess(pid_);
    }
    const std::string& problem() const { return problem_; }

    std::optional<SummonFigures> summon(const QString& framesFolder) {
        SummonFigures figures;
        const auto before = threadTimes(pid_);
        const auto pressed = WallClock::now();
        screen_.pressF4();
        std::optional<WallClock::time_point> mapped, firstFrame;
        // Server times: the map (when the server cleared the window), the first frame, the tiles.
        std::optional<std::uint32_t> mapTime, firstFrameTime, tilesTime;
        FrameSeparator showFrames;
        bool savedMiddle = framesFolder.isEmpty();
        for (auto deadline = pressed + std::chrono::seconds(10); auto event = screen_.next(deadline, pid_);) {
            if (event->window != window_) continue;
            if (event->kind == Screen::Event::Kind::mapped) {
                mapped = event->at;
                deadline = event->at + std::chrono::milliseconds(kShowAnimationMs + 300);
                continue;
            }
            if (event->kind != Screen::Event::Kind::damaged || !mapped || !showFrames.isNewFrame(event->serverTime))
                continue;
            if (!firstFrameTime) {
                if (isBlank(screen_.image(window_, centre()))) {  // the server clearing the window it maps
                    mapTime = event->serverTime;
                    continue;
                }
                firstFrameTime = event->serverTime;
                firstFrame = event->at;
            }
            const std::uint32_t since = event->serverTime - mapTime.value_or(*firstFrameTime);
            if (since < kShowAnimationMs) ++figures.framesInShow;
            const bool first = figures.framesInShow == 1 && !framesFolder.isEmpty();
            const bool middle = !savedMiddle && since >= kShowAnimationMs / 2;
            if (first || middle) {
                const QImage shown = screen_.image(window_, QRect(0, 0, kScreenWidth, kScreenHeight));
                shown.save(framesFolder + (first ? "/summon-first-frame.png" : "/summon-mid-animation.png"));
                savedMiddle = savedMiddle || middle;
            }
            if (!tilesTime && labelPixels(screen_.image(window_, labelArea())) * 2 >= settledLabels_)
                tilesTime = event->serverTime;
        }
        if (!mapped || !firstFrame) return std::nullopt;
        figures.f4ToMap = milliseconds(*mapped - pressed);
        figures.mapToFirstFrame = mapTime ? *firstFrameTime - *mapTime : milliseconds(*firstFrame - *mapped);
        figures.f4ToFirstFrame = figures.f4ToMap + figures.mapToFirstFrame;
        if (tilesTime) figures.mapToTiles = figures.mapToFirstFrame + (*tilesTime - *firstFrameTime);

        screen_.pressF4();
        FrameSeparator hideFrames;
        bool unmapped = false;
        for (auto deadline = WallClock::now() + std::chrono::seconds(10); auto event = screen_.next(deadline, pid_);) {
            if (event->window != window_) continue;
            if (event->kind == Screen::Event::Kind::unmapped) {
                unmapped = true;
                break;
            }
            if (event->kind == Screen::Event::Kind::damaged && hideFrames.isNewFrame(event->serverTime))
                ++figures.framesInHide;
        }
        if (!unmapped) return std::nullopt;
        waitForStill(std::chrono::seconds(5));  // parked: the caches are emptied after the unmap
        figures.cpu = cpuMillisecondsBetween(before, threadTimes(pid_));
        return figures;
    }

    static RunningProgram& shared(int count) {
        static std::map<int, std::unique_ptr<RunningProgram>> programs;
        auto& program = programs[count];
        if (!program) program = std::make_unique<RunningProgram>(count);
        return *program;
    }

private:
    bool waitFor(Screen::Event::Kind kind) {
        const auto deadline = WallClock::now() + std::chrono::seconds(10);
        while (auto event = screen_.next(deadline, pid_))
            if (event->kind == kind && event->window == window_) return true;
        return false;
    }
    // Until the window has had no frame and the program no CPU time for half a second.
    void waitForStill(std::chrono::seconds limit) {
        const auto end = WallClock::now() + limit;
        while (WallClock::now() < end) {
            const auto before = threadTimes(pid_);
            bool drew = false;
            for (auto deadline = WallClock::now() + std::chrono::milliseconds(500);
                 auto event = screen_.next(deadline, pid_);)
                drew = drew || event->kind == Screen::Event::Kind::damaged;
            if (!drew && cpuMillisecondsBetween(before, threadTimes(pid_)) < 5) return;
        }
    }

    ProgramStartHome home_;
    Screen screen_;
    pid_t pid_ = -1;
    xcb_window_t window_ = 0;
    int settledLabels_ = 0;
    std::string problem_;
};

void Summon(benchmark::State& state) {
    if (display().empty()) {
        state.SkipWithError("no X server (Xvfb) to run on");
        return;
    }
    if (!std::filesystem::exists(tilioProgram())) {
        state.SkipWithError("the Tilio program is not built");
        return;
    }
    RunningProgram& program = RunningProgram::shared(static_cast<int>(state.range(0)));
    if (!program.problem().empty()) {
        state.SkipWithError(program.problem().c_str());
        return;
    }
    const char* folder = std::getenv("TILIO_BENCH_FRAMES");
    static bool framesSaved = false;
    SummonFigures sum;
    int tilesSeen = 0;
    for (auto _ : state) {
        const auto figures = program.summon(folder && !framesSaved ? QString::fromLocal8Bit(folder) : QString());
        if (!figures) {
            state.SkipWithError("the panel did not show and hide");
            break;
        }
        framesSaved = true;
        state.SetIterationTime(figures->f4ToFirstFrame / 1000);
        sum.f4ToMap += figures->f4ToMap;
        sum.mapToFirstFrame += figures->mapToFirstFrame;
        if (figures->mapToTiles >= 0) {
            sum.mapToTiles += figures->mapToTiles;
            ++tilesSeen;
        }
        sum.framesInShow += figures->framesInShow;
        sum.framesInHide += figures->framesInHide;
        sum.cpu += figures->cpu;
    }
    const auto average = [](double value) { return benchmark::Counter(value, benchmark::Counter::kAvgIterations); };
    state.counters["f4_to_map_ms"] = average(sum.f4ToMap);
    state.counters["map_to_first_frame_ms"] = average(sum.mapToFirstFrame);
    if (tilesSeen) state.counters["map_to_tiles_ms"] = sum.mapToTiles / tilesSeen;
    state.counters["frames_in_show"] = average(sum.framesInShow);
    state.counters["frames_in_hide"] = average(sum.framesInHide);
    state.counters["cpu_ms"] = average(sum.cpu);
}
BENCHMARK(Summon)->Arg(300)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
