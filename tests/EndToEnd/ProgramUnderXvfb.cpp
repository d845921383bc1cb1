/*
 * Runs the built program on its own Xvfb server inside a sample home, then drives and watches it
 * as a user would. The constructor writes the home, starts the server (split into side-by-side
 * RandR monitors when asked) and sets DISPLAY, HOME and the runtime folder, so the program, its
 * second starts, xdotool and the plain xcb_connect(nullptr) calls here all meet that server and
 * home. start() comes after it; stop() and the destructor end the program and the window manager.
 * Input goes through xdotool runs, and window state is read over xcb, from fresh connections or
 * from the kept looking_ one behind lookingMutex_. Screenshots read the root window's pixels, and
 * settledScreenshot, clickOpeningMenu and clickRedrawing wait for the screen to stop changing
 * before judging it.
 */
#include <unistd.h>

#include "EndToEnd/ProgramUnderXvfb.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <sys/uio.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>
#include <thread>

#include "App/TilioPanelMotion.hpp"
#include "EndToEnd/SettledScreen.hpp"
#include "PlatformX11/XvfbSession.hpp"
#include "Views/ContentView/Core/ForegroundLayerGeometry.hpp"
#include "Views/ContentView/Core/PagedGridGeometry.hpp"
#include "Models/TilioData.hpp"
#include "Platform/UserDefaults.hpp"
#include "Support/TilioDebugLogging.hpp"
#include "fixtures/QtTestApplication.hpp"

namespace tilio::testing {

namespace {

// The TILIO_BUILD_DIR environment variable, when set, wins over the folder compiled in under the
// same name.
std::filesystem::path buildFolder() {
    const char* build = std::getenv("TILIO_BUILD_DIR");
    return build ? build : TILIO_BUILD_DIR;
}

// A missing or unreadable file yields an empty string rather than an error, so callers can poll a
// file the program has not written yet.
std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The exit status of `pid` once it ended within `seconds`, -1 when it did not exit
// normally, -2 while it still runs.
int waitForExit(pid_t pid, double seconds) {
    int status = 0;
    pid_t ended = 0;
    // waitpid with WNOHANG gives 0 while the child runs, its pid once it ended and was reaped, and
    // -1 on error; ended keeps that value to tell the three results apart. A child killed by a
    // signal is reaped with WIFEXITED false, so it gives -1.
    ProgramUnderXvfb::waitUntil([&] { return (ended = waitpid(pid, &status, WNOHANG)) != 0; }, seconds);
    if (ended == 0) return -2;
    if (ended < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Deleter for xcb replies and errors, which the library allocates with malloc and leaves to the
// caller; Reply frees them on every return path, and Connection closes its connection the same
// way.
struct Free {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;
using Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

// Asks for up to 64 32-bit units (256 bytes) of any type from offset 0 without deleting the
// property. A longer value comes back cut at that length, and a missing property or failed request
// gives an empty string.
std::string propertyText(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    Reply<xcb_get_property_reply_t> value(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr));
    if (!value) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(value.get())),
                       std::size_t(xcb_get_property_value_length(value.get())));
}

// The window's name: WM_NAME, else (a message box without a title) _NET_WM_NAME.
bool hasName(xcb_connection_t* c, xcb_window_t window, std::string_view wanted) {
    // None and PointerRoot are the special values a focus reply can carry; neither is a window
    // that could have a name.
    if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT) return false;
    std::string name = propertyText(c, window, XCB_ATOM_WM_NAME);
    if (name.empty()) {
        // only_if_exists is 1 and 12 is the name's length: if the server never made that atom, no
        // window can carry it, and the name stays empty.
        Reply<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 12, "_NET_WM_NAME"), nullptr));
        if (atom && atom->atom != XCB_NONE) name = propertyText(c, window, atom->atom);
    }
    return name == wanted;
}

// The panel's window carries the name "Tilio".
bool isPanelWindow(xcb_connection_t* c, xcb_window_t window) { return hasName(c, window, "Tilio"); }

constexpr const char* windowManagerProgram = "openbox";

// A window manager that follows the desktop conventions names its check window on the root.
bool windowManagerRuns() {
    // Connects through DISPLAY, so it sees the test's server once the constructor has set the
    // environment.
    Connection connection(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c)) return false;
    Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 24, "_NET_SUPPORTING_WM_CHECK"), nullptr));
    if (!atom || atom->atom == XCB_NONE) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Reads one WINDOW item from the root property; exactly 4 bytes means a window id is there,
    // while a missing property gives 0 bytes and false.
    Reply<xcb_get_property_reply_t> check(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    return check && xcb_get_property_value_length(check.get()) == 4;
}

