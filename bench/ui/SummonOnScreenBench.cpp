// The summon as the user sees it on a real X server (a private Xvfb of
// 1512 × 982, or the size TILIO_BENCH_SCREEN gives, as 3840x2160): the running program, over the sample home (0) or a
// home whose layout holds the given number of applications (TILIO_BENCH_HOMES, as "0,300";
// 0 and 2,000 unless set), its panel parked after the show
// at start, is summoned with F4 and dismissed with F4 again; each iteration is
// one show and hide. Frames are counted as the server receives them: every
// frame the program draws reaches the panel window as an image put on it,
// which the server reports as damage (reports less than 4 ms apart are one
// frame); the black the server clears a window to as it maps it is no frame.
// Times between frames are the server's own; the map, which the server reports
// without a time, is placed among them by when the bench saw it and the first
// damage after it. Medians over the summons:
//   longest_gap_ms   the longest time without a frame from the map to the end of
//                    the show animation (0.34 s after the map): map to first frame,
//                    between frames, last frame to the end
//   frames_in_show   frames drawn in the 0.34 s from the map (the show animation)
//   frames_in_hide   frames drawn between the second F4 and the unmap (the 0.2 s dismissal)
//   f4_to_map_ms     from sending F4 to the window mapped
//   f4_to_first_frame_ms   from sending F4 to the first frame
//   map_to_first_frame_ms, map_to_tiles_ms   to the first frame, and to the first frame
//                    showing the labels of the grid's middle as the settled panel shows them
//   tiles_in_first_frame   the share of summons whose first frame shows them
//   cpu_ms           the program's CPU time, all threads, from the first F4 until the panel
//                    was parked after the second and the program is still again
// The time reported is F4 to the first frame; each home is summoned five times.
// FirstSummon is the first summon after the program started, on a line of its own,
// with rss_before_first_summon_MiB: the program's resident memory before it, its
// start's panel dismissed 5 s before. ParkedSummon reads the resident memory
// 2 s and 30 s after a hide (rss_parked_2s_MiB, rss_parked_30s_MiB), then gives the
// figures of the summon that follows, after 30 s parked; TILIO_BENCH_ROUNDS sets how
// many times (1 unless set).
// With TILIO_COMPARE_BUILD_DIR set to another build folder, that build's program runs
// too, over a home of its own on an X server of its own of the same size, and is summoned
// in turns with this one in the same rounds (the other first every second round): its
// medians are reported with other_ before their names, and first_frame_ratio is this
// one's F4 to first frame over the other's.
// With TILIO_BENCH_FRAMES set to a folder, the first frame, the frame nearest
// 100 ms after the map and the last frame of the show animation are written
// there as PNG files, each by a summon of its own before the measured ones,
// with the times of its frames.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <poll.h>
#include <sys/wait.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <QDir>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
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

// The screen's size: 1512 × 982 unless TILIO_BENCH_SCREEN says otherwise (as "3840x2160").
QSize screenSize() {
    static const QSize size = [] {
        const char* given = std::getenv("TILIO_BENCH_SCREEN");
        int width = 0, height = 0;
        if (given && std::sscanf(given, "%dx%d", &width, &height) == 2 && width > 0 && height > 0)
            return QSize(width, height);
        return QSize(1512, 982);
    }();
    return size;
}
const int kScreenWidth = screenSize().width(), kScreenHeight = screenSize().height();
constexpr std::uint32_t kShowAnimationMs = 340;
constexpr std::uint32_t kEarlyFrameMs = 100;  // the frame saved from the animation's course
constexpr std::uint32_t kFrameGapMs = 4;  // damage this close belongs to one frame
constexpr xcb_keysym_t kF4 = 0xffc1;

