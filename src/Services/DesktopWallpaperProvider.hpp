#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

// The desktop picture of the main screen, decoded downsampled off the main
// thread and kept for the whole process so a rebuilt panel shows it at once.
// The picture is the one the desktop's own settings name (GNOME, Cinnamon,
// MATE and Xfce through their command-line tools, KDE Plasma through its
// applets file), followed through a GNOME background XML file or a wallpaper
// package to the picture sized closest to the screen; else the X root
// window's pixmap.
// The cache is touched only on the main thread; of overlapping loads only
// the one started last may fill it or answer.
class DesktopWallpaperProvider {
public:
    static constexpr const char* rootPixmapSource = "x-root-pixmap";

    struct ScreenMetrics {
        double width = 0, height = 0;  // points
        double scale = 1;              // pixels per point
    };
    struct Environment {
        std::function<std::optional<ScreenMetrics>()> mainScreen;
        // Decodes `source` with its longer side at most maxPixelSize; a null image when it cannot. Any thread.
        std::function<Image(const std::string& source, int maxPixelSize)> decode;
        CommandRunner* commands = nullptr;
        std::string currentDesktop;  // XDG_CURRENT_DESKTOP
        std::filesystem::path home;
        std::filesystem::path configHome;  // $XDG_CONFIG_HOME; empty: ~/.config
        bool hasX11 = false;               // a root window to fall back on
    };

    // A null scheduler means the process scheduler of the moment of each call.
    DesktopWallpaperProvider(Scheduler* scheduler, Environment environment);

    // The screen's longer side in pixels, rounded up and held to 1024...4096; nothing for a size that is not finite.
    static std::optional<int> maxPixelSize(const ScreenMetrics& screen);
    // The picture file the desktop draws on a screen of `width` × `height` pixels, if its settings name one.
    std::optional<std::string> desktopPicture(int width, int height) const;

    std::optional<WallpaperContext> currentWallpaperContext() const;
    // The cached picture when it was decoded from the current source at a size at least as large; never decodes.
    std::optional<Image> cachedWallpaperImage() const;
    // Answers from the cache, else decodes in the background and calls `done`
    // on the main queue (with nothing when there is no picture). A call
    // overtaken by a later one is answered with nothing and does not fill the cache.
    void currentWallpaperImage(std::function<void(std::optional<Image>)> done);

    std::uint64_t decodesStarted() const { return state_->decodes; }

    // The process's provider; set by whoever builds the panel (a test sets its own).
    static DesktopWallpaperProvider* shared();
    static void setShared(DesktopWallpaperProvider* provider);

private:
    // What the desktop's settings name: a picture, a GNOME background XML file or a wallpaper package.
    std::optional<std::string> namedPicture() const;

    struct State {
        std::optional<std::string> cachedSource;
        Image cachedImage;
        int cachedMaxPixelSize = 0;
        std::uint64_t latest = 0;
        std::uint64_t decodes = 0;
    };

    Scheduler* scheduler_;
    Environment environment_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tilio