// Splits the screen of `display` into `count` monitors side by side, each `width` × `height` at
// 96 dpi, the first the primary one and holding the screen's output (so the server drops the
// monitor it made of that output). Set monitors stay as long as the server: it never resets.
bool splitIntoMonitors(const std::string& display, int count, int width, int height) {
    Connection connection(xcb_connect(display.c_str(), nullptr), &xcb_disconnect);
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c)) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Monitor requests need RandR 1.5; with an older server the split fails, and the constructor
    // then stops the server.
    Reply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    if (!version || version->major_version < 1 || (version->major_version == 1 && version->minor_version < 5))
        return false;
    Reply<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, root), nullptr));
    if (!resources || xcb_randr_get_screen_resources_current_outputs_length(resources.get()) < 1) return false;
    // Only the first output is used, and it goes to the first monitor.
    const xcb_randr_output_t output = xcb_randr_get_screen_resources_current_outputs(resources.get())[0];
    for (int index = 0; index < count; ++index) {
        // Each monitor needs a name atom; only_if_exists 0 creates "MONITOR-1", "MONITOR-2", … on
        // first use.
        const std::string name = "MONITOR-" + std::to_string(index + 1);
        Reply<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr));
        if (!atom) return false;
        struct {
            xcb_randr_monitor_info_t info;
            xcb_randr_output_t outputs[1];
        } monitor{};
        // Fields in order: name, primary, automatic, output count, x, y, width, height,
        // millimetres across and down. Only index 0 is primary and lists the output, and each
        // further monitor starts width pixels further right. Millimetres are pixels / 96 × 25.4,
        // so a width of 1280 gives 1280 × 254 / 960 = 338 after integer division.
        monitor.info = {atom->atom, uint8_t(index == 0), 0, uint16_t(index == 0 ? 1 : 0), int16_t(index * width), 0,
                        uint16_t(width), uint16_t(height), uint32_t(width * 254 / 960), uint32_t(height * 254 / 960)};
        monitor.outputs[0] = output;
        // Sent by hand: the library's own request for it miscounts its length.
        xcb_randr_set_monitor_request_t header{};
        header.window = root;
        // xcb_send_request needs two spare iovec entries in front of the vector it is given, for
        // its own use, so the parts start at index 2: first the header, then the monitor info with
        // its outputs.
        iovec parts[4];
        parts[2] = {&header, sizeof header};
        // The size counts only the outputs given in nOutput: the first monitor sends its one
        // output and the others send none.
        parts[3] = {&monitor, sizeof monitor.info + sizeof(xcb_randr_output_t) * monitor.info.nOutput};
        // Two parts, the RandR extension, the SetMonitor opcode, and 1 for a request without a
        // reply.
        xcb_protocol_request_t request{2, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
        const xcb_void_cookie_t cookie{xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &request)};
        // A checked request lets xcb_request_check wait for the server's verdict; an error ends
        // the loop with false and leaves the monitors already set in place.
        if (Reply<xcb_generic_error_t> error(xcb_request_check(c, cookie)); error) return false;
    }
    return true;
}

void end(pid_t pid) {
    // SIGTERM first so the process can end by itself; after 5 s without an exit SIGKILL follows,
    // and the blocking waitpid reaps the process.
    kill(pid, SIGTERM);
    if (waitForExit(pid, 5) == -2) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

}  // namespace

ProgramUnderXvfb::ProgramUnderXvfb() : ProgramUnderXvfb(Options{}) {}

// The Xvfb screen holds all monitors side by side: with a screenWidth of 1280, a screenHeight of
// 800 and two monitors the server gets "2560x800x24", and monitors of 0 still gives one width.
// Depth 24 is what the screenshot methods accept.
ProgramUnderXvfb::ProgramUnderXvfb(Options options)
    : options_(std::move(options)),
      folder_(options_.folderPrefix),
      home_(fixtures::SampleHome::write(folder_.path())),
      launchLog_(folder_ / "launches.log"),
      server_(std::make_unique<XvfbSession>(std::to_string(options_.screenWidth * std::max(options_.monitors, 1)) +
                                            "x" + std::to_string(options_.screenHeight) + "x24")) {
    // A failed split stops the server, so start() then returns false rather than running on a
    // screen laid out otherwise than asked.
    if (options_.monitors > 1 && server_->isRunning() &&
        !splitIntoMonitors(server_->display(), options_.monitors, options_.screenWidth, options_.screenHeight))
        server_->stop();
    // looking_ stays open for the whole run, for the frequent polls of windowFrames and
    // screenshot(QRect); it exists only when the server runs, and both methods check it.
    if (server_->isRunning()) looking_.reset(xcb_connect(server_->display().c_str(), nullptr), &xcb_disconnect);
    std::string roots;
    // The sample home's application roots, joined with ':' in their order.
    for (const auto& root : home_.roots) roots += (roots.empty() ? "" : ":") + root.string();
    const auto runtime = folder_ / "runtime";
    // XDG_RUNTIME_DIR must be a folder only its owner can use, hence mode 0700.
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    // These values go into this process's environment, so later children and the plain
    // xcb_connect(nullptr, …) calls here find this server and this home.
    environment_.set("DISPLAY", server_->display())
        .set("HOME", home_.home.string())
        .set("TILIO_APPLICATION_ROOTS", roots)
        .set("TILIO_SAMPLE_LAUNCH_LOG", launchLog_.string())
        .set("QT_QPA_PLATFORM", "xcb")
        .set("XDG_RUNTIME_DIR", runtime.string());
    // The program logs each show and hide of its panel with the cause; a failing test prints the log.
    UserDefaults(home_.home / "Library" / "Preferences" / "com.brenvik.Tilio.plist")
        .set(TilioDebugLogging::defaultsKey, true);
}

