#include "Services/DesktopWallpaperProvider.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "Platform/Files/Url.hpp"

namespace tilio {

namespace {

DesktopWallpaperProvider* gSharedProvider = nullptr;

bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

// A settings value as a path: gsettings quotes its strings; a value may be a file URL or a plain path.
std::optional<std::string> pathFromSetting(std::string_view value) {
    std::string text = trimmed(value);
    if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') && text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    if (text.empty()) return std::nullopt;
    if (text.rfind("file:", 0) == 0) {
        auto path = Url::filePath(text);
        if (!path) return std::nullopt;
        return path->string();
    }
    if (text.front() != '/') return std::nullopt;
    return text;
}

std::optional<std::string> runForPath(CommandRunner& commands, const std::string& tool,
                                      const std::vector<std::string>& arguments) {
    auto result = commands.run(tool, arguments);
    if (!result || result->terminationStatus != 0) return std::nullopt;
    return pathFromSetting(result->output);
}

std::optional<std::string> gsettingsPath(CommandRunner& commands, const std::string& schema, const std::string& key) {
    return runForPath(commands, "gsettings", {"get", schema, key});
}

std::optional<std::string> xfcePath(CommandRunner& commands) {
    auto listing = commands.run("xfconf-query", {"-c", "xfce4-desktop", "-l"});
    if (!listing || listing->terminationStatus != 0) return std::nullopt;
    // The first monitor's picture: properties come one a line, "/backdrop/screen0/<monitor>/workspace0/last-image".
    std::string_view rest = listing->output;
    std::optional<std::string> best;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        std::string line = trimmed(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.size() > 11 && line.compare(line.size() - 11, 11, "/last-image") == 0 &&
            contains(line, "/workspace0/") && (!best || line < *best))
            best = line;
    }
    if (!best) return std::nullopt;
    return runForPath(commands, "xfconf-query", {"-c", "xfce4-desktop", "-p", *best});
}

}  // namespace

DesktopWallpaperProvider::DesktopWallpaperProvider(Scheduler* scheduler, Environment environment)
    : scheduler_(scheduler), environment_(std::move(environment)) {}

std::optional<int> DesktopWallpaperProvider::maxPixelSize(const ScreenMetrics& screen) {
    double pixels = std::ceil(std::max(screen.width, screen.height) * screen.scale);
    if (!std::isfinite(pixels)) return std::nullopt;
    return static_cast<int>(std::clamp(pixels, 1024.0, 4096.0));
}

std::optional<std::string> DesktopWallpaperProvider::pictureFromDesktopSettings(CommandRunner& commands,
                                                                                 std::string_view desktop) {
    if (contains(desktop, "Cinnamon")) return gsettingsPath(commands, "org.cinnamon.desktop.background", "picture-uri");
    if (contains(desktop, "MATE")) return gsettingsPath(commands, "org.mate.background", "picture-filename");
    if (contains(desktop, "XFCE")) return xfcePath(commands);
    if (contains(desktop, "GNOME") || contains(desktop, "Unity") || contains(desktop, "Budgie")) {
        auto scheme = commands.run("gsettings", {"get", "org.gnome.desktop.interface", "color-scheme"});
        bool dark = scheme && scheme->terminationStatus == 0 && contains(scheme->output, "prefer-dark");
        if (dark)
            if (auto path = gsettingsPath(commands, "org.gnome.desktop.background", "picture-uri-dark")) return path;
        return gsettingsPath(commands, "org.gnome.desktop.background", "picture-uri");
    }
    return std::nullopt;
}

std::optional<WallpaperContext> DesktopWallpaperProvider::currentWallpaperContext() const {
    auto screen = environment_.mainScreen ? environment_.mainScreen() : std::nullopt;
    if (!screen) return std::nullopt;
    auto size = maxPixelSize(*screen);
    if (!size) return std::nullopt;
    std::optional<std::string> source;
    if (environment_.commands) source = pictureFromDesktopSettings(*environment_.commands, environment_.currentDesktop);
    if (!source && environment_.hasX11) source = rootPixmapSource;
    if (!source) return std::nullopt;
    return WallpaperContext{*source, *size};
}

std::optional<Image> DesktopWallpaperProvider::cachedWallpaperImage() const {
    auto context = currentWallpaperContext();
    if (!context || state_->cachedSource != context->source || state_->cachedMaxPixelSize < context->maxPixelSize ||
        state_->cachedImage.isNull())
        return std::nullopt;
    return state_->cachedImage;
}

void DesktopWallpaperProvider::currentWallpaperImage(std::function<void(std::optional<Image>)> done) {
    Scheduler& scheduler = scheduler_ ? *scheduler_ : Scheduler::main();
    auto context = currentWallpaperContext();
    if (!context) {
        scheduler.post([done = std::move(done)] { done(std::nullopt); });
        return;
    }
    const std::uint64_t tag = ++state_->latest;
    if (state_->cachedSource == context->source && state_->cachedMaxPixelSize >= context->maxPixelSize &&
        !state_->cachedImage.isNull()) {
        scheduler.post([image = state_->cachedImage, done = std::move(done)] { done(image); });
        return;
    }
    ++state_->decodes;
    scheduler.background(
        TaskPriority::utility, [decode = environment_.decode, context = *context] { return decode(context.source, context.maxPixelSize); },
        [weak = std::weak_ptr<State>(state_), tag, context = *context, done = std::move(done)](Image image) {
            auto state = weak.lock();
            if (!state || tag != state->latest) {
                done(std::nullopt);
                return;
            }
            state->cachedSource = context.source;
            state->cachedImage = image;
            state->cachedMaxPixelSize = image.isNull() ? 0 : context.maxPixelSize;
            if (image.isNull()) done(std::nullopt);
            else done(image);
        });
}

DesktopWallpaperProvider* DesktopWallpaperProvider::shared() { return gSharedProvider; }
void DesktopWallpaperProvider::setShared(DesktopWallpaperProvider* provider) { gSharedProvider = provider; }

}  // namespace tilio
