#pragma once

#include <sys/types.h>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <xcb/xcb.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Geometry.hpp"
#include "Stores/LayoutText.hpp"
#include "fixtures/SampleHome.hpp"
#include "fixtures/ScopedEnvironment.hpp"
#include "fixtures/TemporaryFolder.hpp"

namespace tilio::testing {

class XvfbSession;

// The real program over a fresh sample home, on an Xvfb screen of its own,
// driven with xdotool. The test process's environment carries DISPLAY, HOME,
// TILIO_APPLICATION_ROOTS and TILIO_SAMPLE_LAUNCH_LOG while the fixture lives,
// so xdotool and the screenshots reach the same screen. The program is stopped, then the
// server, when the fixture goes away.
//
//   if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
//   ProgramUnderXvfb program;
//   ASSERT_TRUE(program.start());
//   ASSERT_TRUE(program.waitForPanelShown());
//   program.type("quill");
class ProgramUnderXvfb {
public:
    struct Options {
        int screenWidth = 1512;
        int screenHeight = 982;
        // Another user to run the program as (through setpriv; the test must be root).
        std::optional<uid_t> user = std::nullopt;
        std::string folderPrefix = "tilio-end-to-end";
        // A window manager (openbox) manages the screen before the program starts, as on a desktop:
        // it maps, stacks and focuses the program's windows. It puts the windows it manages into
        // frames of its own, where the look-ups by name below (windowFrame and the like), which walk
        // the root's children, do not find them; the panel's own waits do not need them.
        bool windowManager = false;
        // What the program is started with after its name.
        std::vector<std::string> arguments = {};
        // Monitors side by side, each screenWidth × screenHeight, as the X server's RandR reports them
        // to programs; the X screen spans them. The first is the primary one.
        int monitors = 1;
    };

    ProgramUnderXvfb();
    explicit ProgramUnderXvfb(Options options);
    ~ProgramUnderXvfb();
    ProgramUnderXvfb(const ProgramUnderXvfb&) = delete;
    ProgramUnderXvfb& operator=(const ProgramUnderXvfb&) = delete;

    // What is missing to run (Xvfb, xdotool, the built program), empty when nothing is.
    static std::string missingTools();
    static std::string missingTools(const Options& options);
    static std::filesystem::path programPath();  // <build>/Tilio

    // --- the program
    bool serverRunning() const;
    bool start();                 // false when the server or the program did not start
    bool isRunning();             // started and not ended
    void stop();                  // SIGTERM, then SIGKILL after 5 s
    // Runs `meanwhile` with the program stopped, as a busy machine holds a program up, then lets it go on.
    void holdUpWhile(const std::function<void()>& meanwhile);
    // Starts a second instance and waits for it to end: its exit status, or -2 when it
    // still ran after `seconds` (it is killed then).
    int runSecondInstance(double seconds = 10);

    // --- the sample home and what the program writes there
    const fixtures::SampleHomeLayout& home() const { return home_; }
    const std::filesystem::path& folder() const { return folder_.path(); }
    std::filesystem::path pagesJsonPath() const;
    std::string pagesJson() const;  // empty while the file is not there
    // Every page of the saved layout as names ("Folder[a,b]" for a folder); empty while unreadable.
    LayoutText savedLayout() const;
    // The first page of the saved layout as names ("Folder[a,b]" for a folder); empty while unreadable.
    PageText savedFirstPage() const;
    std::string programLog() const;  // ~/Library/Logs/Tilio/Tilio.log
    // Lines of the sample applications' launch log, one a start (the executable's path).
    std::vector<std::string> launches() const;
    // How many starts of the bundle folder `bundle` ("Quill.app") the log holds.
    int launchesOf(const std::string& bundle) const;

    // --- waiting: polls `condition` every 20 ms until it holds or `seconds` passed
    static bool waitUntil(const std::function<bool()>& condition, double seconds = 10);
    bool panelShown() const;  // the window named "Tilio" is mapped
    bool windowShown(const std::string& name) const;  // a window of that name is mapped, managed or not
    bool waitForPanelShown(double seconds = 10) const;
    // Where the shown top-level window of that name lies on the screen; none while there is none.
    std::optional<QRect> windowFrame(const std::string& name) const;
    // Every one, bottom to top. Asked over the connection screenshot(QRect) keeps: quick enough to
    // go with each capture of a show watched frame by frame.
    std::vector<QRect> windowFrames(const std::string& name) const;
    // The names of the properties on the shown top-level window of that name, as xprop lists
    // them; empty while none is shown.
    std::vector<std::string> windowProperties(const std::string& name) const;
    // Gives the keyboard to the shown window of that name and frame, as a window manager gives it to a new dialog.
    bool focusWindow(const std::string& name, QRect frame);
    // Asks each shown window of that name to close, as a window manager's close button does.
    bool closeWindow(const std::string& name);
    bool waitForPanelHidden(double seconds = 10) const;
    // Until the X server gives the panel's window the keyboard.
    bool waitForPanelFocused(double seconds = 10) const;
    // Where the window that holds the keyboard lies, as the X server tells; none while no window of
    // that name holds it.
    std::optional<QRect> focusedWindow(const std::string& name) const;
    bool waitForLaunches(const std::string& bundle, int count, double seconds = 10) const;