// Ends the program, then the window manager if one was started; the program's log is printed only
// after a failed test.
ProgramUnderXvfb::~ProgramUnderXvfb() {
    stop();
    if (windowManager_ > 0) end(windowManager_);
    if (::testing::Test::HasFailure()) std::cerr << "The program's log:\n" << programLog() << std::flush;
}

std::string ProgramUnderXvfb::missingTools() { return missingTools(Options{}); }

// Tools are checked in order, and only the first missing one is reported; the window manager is
// checked only when the options ask for it, and the built program last. An empty string means the
// test can run.
std::string ProgramUnderXvfb::missingTools(const Options& options) {
    std::vector<const char*> tools{"Xvfb", "xdotool"};
    if (options.windowManager) tools.push_back(windowManagerProgram);
    for (const char* tool : tools)
        if (!programExists(tool)) return std::string(tool) + " is not installed (scripts/bootstrap installs it)";
    if (!std::filesystem::exists(programPath())) return programPath().string() + " is not built";
    return {};
}

std::filesystem::path ProgramUnderXvfb::programPath() { return buildFolder() / "Tilio"; }

bool ProgramUnderXvfb::serverRunning() const { return server_->isRunning(); }

bool ProgramUnderXvfb::start() {
    // False when the server never came up or this object's program still runs; start() works again
    // only after stop() or after isRunning() noticed an exit.
    if (!serverRunning() || program_ > 0) return false;
    if (options_.windowManager && windowManager_ <= 0) {
        // Without a session manager to talk to; with no configuration in the sample home, it takes its default.
        windowManager_ = spawnQuietly({windowManagerProgram, "--sm-disable"});
        // The window manager is started once per object and must announce itself on the root
        // within 60 s; otherwise start() fails before starting the program, and windowManager_
        // still holds any pid for the destructor to end.
        if (windowManager_ <= 0 || !waitUntil(windowManagerRuns, 60)) return false;
    }
    std::vector<std::string> command{programPath().string()};
    if (options_.user) {
        const std::string id = std::to_string(*options_.user);
        // With a user id, the program runs through setpriv under that uid and gid with no extra
        // groups, e.g. setpriv --reuid=1001 --regid=1001 --clear-groups …/Tilio.
        command.insert(command.begin(), {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"});
    }
    command.insert(command.end(), options_.arguments.begin(), options_.arguments.end());
    program_ = spawnQuietly(command);
    return program_ > 0;
}

bool ProgramUnderXvfb::isRunning() {
    // A non-zero waitpid means the child ended and was reaped, or cannot be waited on; the pid is
    // dropped so no later call signals or waits on it.
    if (program_ > 0 && waitpid(program_, nullptr, WNOHANG) != 0) program_ = -1;
    return program_ > 0;
}

void ProgramUnderXvfb::stop() {
    if (program_ <= 0) return;
    end(program_);
    program_ = -1;
}

void ProgramUnderXvfb::holdUpWhile(const std::function<void()>& meanwhile) {
    // SIGSTOP freezes the program so it cannot answer while meanwhile runs, and SIGCONT lets it
    // catch up; without a running program, meanwhile still runs.
    if (program_ > 0) kill(program_, SIGSTOP);
    meanwhile();
    if (program_ > 0) kill(program_, SIGCONT);
}

int ProgramUnderXvfb::runSecondInstance(double seconds) {
    // Returns the second start's exit status: -1 if it could not start or ended abnormally, and -2
    // if it still ran after seconds, in which case it is ended first.
    const pid_t second = spawnQuietly({programPath().string()});
    if (second <= 0) return -1;
    const int status = waitForExit(second, seconds);
    if (status == -2) end(second);
    return status;
}

LayoutText ProgramUnderXvfb::savedLayout() const {
    // When decode gives nothing, as for a missing file, the layout is empty, and savedFirstPage
    // then gives an empty page too.
    auto data = TilioData::decode(pagesJson());
    return data ? describe(data->pages) : LayoutText{};
}

PageText ProgramUnderXvfb::savedFirstPage() const {
    const auto layout = savedLayout();
    return layout.empty() ? PageText{} : layout.front();
}

std::filesystem::path ProgramUnderXvfb::pagesJsonPath() const {
    // The program's layout file inside the sample home, read fresh by pagesJson on every call.
    return home_.home / "Library" / "Application Support" / "Tilio" / "pages.json";
}

std::string ProgramUnderXvfb::pagesJson() const { return readText(pagesJsonPath()); }

std::string ProgramUnderXvfb::programLog() const {
    return readText(home_.home / "Library" / "Logs" / "Tilio" / "Tilio.log");
}

// Each non-empty line of the log named by TILIO_SAMPLE_LAUNCH_LOG; a missing log means no
// launches.
std::vector<std::string> ProgramUnderXvfb::launches() const {
    std::ifstream in(launchLog_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

int ProgramUnderXvfb::launchesOf(const std::string& bundle) const {
    int count = 0;
    // The bundle must be a whole path component: "Quill.app" matches …/Quill.app/Contents/… but
    // not …/MyQuill.app/….
    for (const auto& line : launches()) count += line.find("/" + bundle + "/") != std::string::npos;
    return count;
}

bool ProgramUnderXvfb::waitUntil(const std::function<bool()>& condition, double seconds) {
    // Polls every 20 ms until the deadline, then checks once more, so a condition that turns true
    // at the last moment still counts, and seconds of 0 or less still check once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

bool ProgramUnderXvfb::panelShown() const { return windowShown("Tilio"); }

bool ProgramUnderXvfb::windowShown(const std::string& name) const {
    // xdotool exits with 0 only when it found a visible window. The name is a regular expression
    // anchored at both ends, so "Tilio" does not match "Tilio Settings".
    return runQuietly({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}) == 0;
}

namespace {

// Each shown top-level window with its attributes and frame, bottom to top; `each` returns true to stop.
void forEachShownTopLevel(
    xcb_connection_t* c, const std::function<bool(xcb_window_t, const xcb_get_window_attributes_reply_t&, QRect)>& each) {
    // The query-tree reply lists the root's children in stacking order, bottom first, which gives
    // the bottom-to-top walk.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // Every question sent before the first answer is read: one round trip, not two a window.
    std::vector<xcb_get_window_attributes_cookie_t> asked;
    std::vector<xcb_get_geometry_cookie_t> placed;
    for (int i = 0; i < count; ++i) {
        asked.push_back(xcb_get_window_attributes(c, children[i]));
        placed.push_back(xcb_get_geometry(c, children[i]));
    }
    bool stopped = false;
    // Every reply is read and freed even after each asked to stop, since unread replies would stay
    // queued on the connection; only the callback is skipped. Windows that are not viewable, or
    // whose geometry failed, are skipped.
    for (int i = 0; i < count; ++i) {
        Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, asked[i], nullptr));
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, placed[i], nullptr));
        if (stopped || !attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry) continue;
        // The frame is the geometry relative to the root, without the border.
        stopped = each(children[i], *attributes, QRect(geometry->x, geometry->y, geometry->width, geometry->height));
    }
}

// Each shown top-level window of that name with its frame, bottom to top; `each` returns true to stop.
void forEachShownWindow(xcb_connection_t* c, const std::string& name,
                        const std::function<bool(xcb_window_t, QRect)>& each) {
    forEachShownTopLevel(c, [&](xcb_window_t window, const xcb_get_window_attributes_reply_t&, QRect frame) {
        // The name check comes first, so each sees only matching windows; each shown window costs
        // a name lookup.
        return hasName(c, window, name) && each(window, frame);
    });
}

// The shown top-level windows that lie over the others without the window manager's say:
// menus and other popups.
std::vector<std::pair<xcb_window_t, QRect>> shownPopups(xcb_connection_t* c) {
    std::vector<std::pair<xcb_window_t, QRect>> popups;
    forEachShownTopLevel(c, [&](xcb_window_t window, const xcb_get_window_attributes_reply_t& attributes, QRect frame) {
        // Override-redirect windows bypass the window manager; returning false visits every
        // window.
        if (attributes.override_redirect) popups.emplace_back(window, frame);
        return false;
    });
    return popups;
}

}  // namespace

std::optional<QRect> ProgramUnderXvfb::clickOpeningMenu(QPoint point, int button, double seconds) {
    // One deadline covers the click, the menu's appearance and its settling; left() tells what
    // remains and can go negative, which waitUntil turns into a single check.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    auto left = [&] { return std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count(); };
    Connection connection(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c)) {
        ADD_FAILURE() << "no connection to the X server";
        return std::nullopt;
    }
    std::vector<xcb_window_t> before;
    // The popups shown before the click are noted, so only a new one counts as the menu.
    for (const auto& [window, frame] : shownPopups(c)) before.push_back(window);
    if (!click(point, button)) {
        ADD_FAILURE() << "xdotool could not click at " << point.x() << "," << point.y();
        return std::nullopt;
    }
    std::optional<QRect> menu;
    const bool shown = waitUntil(
        [&] {
            // When several new popups show, the last in stacking order, the topmost, is kept.
            for (const auto& [window, frame] : shownPopups(c))
                if (std::find(before.begin(), before.end(), window) == before.end()) menu = frame;
            return menu.has_value();
        },
        left());
    // A mapped menu still has to settle on screen within the remaining time. On either failure a
    // screenshot is saved under the process id and the test is marked failed, so callers only
    // check the optional.
    if (!shown || settledScreenshot({}, std::max(left(), 0.0)).isNull()) {
        save(screenshot(), "no-menu-" + std::to_string(getpid()));
        ADD_FAILURE() << "no menu " << (shown ? "settled on the screen" : "came") << " within " << seconds
                      << " s of the click at " << point.x() << "," << point.y();
        return std::nullopt;
    }
    return menu;
}