// The X server of the run's program (0) or of the program it is compared with (1).
std::string display(int instance) {
    return PrivateServer::display(std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24", instance);
}

std::vector<std::int64_t> homeSizes() {
    std::vector<std::int64_t> sizes;
    if (const char* given = std::getenv("TILIO_BENCH_HOMES")) {
        std::stringstream list(given);
        for (std::string size; std::getline(list, size, ',');)
            if (!size.empty() && std::atol(size.c_str()) >= 0) sizes.push_back(std::atol(size.c_str()));
    }
    if (sizes.empty()) sizes = {ProgramStartHome::sampleApplications, 2000};
    return sizes;
}

int rounds() {
    const char* given = std::getenv("TILIO_BENCH_ROUNDS");
    return std::max(1, given ? std::atoi(given) : 1);
}

// The program of TILIO_COMPARE_BUILD_DIR; empty when unset.
std::filesystem::path comparedProgram() {
    const char* compare = std::getenv("TILIO_COMPARE_BUILD_DIR");
    return compare && *compare ? std::filesystem::path(compare) / "Tilio" : std::filesystem::path();
}

double milliseconds(WallClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double residentMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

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

    explicit Screen(const std::string& display) {
        connection_ = xcb_connect(display.c_str(), nullptr);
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
    xcb_window_t root() const { return root_; }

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
    double longestGap = 0;
    int framesInShow = 0, framesInHide = 0;
    bool tilesInFirstFrame = false;
    double cpu = 0;
    WallClock::time_point unmapped;  // by the second F4
};

// `program` running over a home of `count` applications on the X server `display`, its panel
// shown once at start and dismissed; ended with the run.
class RunningProgram {
public:
    RunningProgram(int count, const std::filesystem::path& program, const std::string& display)
        : home_("tilio-bench-summon", count), screen_(display) {
        PrivateServer::useIn(home_.environment, display);
        if (!screen_.ready()) {
            problem_ = "the X server lacks the test or damage extension";
            return;
        }
        pid_ = spawnProcess({program.string()}, home_.environment);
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
        const auto unmapped = WallClock::now();
        waitForStill(std::chrono::seconds(5));
        std::this_thread::sleep_until(unmapped + std::chrono::seconds(5));
    }
    ~RunningProgram() {
        if (pid_ > 0) stopProcess(pid_);
    }
    const std::string& problem() const { return problem_; }
    double resident() const { return residentMiB(pid_); }

    // Which frame of the show a summon writes out; reading the screen holds the server up, so a
    // summon that writes one is not measured.
    enum class Capture { none, first, early, last };

    // `parked` runs as the panel is unmapped after the hide, before the program is waited for to be still.
    std::optional<SummonFigures> summon(Capture capture = Capture::none, const QString& framesFolder = {},
                                        const std::function<void()>& parked = {}) {
        SummonFigures figures;
        const auto before = threadTimes(pid_);
        const auto pressed = WallClock::now();
        screen_.pressF4();
        std::optional<WallClock::time_point> mapped, firstFrame;
        // Server times: the map, the first frame, the tiles.
        std::optional<std::uint32_t> mapTime, firstFrameTime, tilesTime;
        std::vector<std::uint32_t> frames;  // since the map, in the show animation
        std::optional<std::uint32_t> afterShow;  // the first frame after it
        FrameSeparator showFrames;
        // Kept while frames come and written afterwards, so that writing them delays nothing.
        std::vector<std::pair<QString, QImage>> saved;
        const bool saving = capture != Capture::none;
        for (auto deadline = pressed + std::chrono::seconds(10); auto event = screen_.next(deadline, pid_);) {
            if (event->window != window_) continue;
            if (event->kind == Screen::Event::Kind::mapped) {
                mapped = event->at;
                deadline = event->at + std::chrono::milliseconds(kShowAnimationMs + 300);
                continue;
            }
            if (event->kind != Screen::Event::Kind::damaged || !mapped) continue;
            // The map notification carries no time: the first damage after it, seen as promptly, places it.
            if (!mapTime)
                mapTime = event->serverTime - std::uint32_t(std::max(0L, std::lround(milliseconds(event->at - *mapped))));
            if (!showFrames.isNewFrame(event->serverTime)) continue;
            if (!firstFrameTime) {
                if (isBlank(screen_.image(window_, centre()))) continue;  // the server clearing the window it maps
                firstFrameTime = event->serverTime;
                firstFrame = event->at;
            }
            const std::uint32_t since = event->serverTime - *mapTime;
            const bool inShow = since < kShowAnimationMs;
            if (inShow) frames.push_back(since);
            else if (!afterShow) afterShow = since;
            const bool first = capture == Capture::first && saved.empty();
            const bool early = capture == Capture::early && saved.empty() && since >= kEarlyFrameMs;
            if (first || early)
                saved.emplace_back(first ? "first-frame" : "frame-" + QString::number(since) + "ms",
                                   screen_.image(screen_.root(), QRect(0, 0, kScreenWidth, kScreenHeight)));
            if (!tilesTime && labelPixels(screen_.image(window_, labelArea())) * 2 >= settledLabels_) {
                tilesTime = event->serverTime;
                figures.tilesInFirstFrame = tilesTime == firstFrameTime;
            }
        }
        if (!mapped || !firstFrame) {
            problem_ = !mapped ? "F4 did not map the panel within 10 s" : "the panel mapped but drew no frame";
            return std::nullopt;
        }
        if (saving) {
            // Still after the animation: its last frame. Read from the screen, as the panel reaches past
            // its top, where an opaque window's own pixels cannot be read.
            if (capture == Capture::last)
                saved.emplace_back("last-frame", screen_.image(screen_.root(), QRect(0, 0, kScreenWidth, kScreenHeight)));
            QDir().mkpath(framesFolder);
            for (const auto& [name, image] : saved) image.save(framesFolder + "/summon-" + name + ".png");
            std::ofstream times((framesFolder + "/summon-frame-times-" + QString::number(int(capture)) + ".txt").toStdString());
            for (std::uint32_t at : frames) times << at << " ms\n";
        }
        figures.framesInShow = int(frames.size());
        std::uint32_t previous = 0;  // the map
        for (std::uint32_t at : frames) {
            figures.longestGap = std::max(figures.longestGap, double(at - previous));
            previous = at;
        }
        figures.longestGap = std::max(figures.longestGap, double(std::min(afterShow.value_or(kShowAnimationMs),
                                                                          kShowAnimationMs) - previous));
        figures.f4ToMap = milliseconds(*mapped - pressed);
        figures.mapToFirstFrame = *firstFrameTime - *mapTime;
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
        if (!unmapped) {
            problem_ = "F4 did not unmap the panel within 10 s";
            return std::nullopt;
        }
        figures.unmapped = WallClock::now();
        if (parked) parked();
        waitForStill(std::chrono::seconds(5));  // parked: the caches are emptied after the unmap
        figures.cpu = cpuMillisecondsBetween(before, threadTimes(pid_));
        return figures;
    }

    // The programs of a home: this build's, then the compared one's when there is one. Each has
    // an X server of its own, as F4 is grabbed by the first program that asks for it; the
    // programs of the previous home are ended first.
    static std::vector<std::unique_ptr<RunningProgram>>& shared(int count) {
        static int runningCount = -1;
        static std::vector<std::unique_ptr<RunningProgram>> programs;
        if (programs.empty() || runningCount != count) {
            programs.clear();
            programs.push_back(std::make_unique<RunningProgram>(count, tilioProgram(), display(0)));
            if (!comparedProgram().empty())
                programs.push_back(std::make_unique<RunningProgram>(count, comparedProgram(), display(1)));
            runningCount = count;
        }
        return programs;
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

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

void report(benchmark::State& state, const std::vector<SummonFigures>& all, const std::string& prefix = {});

// The programs of the home of `state.range(0)` applications (this build's first); none, the run
// told why, when they cannot run.
std::vector<RunningProgram*> startedPrograms(benchmark::State& state) {
    if (display(0).empty() || (!comparedProgram().empty() && display(1).empty())) {
        state.SkipWithError("no X server (Xvfb) to run on");
        return {};
    }
    if (!std::filesystem::exists(tilioProgram())) {
        state.SkipWithError("the Tilio program is not built");
        return {};
    }
    if (!comparedProgram().empty() && !std::filesystem::exists(comparedProgram())) {
        state.SkipWithError("TILIO_COMPARE_BUILD_DIR holds no Tilio program");
        return {};
    }
    std::vector<RunningProgram*> programs;
    for (auto& program : RunningProgram::shared(static_cast<int>(state.range(0)))) {
        if (!program->problem().empty()) {
            state.SkipWithError(program->problem().c_str());
            return {};
        }
        programs.push_back(program.get());
    }
    return programs;
}

// The order of the programs in round `round`: the compared one first every second round.
std::vector<std::size_t> turns(std::size_t programs, std::size_t round) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < programs; ++i) order.push_back(i);
    if (round % 2 == 1) std::reverse(order.begin(), order.end());
    return order;
}

// Summons each program once, in this round's order, adding its figures to its list; false, the
// run told why, when one failed.
bool summonInTurns(benchmark::State& state, const std::vector<RunningProgram*>& programs,
                   std::vector<std::vector<SummonFigures>>& all) {
    for (std::size_t i : turns(programs.size(), all[0].size())) {
        const auto figures = programs[i]->summon();
        if (!figures) {
            state.SkipWithError(programs[i]->problem().c_str());
            return false;
        }
        all[i].push_back(*figures);
    }
    state.SetIterationTime(all[0].back().f4ToFirstFrame / 1000);
    return true;
}

// Reports the figures of every program, the compared one's as other_…, and the ratio of F4 to first frame.
void reportAll(benchmark::State& state, const std::vector<std::vector<SummonFigures>>& all) {
    report(state, all[0]);
    if (all.size() < 2) return;
    report(state, all[1], "other_");
    if (const double other = state.counters["other_f4_to_first_frame_ms"]; other > 0)
        state.counters["first_frame_ratio"] = state.counters["f4_to_first_frame_ms"] / other;
}

// Summons the programs of the home of `state.range(0)` applications in turns, once each an
// iteration, and reports the medians; `saveFrames`: the frames of the second summon of the home
// are written out.
void measureSummons(benchmark::State& state, bool saveFrames, bool first) {
    const auto programs = startedPrograms(state);
    if (programs.empty()) return;
    const int count = static_cast<int>(state.range(0));
    const char* folder = std::getenv("TILIO_BENCH_FRAMES");
    static std::map<int, bool> framesSaved;
    if (saveFrames && folder && *folder && !std::exchange(framesSaved[count], true)) {
        const QString into = QString::fromLocal8Bit(folder) + "/" + QString::number(count);
        for (auto capture : {RunningProgram::Capture::first, RunningProgram::Capture::early, RunningProgram::Capture::last})
            (void)programs[0]->summon(capture, into);
    }
    if (first) {
        state.counters["rss_before_first_summon_MiB"] = programs[0]->resident();
        if (programs.size() > 1) state.counters["other_rss_before_first_summon_MiB"] = programs[1]->resident();
    }
    std::vector<std::vector<SummonFigures>> all(programs.size());
    for (auto _ : state) {
        if (!summonInTurns(state, programs, all)) return;
    }
    reportAll(state, all);
}

// Reads the resident memory 2 s and 30 s after a hide, then summons the programs parked that long, in turns.
void ParkedSummon(benchmark::State& state) {
    const auto programs = startedPrograms(state);
    if (programs.empty()) return;
    std::vector<std::vector<SummonFigures>> all(programs.size());
    std::vector<std::vector<double>> after2(programs.size()), after30(programs.size());
    for (auto _ : state) {
        // Shown and hidden one after the other, each read 2 s after its hide before the next shows;
        // then all are parked together until the last has been hidden 30 s.
        std::vector<WallClock::time_point> hidden;
        for (std::size_t i = 0; i < programs.size(); ++i) {
            const auto figures = programs[i]->summon(RunningProgram::Capture::none, {}, [&] {
                std::this_thread::sleep_until(WallClock::now() + std::chrono::seconds(2));
                after2[i].push_back(programs[i]->resident());
            });
            if (!figures) {
                state.SkipWithError(programs[i]->problem().c_str());
                return;
            }
            hidden.push_back(figures->unmapped);
        }
        for (std::size_t i = 0; i < programs.size(); ++i) {
            std::this_thread::sleep_until(hidden[i] + std::chrono::seconds(30));
            after30[i].push_back(programs[i]->resident());
        }
        if (!summonInTurns(state, programs, all)) return;
    }
    reportAll(state, all);
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const std::string prefix = i == 0 ? "" : "other_";
        state.counters[prefix + "rss_parked_2s_MiB"] = median(after2[i]);
        state.counters[prefix + "rss_parked_30s_MiB"] = median(after30[i]);
    }
}

void report(benchmark::State& state, const std::vector<SummonFigures>& all, const std::string& prefix) {
    const auto medianOf = [&](auto field) {
        std::vector<double> values;
        for (const auto& f : all)
            if (double v = field(f); v >= 0) values.push_back(v);
        return median(values);
    };
    auto& counters = state.counters;
    counters[prefix + "longest_gap_ms"] = medianOf([](const SummonFigures& f) { return f.longestGap; });
    counters[prefix + "frames_in_show"] = medianOf([](const SummonFigures& f) { return double(f.framesInShow); });
    counters[prefix + "frames_in_hide"] = medianOf([](const SummonFigures& f) { return double(f.framesInHide); });
    counters[prefix + "f4_to_map_ms"] = medianOf([](const SummonFigures& f) { return f.f4ToMap; });
    counters[prefix + "f4_to_first_frame_ms"] = medianOf([](const SummonFigures& f) { return f.f4ToFirstFrame; });
    counters[prefix + "map_to_first_frame_ms"] = medianOf([](const SummonFigures& f) { return f.mapToFirstFrame; });
    counters[prefix + "map_to_tiles_ms"] = medianOf([](const SummonFigures& f) { return f.mapToTiles; });
    counters[prefix + "tiles_in_first_frame"] =
        all.empty() ? 0.0
                    : double(std::count_if(all.begin(), all.end(), [](const auto& f) { return f.tilesInFirstFrame; })) /
                          double(all.size());
    counters[prefix + "cpu_ms"] = medianOf([](const SummonFigures& f) { return f.cpu; });
}

void FirstSummon(benchmark::State& state) { measureSummons(state, false, true); }
void Summon(benchmark::State& state) { measureSummons(state, true, false); }

// Each home's first summon comes first, then the others of the same programs, then one after a long park.
[[maybe_unused]] const bool registered = [] {
    for (const std::int64_t home : homeSizes()) {
        benchmark::RegisterBenchmark("FirstSummon", FirstSummon)->Arg(home)->Iterations(1)->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Summon", Summon)->Arg(home)->Iterations(5)->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("ParkedSummon", ParkedSummon)->Arg(home)->Iterations(rounds())->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