    // Maps a window of another program (the test's) and gives it the keyboard, as when the
    // user works in another application; the window stays while the fixture lives.
    bool focusAnotherWindow();
    // Names a picture of the screen's size filled with `colour` as the root window's, as desktops
    // that draw their picture there do (_XROOTPMAP_ID); the root window itself shows what it did.
    // The picture stays while the fixture lives.
    bool setRootPicture(QColor colour);

    // --- input through xdotool; each returns whether xdotool succeeded
    bool key(const std::string& keys);  // one key or a chord: "F4", "Escape", "ctrl+a"
    bool type(const std::string& text, int millisecondsBetweenKeys = 40);
    bool moveTo(QPoint point);
    bool click(QPoint point, int button = 1);
    bool mouseDown(QPoint point, int button = 1);
    // From where the pointer is to `point` in `steps` equal moves, `millisecondsBetween` apart.
    bool moveInSteps(QPoint point, int steps = 20, int millisecondsBetween = 16);
    bool mouseUp(int button = 1);
    QPoint pointerPosition() const;

    // --- menus
    // Clicks `point` and waits, `seconds` at most, until a menu of the program is shown and the
    // screen settled (keys sent sooner would go to the window beneath it): where the menu lies.
    // None, with the test failed under that message, when no menu came.
    std::optional<QRect> clickOpeningMenu(QPoint point, int button = 1, double seconds = 60);
    // The panel's gear clicked, as clickOpeningMenu.
    std::optional<QRect> openGearMenu(double seconds = 60);
    // Where the shown menus and other popups of the screen lie, bottom to top.
    std::vector<QRect> popupFrames() const;

    // --- clicks that redraw a window
    // Clicks `point` on the settled screen and waits, `seconds` at most, until the screen settled
    // again with `area` drawn otherwise (more than a caret's blink): that screen. Null, with the
    // test failed under that message and the screen saved, when `area` stayed as it was.
    QImage clickRedrawing(QPoint point, QRect area, double seconds = 60);

    // --- where things are on the screen
    // Of one monitor.
    int screenWidth() const { return options_.screenWidth; }
    int screenHeight() const { return options_.screenHeight; }
    // Where monitor `index` (0 … monitors − 1) lies on the X screen.
    QRect monitorFrame(int index) const;
    // The icon centre of display position `slot` (0 … 34) of the page shown.
    QPoint tileIconCentre(int slot) const;
    // How many slots of the page in `image` show a coloured icon (the sample's
    // generic grey icons do not count).
    int colouredIconsShown(const QImage& image) const;

    // --- the screen
    QImage screenshot() const;  // the root window; null when the server could not be read
    // Part of the root window, over a connection the fixture keeps (any thread may ask): a few
    // pixels take about a millisecond, quick enough to see each frame the program draws.
    QImage screenshot(QRect area) const;
    // The screen once it stopped changing (alike for 0.3 s) and `accept` takes it;
    // null on timeout.
    QImage settledScreenshot(const std::function<bool(const QImage&)>& accept = {}, double seconds = 10) const;
    // Sampled pixels (every third of every third row) of strong colour: the icons have
    // it, the background, the header and the cards do not.
    static int colourfulPixels(const QImage& image);
    // The screen shows tiles (more than one icon's worth of colour).
    static bool showsTiles(const QImage& image);
    // Where a point in the panel's own coordinates (the window reaches above the screen) lies on
    // the screen.
    static QPoint onScreen(tilio::Point panelPoint);
    // Writes `image` as <build>/screenshots/<name>.png; returns the path.
    static QString save(const QImage& image, const std::string& name);

private:
    bool xdotool(std::vector<std::string> arguments) const;

    Options options_;
    fixtures::TemporaryFolder folder_;
    fixtures::SampleHomeLayout home_;
    std::filesystem::path launchLog_;
    std::unique_ptr<XvfbSession> server_;
    fixtures::ScopedEnvironment environment_;
    pid_t windowManager_ = -1;
    pid_t program_ = -1;
    std::shared_ptr<xcb_connection_t> another_;  // holds the other program's window
    std::shared_ptr<xcb_connection_t> rootPicture_;  // holds the root window's picture
    mutable std::mutex lookingMutex_;
    std::shared_ptr<xcb_connection_t> looking_;  // screenshot(QRect) and windowFrames ask over it
};

}  // namespace tilio::testing