std::vector<QRect> ProgramUnderXvfb::popupFrames() const {
    // A fresh connection per call; an unreachable server gives no frames, as does a screen without
    // popups.
    Connection connection(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get())) return {};
    std::vector<QRect> frames;
    for (const auto& [window, frame] : shownPopups(connection.get())) frames.push_back(frame);
    return frames;
}

QPoint ProgramUnderXvfb::onScreen(Point panelPoint) {
    // Panel coordinates start panelTopOverhang above the screen's top, so y moves up by that much;
    // both values are rounded to the nearest pixel.
    return {int(std::lround(panelPoint.x)), int(std::lround(panelPoint.y - TilioPanelMotion::panelTopOverhang))};
}

std::optional<QRect> ProgramUnderXvfb::openGearMenu(double seconds) {
    // The layer is laid out for a panel one monitor wide and taller than the screen by the
    // overhang, the same geometry tileIconCentre uses; the gear's centre is then moved into screen
    // coordinates, on the first monitor.
    const double overhang = TilioPanelMotion::panelTopOverhang;
    const Rect gear = ForegroundLayerGeometry{Size{double(options_.screenWidth), options_.screenHeight + overhang}}
                          .settingsButtonFrame();
    // Button 1 is xdotool's left button.
    return clickOpeningMenu(QPoint(int(std::lround(gear.midX())), int(std::lround(gear.midY() - overhang))), 1,
                            seconds);
}

