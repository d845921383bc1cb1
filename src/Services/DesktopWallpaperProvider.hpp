#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Images/Image.hpp"
#include "Platform/Processes/CommandRunner.hpp"
#include "Platform/Scheduling/Scheduler.hpp"

namespace tilio {

// Where the desktop picture comes from and the longer side, in pixels, it is decoded to.
struct WallpaperContext {
    std::string source;  // a file path, or rootPixmapSource
    int maxPixelSize = 0;
    bool operator==(const WallpaperContext&) const = default;
};

// The desktop picture of the screen a panel is shown on, decoded downsampled
// off the main thread and kept for the whole process, one for each screen, so
// a rebuilt panel shows it at once.
// The picture is the one the desktop's own settings name (GNOME, Cinnamon,
// MATE and Xfce through their command-line tools, KDE Plasma through its
// applets file), followed through a GNOME background XML file or a wallpaper
// package to the picture sized closest to the screen; else the X root
// window's pixmap.
// Finding it runs commands and reads files, so it runs in the background, one
// look at a time; each call is answered by a look that started after it, for
// its own screen. An answer cut short (a tool that could not start or was
// ended at its deadline) is not kept: the picture kept for the call's screen
// answers it, and only where none is kept what the cut look found stands in;
// for retryAfterCutAnswer seconds after it the desktop is not asked again, for
// any screen: calls are answered from what is kept. What is kept follows the
// screens keepOnly names: nothing for a screen gone or of another size, also
// when its look answers after it went. Main thread only.
class DesktopWallpaperProvider {
public:
    static constexpr const char* rootPixmapSource = "x-root-pixmap";
    static constexpr double retryAfterCutAnswer = 5;  // seconds of the scheduler's clock

    // What a load gives: the picture, or none (the gradient stands in). `settled` when it is what
    // the desktop answered in full to a look started after the call; not when a tool's answer was
    // cut short, or the desktop was not asked (see above), and a later load may then find another picture.
    struct Answer {
        std::optional<Image> image;
        bool settled = false;
    };

    struct ScreenMetrics {
        double width = 0, height = 0;  // points
        double scale = 1;              // pixels per point
        std::string name = {};         // the output, as the X server names it ("eDP-1"); may be empty
    };
    struct Environment {
        // Decodes `source` with its longer side at most maxPixelSize; a null image when it cannot. Any thread.
        std::function<Image(const std::string& source, int maxPixelSize)> decode;
        CommandRunner* commands = nullptr;  // outlives the provider; used from a background thread
        std::string currentDesktop;         // XDG_CURRENT_DESKTOP
        std::filesystem::path home;
        std::filesystem::path configHome;  // $XDG_CONFIG_HOME; empty: ~/.config
        bool hasX11 = false;               // a root window to fall back on
    };

    // A null scheduler means the process scheduler of the moment of each call.
    DesktopWallpaperProvider(Scheduler* scheduler, Environment environment);

    // The screen's longer side in pixels, rounded up and held to 1024...4096; nothing for a size that is not finite.
    static std::optional<int> maxPixelSize(const ScreenMetrics& screen);

    // What the desktop draws on `screen`, asked now. Blocks on the desktop's tools (each up to the
    // runner's deadline) and reads files: never on the main thread.
    std::optional<WallpaperContext> lookUpWallpaperContext(const ScreenMetrics& screen) const;

    // The picture kept for `screen` (its output at that size): what the desktop last answered in
    // full for it, decoded. Reads memory only: never asks the desktop, never decodes.
    std::optional<Image> cachedWallpaperImage(const ScreenMetrics& screen) const;
    // Asks the desktop for `screen`'s picture in a look started after this call (unless a cut answer
    // holds it back, as above), then decodes in the background unless the picture is kept; `done`
    // runs on the main queue, with no image when there is no picture. Every call is answered.
    void currentWallpaperImage(const ScreenMetrics& screen, std::function<void(Answer)> done);
    // The screens there are: forgets what is kept for every other output, or the same output at
    // another size, and keeps no answer for them from then on.
    void keepOnly(const std::vector<ScreenMetrics>& screens);

    std::uint64_t decodesStarted() const { return state_->decodes; }
    // Looks that asked the desktop.
    std::uint64_t lookupsStarted() const { return state_->lookups; }
    bool isLookingUp() const { return state_->lookingUp; }
    // Screens with something kept.
    std::size_t screensKept() const { return state_->kept.size(); }

    // The process's provider; set by whoever builds the panel (a test sets its own).
    static DesktopWallpaperProvider* shared();
    static void setShared(DesktopWallpaperProvider* provider);

private:
    struct Finder;
    struct Found;
    struct Waiter {
        ScreenMetrics screen;
        std::uint64_t call = 0;
        std::function<void(Answer)> done;
    };
    // What is kept for one output: the desktop's last full answer, and the picture decoded for it.
    struct Kept {
        std::string screenKey;
        std::optional<std::string> source;
        std::string decodedSource;
        Image image;
        int maxPixelSize = 0;
    };
    struct State {
        std::map<std::string, Kept> kept;  // by output name
        std::uint64_t calls = 0;
        std::uint64_t decodes = 0;
        std::uint64_t lookups = 0;
        std::optional<double> cutAt;  // when the desktop was last asked with an answer cut short
        bool lookingUp = false;
        std::vector<Waiter> waiting;  // calls no look under way answers
        std::optional<std::vector<std::string>> present;  // keys of the screens there are; none: not told yet

        bool isPresent(const std::string& screenKey) const;
    };

    void startLookup();
    void answer(Waiter waiter, const Found& found);
    const Kept* keptDecode(const std::string& source, int size) const;
    static void keepDecoded(State& state, const std::string& name, const std::string& screenKey,
                            const std::string& source, const Image& image, int maxPixelSize);
    Scheduler& scheduler() const;

    Scheduler* scheduler_;
    std::shared_ptr<Finder> finder_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tilio
