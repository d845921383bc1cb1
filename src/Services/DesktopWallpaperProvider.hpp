#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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
// off the main thread and kept for the whole process so a rebuilt panel shows
// it at once.
// The picture is the one the desktop's own settings name (GNOME, Cinnamon,
// MATE and Xfce through their command-line tools, KDE Plasma through its
// applets file), followed through a GNOME background XML file or a wallpaper
// package to the picture sized closest to the screen; else the X root
// window's pixmap.
// Finding it runs commands and reads files, so it runs in the background, one
// look at a time, and its answer is kept with the picture: the desktop is
// asked again only for another screen or once the files that hold its
// settings changed. An answer cut short (a tool that could not start or was
// ended at its deadline) is not kept: what it found stands in, and the desktop
// is asked again at the next look, at most once every retryAfterCutAnswer
// seconds. The cache is touched only on the main thread; of overlapping loads
// only the one started last may fill it or answer.
class DesktopWallpaperProvider {
public:
    static constexpr const char* rootPixmapSource = "x-root-pixmap";
    static constexpr double retryAfterCutAnswer = 5;  // seconds of the scheduler's clock

    // What a load gives: the picture, or none (the gradient stands in). `settled` when it is what
    // the desktop answered in full for this call; not when a tool's answer was cut short or a later
    // call overtook it, and a later load may then find another picture.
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

    // The picture kept for `screen`, when the last look for that screen found the source it was
    // decoded from, at a size at least as large. Reads memory only: never asks the desktop, never decodes.
    std::optional<Image> cachedWallpaperImage(const ScreenMetrics& screen) const;
    // Finds the picture for `screen` in the background (asking the desktop only as said above), then
    // answers from the cache, else decodes in the background; `done` runs on the main queue, with
    // no image when there is no picture. A call overtaken by a later one is answered with no image,
    // unsettled, and does not fill the cache.
    void currentWallpaperImage(const ScreenMetrics& screen, std::function<void(Answer)> done);

    std::uint64_t decodesStarted() const { return state_->decodes; }
    // Looks that asked the desktop (not those answered from the kept answer).
    std::uint64_t lookupsStarted() const { return state_->lookups; }
    bool isLookingUp() const { return state_->lookingUp; }

    // The process's provider; set by whoever builds the panel (a test sets its own).
    static DesktopWallpaperProvider* shared();
    static void setShared(DesktopWallpaperProvider* provider);

private:
    struct Finder;
    struct Found;
    struct Waiter {
        ScreenMetrics screen;
        std::uint64_t tag = 0;
        std::function<void(Answer)> done;
    };
    struct State {
        std::optional<std::string> cachedSource;
        Image cachedImage;
        int cachedMaxPixelSize = 0;
        std::uint64_t latest = 0;
        std::uint64_t decodes = 0;
        std::uint64_t lookups = 0;
        std::shared_ptr<const Found> found;  // the last look's answer
        bool lookingUp = false;
        std::vector<Waiter> waiting;  // calls waiting for the look under way
    };

    void startLookup();
    void answer(Waiter waiter, const Found& found);
    Scheduler& scheduler() const;

    Scheduler* scheduler_;
    std::shared_ptr<Finder> finder_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tilio