QImage ProgramUnderXvfb::clickRedrawing(QPoint point, QRect area, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    auto left = [&] {
        return std::max(std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count(), 0.0);
    };
    // A settled picture before the click is the reference; without one the test fails at once.
    const QImage before = settledScreenshot({}, seconds);
    if (before.isNull()) {
        ADD_FAILURE() << "the screen did not settle within " << seconds << " s before the click at " << point.x()
                      << "," << point.y();
        return {};
    }
    if (!click(point)) {
        ADD_FAILURE() << "xdotool could not click at " << point.x() << "," << point.y();
        return {};
    }
    // Only the given area is compared, so changes elsewhere on the screen do not count.
    const QImage was = before.copy(area);
    const QImage after = settledScreenshot(
        [&](const QImage& screen) {
            // The redraw counts only when the changed box is wider or taller than the caret, so a
            // blinking caret alone never passes; the picture must also settle within the remaining
            // time.
            const QRect changed = SettledScreen::difference(was, screen.copy(area));
            return changed.width() > SettledScreen::caretWidth || changed.height() > SettledScreen::caretHeight;
        },
        left());
    if (after.isNull()) {
        // The last screenshot is saved and its name goes into the failure message; the returned
        // image is then null.
        const QString saved = save(screenshot(), "no-redraw-" + std::to_string(getpid()));
        ADD_FAILURE() << "the screen at " << area.x() << "," << area.y() << " " << area.width() << "x" << area.height()
                      << " did not settle drawn otherwise within " << seconds << " s of the click at " << point.x()
                      << "," << point.y() << " (" << saved.toStdString() << ")";
    }
    return after;
}

std::vector<QRect> ProgramUnderXvfb::windowFrames(const std::string& name) const {
    // The lock serializes the shared looking_ connection between windowFrames and
    // screenshot(QRect).
    const std::lock_guard lock(lookingMutex_);
    if (!looking_ || xcb_connection_has_error(looking_.get())) return {};
    std::vector<QRect> frames;
    // Every shown window of that name, bottom to top; false keeps the walk going.
    forEachShownWindow(looking_.get(), name, [&](xcb_window_t, QRect frame) {
        frames.push_back(frame);
        return false;
    });
    return frames;
}

std::vector<std::string> ProgramUnderXvfb::windowProperties(const std::string& name) const {
    Connection connection(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c)) return {};
    std::vector<std::string> names;
    // Returning true stops after the lowest shown window of that name, even when its property list
    // could not be read; each atom name costs its own round trip.
    forEachShownWindow(c, name, [&](xcb_window_t window, QRect) {
        Reply<xcb_list_properties_reply_t> listed(xcb_list_properties_reply(c, xcb_list_properties(c, window), nullptr));
        if (!listed) return true;
        const xcb_atom_t* atoms = xcb_list_properties_atoms(listed.get());
        for (int i = 0; i < xcb_list_properties_atoms_length(listed.get()); ++i) {
            Reply<xcb_get_atom_name_reply_t> atom(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atoms[i]), nullptr));
            if (atom) names.emplace_back(xcb_get_atom_name_name(atom.get()), xcb_get_atom_name_name_length(atom.get()));
        }
        return true;
    });
    return names;
}

std::optional<QRect> ProgramUnderXvfb::windowFrame(const std::string& name) const {
    const auto frames = windowFrames(name);
    // The lowest shown window of that name, if any.
    return frames.empty() ? std::nullopt : std::optional<QRect>(frames.front());
}

bool ProgramUnderXvfb::focusWindow(const std::string& name, QRect frame) {
    Connection connection(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c)) return false;
    bool focused = false;
    forEachShownWindow(c, name, [&](xcb_window_t window, QRect shown) {
        // Of several windows with the same name, only the one whose frame equals frame exactly
        // gets the focus, which reverts to PointerRoot should that window go away.
        if (shown != frame) return false;
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(c);
        focused = true;
        return true;
    });
    // The flush only sends the request; true means a matching window was found and the connection
    // shows no error, not that the server moved the focus.
    return focused && !xcb_connection_has_error(c);
}

bool ProgramUnderXvfb::closeWindow(const std::string& name) {
    Connection connection(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c)) return false;
    // The middle argument of each intern is the name's length, and only_if_exists 0 creates the
    // atom if needed.
    Reply<xcb_intern_atom_reply_t> protocols(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 12, "WM_PROTOCOLS"), nullptr));
    Reply<xcb_intern_atom_reply_t> deleteWindow(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 16, "WM_DELETE_WINDOW"), nullptr));
    if (!protocols || !deleteWindow) return false;
    bool asked = false;
    forEachShownWindow(c, name, [&](xcb_window_t window, QRect) {
        // The usual close request is a 32-bit client message of type WM_PROTOCOLS naming
        // WM_DELETE_WINDOW. Sent with no event mask and no propagation, X delivers it to the
        // client that created the window; returning false reaches every shown window of that name.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = protocols->atom;
        message.data.data32[0] = deleteWindow->atom;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        asked = true;
        return false;
    });
    // One flush for all messages; true only when at least one window was asked.
    xcb_flush(c);
    return asked && !xcb_connection_has_error(c);
}

bool ProgramUnderXvfb::waitForPanelShown(double seconds) const {
    return waitUntil([this] { return panelShown(); }, seconds);
}

bool ProgramUnderXvfb::waitForPanelHidden(double seconds) const {
    return waitUntil([this] { return !panelShown(); }, seconds);
}

bool ProgramUnderXvfb::waitForPanelFocused(double seconds) const {
    // One connection serves every poll. The panel counts as focused only when the focus window
    // itself carries the name "Tilio".
    Connection connection(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get())) return false;
    xcb_connection_t* c = connection.get();
    return waitUntil(
        [c] {
            Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            return focus && isPanelWindow(c, focus->focus);
        },
        seconds);
}

std::optional<QRect> ProgramUnderXvfb::focusedWindow(const std::string& name) const {
    Connection connection(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c)) return std::nullopt;
    Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // Only a focus window with that name counts; its geometry is relative to its parent.
    if (!focus || !hasName(c, focus->focus, name)) return std::nullopt;
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, focus->focus), nullptr));
    if (!geometry) return std::nullopt;
    return QRect(geometry->x, geometry->y, geometry->width, geometry->height);
}

bool ProgramUnderXvfb::focusAnotherWindow() {
    // The connection is kept in another_ because X destroys a client's windows when its connection
    // closes, and the window must outlive this call to hold the focus; it is made on the first
    // call and reused.
    if (!another_) another_.reset(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    xcb_connection_t* c = another_.get();
    if (xcb_connection_has_error(c)) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t window = xcb_generate_id(c);
    // Selecting key events lets this window take the keys typed while it has the focus, in the
    // place of another application.
    const std::uint32_t events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_map_window(c, window);
    // Focus reverts to the parent if the window goes away. The focus query after it is a round
    // trip, so its answer reflects the requests sent before it.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return focus && focus->focus == window;
}

bool ProgramUnderXvfb::setRootPicture(QColor colour) {
    // Kept open like another_, since the pixmap named on the root goes away with the connection
    // that made it.
    if (!rootPicture_) rootPicture_.reset(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    xcb_connection_t* c = rootPicture_.get();
    if (xcb_connection_has_error(c)) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // _XROOTPMAP_ID is the root property desktop programs read for the background picture; 13 is
    // the name's length.
    Reply<xcb_intern_atom_reply_t> property(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 13, "_XROOTPMAP_ID"), nullptr));
    if (!screen || !property) return false;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    // A pixmap the size of the screen at the root's depth, filled with one colour below.
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, screen->width_in_pixels, screen->height_in_pixels);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    // The root's visual at depth 24: 0xRRGGBB.
    const std::uint32_t foreground = colour.rgb() & 0xffffffu;
    xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &foreground);
    const xcb_rectangle_t all{0, 0, screen->width_in_pixels, screen->height_in_pixels};
    xcb_poly_fill_rectangle(c, pixmap, gc, 1, &all);
    // The graphics context is needed only for the fill.
    xcb_free_gc(c, gc);
    // REPLACE with one 32-bit item, the pixmap's id.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, property->atom, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    // Answered only once the server did all of the above.
    Reply<xcb_get_input_focus_reply_t> done(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return done && !xcb_connection_has_error(c);
}

bool ProgramUnderXvfb::waitForLaunches(const std::string& bundle, int count, double seconds) const {
    // Waits until at least count launches of the bundle were logged, then demands exactly count: a
    // third launch when two were expected fails, as does a count never reached within seconds.
    return waitUntil([&] { return launchesOf(bundle) >= count; }, seconds) && launchesOf(bundle) == count;
}

bool ProgramUnderXvfb::xdotool(std::vector<std::string> arguments) const {
    // "xdotool" goes in front, and only exit status 0 counts as success.
    arguments.insert(arguments.begin(), "xdotool");
    return runQuietly(arguments) == 0;
}

// keys are xdotool key names such as "Return", "Escape", "F4" or "Down".
bool ProgramUnderXvfb::key(const std::string& keys) { return xdotool({"key", keys}); }

bool ProgramUnderXvfb::type(const std::string& text, int millisecondsBetweenKeys) {
    // xdotool takes the pause between keys in milliseconds.
    return xdotool({"type", "--delay", std::to_string(millisecondsBetweenKeys), text});
}

bool ProgramUnderXvfb::moveTo(QPoint point) {
    return xdotool({"mousemove", std::to_string(point.x()), std::to_string(point.y())});
}

bool ProgramUnderXvfb::click(QPoint point, int button) {
    // The move and the click run as one xdotool command.
    return xdotool({"mousemove", std::to_string(point.x()), std::to_string(point.y()), "click", std::to_string(button)});
}

bool ProgramUnderXvfb::mouseDown(QPoint point, int button) {
    // The button stays pressed until mouseUp; moveInSteps in between makes a drag.
    return xdotool(
        {"mousemove", std::to_string(point.x()), std::to_string(point.y()), "mousedown", std::to_string(button)});
}

bool ProgramUnderXvfb::moveInSteps(QPoint point, int steps, int millisecondsBetween) {
    // The path starts where the pointer is now, as read back through xdotool; fewer than 1 step
    // becomes 1.
    const QPoint from = pointerPosition();
    steps = std::max(steps, 1);
    // One xdotool run for the whole path keeps the pace even.
    std::vector<std::string> arguments;
    // xdotool's sleep takes seconds, so 40 ms becomes "0.040000".
    const std::string pause = std::to_string(millisecondsBetween / 1000.0);
    for (int i = 1; i <= steps; ++i) {
        // Even points on the straight line: from (100,100) to (140,100) in 4 steps gives
        // (110,100), (120,100), (130,100), (140,100), and the last step lands exactly on point.
        const QPoint at = from + (point - from) * i / steps;
        if (i > 1) arguments.insert(arguments.end(), {"sleep", pause});
        arguments.insert(arguments.end(), {"mousemove", std::to_string(at.x()), std::to_string(at.y())});
    }
    return xdotool(std::move(arguments));
}

bool ProgramUnderXvfb::mouseUp(int button) { return xdotool({"mouseup", std::to_string(button)}); }

QPoint ProgramUnderXvfb::pointerPosition() const {
    const auto file = folder_ / "pointer.txt";
    // The shell writes the "X=…" and "Y=…" lines into a file in the test folder; if the command
    // fails the result is (0,0).
    const std::string command = "xdotool getmouselocation --shell >'" + file.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    QPoint at;
    std::istringstream in(readText(file));
    for (std::string line; std::getline(in, line);) {
        // rfind at 0 tests the prefix; other lines are ignored.
        if (line.rfind("X=", 0) == 0) at.setX(std::stoi(line.substr(2)));
        if (line.rfind("Y=", 0) == 0) at.setY(std::stoi(line.substr(2)));
    }
    return at;
}

QRect ProgramUnderXvfb::monitorFrame(int index) const {
    // Monitors count from 0, each screenWidth wide at x = index × screenWidth, matching the
    // constructor's split.
    return {index * options_.screenWidth, 0, options_.screenWidth, options_.screenHeight};
}

QPoint ProgramUnderXvfb::tileIconCentre(int slot) const {
    // The panel reaches above the screen's top; the icon sits at the top of its tile,
    // over the label and the two gaps around it.
    const double overhang = TilioPanelMotion::panelTopOverhang;
    // The same layer geometry openGearMenu uses; the grid takes its columns, rows, panel size,
    // margin and grid top and bottom.
    const ForegroundLayerGeometry layer{Size{double(options_.screenWidth), options_.screenHeight + overhang}};
    const PagedGridGeometry grid{layer.columns,   layer.rows,        layer.panel.width, layer.panel.height,
                                 layer.horizontalMargin(), layer.gridTopY(), layer.gridBottomY()};
    const AppTileMetrics metrics = grid.tileMetrics(16);
    // tileY is used as the tile's centre: half the tile height up is its top, and half the icon
    // down from there is the icon's centre. With tileY 300, tileHeight 120 and iconSize 64 that is
    // 300 − 60 + 32 = 272 in panel coordinates, before the overhang is taken off.
    const double iconCentreY = grid.tileY(slot) - metrics.tileHeight / 2 + metrics.iconSize / 2;
    return QPoint(int(std::lround(grid.tileX(slot))), int(std::lround(iconCentreY - overhang)));
}

int ProgramUnderXvfb::colouredIconsShown(const QImage& image) const {
    // A slot counts when most of the square around its icon centre is strongly coloured.
    constexpr int half = 30;
    int shown = 0;
    // Every slot of one page, as many as the layer geometry's pageSize.
    for (int slot = 0; slot < ForegroundLayerGeometry::pageSize; ++slot) {
        const QPoint centre = tileIconCentre(slot);
        int coloured = 0, sampled = 0;
        // Every 4th pixel in each direction across the 61 × 61 square gives 16 × 16 = 256 points;
        // valid() skips those off the image.
        for (int y = centre.y() - half; y <= centre.y() + half; y += 4)
            for (int x = centre.x() - half; x <= centre.x() + half; x += 4) {
                if (!image.valid(x, y)) continue;
                const QRgb p = image.pixel(x, y);
                ++sampled;
                // A pixel is strongly coloured when its largest and smallest channels differ by 64
                // or more: (200,80,80) counts, while grey (128,128,128) and white do not.
                coloured += std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) >= 64;
            }
        // More than half of the sampled points must be coloured, e.g. 129 of 256; a slot wholly
        // off the image never counts.
        shown += sampled > 0 && coloured * 2 > sampled;
    }
    return shown;
}

QImage ProgramUnderXvfb::screenshot() const {
    // The root window's pixels as the server holds them. xwd is no witness here: while windows
    // of two visuals overlap (the translucent panel, a menu over it, a window of ours under it)
    // it pieces the screen together window by window and can leave a menu black.
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                             &xcb_disconnect);
    // A fresh connection per call, found through DISPLAY, so this overload does not touch looking_
    // or its lock.
    if (xcb_connection_has_error(connection.get())) return {};
    const xcb_setup_t* setup = xcb_get_setup(connection.get());
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    // Only a depth-24 screen with least-significant byte first matches Format_RGB32's 4 bytes per
    // pixel; anything else gives a null image.
    if (!screen || screen->root_depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return {};
    const int width = screen->width_in_pixels, height = screen->height_in_pixels;
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(connection.get(),
                            xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                          uint16_t(width), uint16_t(height), ~0u),
                            nullptr),
        &std::free);
    // A short reply gives a null image rather than reading past the data; copy() gives the image
    // its own pixels, since the reply is freed on return.
    if (!reply || xcb_get_image_data_length(reply.get()) < width * height * 4) return {};
    return QImage(xcb_get_image_data(reply.get()), width, height, width * 4, QImage::Format_RGB32).copy();
}

QImage ProgramUnderXvfb::screenshot(QRect area) const {
    const std::lock_guard lock(lookingMutex_);
    xcb_connection_t* c = looking_.get();
    if (!c || xcb_connection_has_error(c) || area.isEmpty()) return {};
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (!screen || screen->root_depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return {};
    // The area is clipped to the screen; an area wholly outside it gives a null image.
    area &= QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    if (area.isEmpty()) return {};
    Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(area.x()), int16_t(area.y()),
                      uint16_t(area.width()), uint16_t(area.height()), ~0u),
        nullptr));
    if (!reply || xcb_get_image_data_length(reply.get()) < area.width() * area.height() * 4) return {};
    return QImage(xcb_get_image_data(reply.get()), area.width(), area.height(), area.width() * 4,
                  QImage::Format_RGB32)
        .copy();
}

QImage ProgramUnderXvfb::settledScreenshot(const std::function<bool(const QImage&)>& accept, double seconds) const {
    // Captures come quicker than frames of an animation on a loaded machine: the screen
    // counts as settled once it stayed the same for a while, not between two captures.
    // On a busy machine a capture can take longer than the caret's blink.
    SettledScreen screen;
    const bool settled = waitUntil(
        [&] {
            // Each capture is offered with its time, and accept is judged only once SettledScreen
            // reports the picture settled; an empty accept takes any settled picture.
            return screen.offer(screenshot(), SettledScreen::Clock::now()) && (!accept || accept(screen.latest()));
        },
        seconds);
    if (!settled && !screen.latest().isNull()) {
        // What the screen showed last, for whoever reads the failure.
        static int failures = 0;
        save(screen.latest(), "unsettled-" + std::to_string(getpid()) + "-" + std::to_string(++failures));
    }
    // A null image means the screen did not settle, or was not accepted, within seconds.
    return settled ? screen.latest() : QImage();
}

int ProgramUnderXvfb::colourfulPixels(const QImage& image) {
    int count = 0;
    // Every third pixel in each direction; a pixel counts with the same 64-level channel spread
    // colouredIconsShown uses.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) {
            const QRgb p = image.pixel(x, y);
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            count += std::max({r, g, b}) - std::min({r, g, b}) >= 64;
        }
    return count;
}

// More than 1000 counted samples: a 1280 × 800 screen gives 427 × 267 = 114,009 samples, so just
// under 1 in 100 must be strongly coloured.
bool ProgramUnderXvfb::showsTiles(const QImage& image) { return colourfulPixels(image) > 1000; }

// Returns what writeScreenshot gives back, which callers put into their failure messages.
QString ProgramUnderXvfb::save(const QImage& image, const std::string& name) { return writeScreenshot(image, name); }

}  // namespace tilio::testing
