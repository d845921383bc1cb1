#include "Services/DesktopWallpaperProvider.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "Models/GnomeBackgroundXml.hpp"
#include "Models/PlasmaWallpaperSetting.hpp"
#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/Url.hpp"
#include "Services/WallpaperPackage.hpp"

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

// Asks the desktop's tools for settings. Once a tool cannot be started (the runner logs why), asks nothing more.
class SettingsQuery {
public:
    explicit SettingsQuery(CommandRunner& commands) : commands_(commands) {}

    // What the tool printed; none when it failed.
    std::optional<std::string> output(const std::string& tool, const std::vector<std::string>& arguments) {
        if (unavailable_) return std::nullopt;
        auto result = commands_.run(tool, arguments);
        if (!result) unavailable_ = true;
        if (!result || result->terminationStatus != 0) return std::nullopt;
        return std::move(result->output);
    }
    std::optional<std::string> path(const std::string& tool, const std::vector<std::string>& arguments) {
        auto printed = output(tool, arguments);
        return printed ? pathFromSetting(*printed) : std::nullopt;
    }
    std::optional<std::string> gsettingsPath(const std::string& schema, const std::string& key) {
        return path("gsettings", {"get", schema, key});
    }

private:
    CommandRunner& commands_;
    bool unavailable_ = false;
};

// The property of the first monitor's picture among xfconf's listing, one a line:
// "/backdrop/screen0/<monitor>/workspace0/last-image", which xfdesktop writes, before the
// profile's "/backdrop/screen0/<monitor>/last-image"; of each, the first monitor by name.
std::optional<std::string> xfceLastImageProperty(std::string_view listing) {
    constexpr std::string_view prefix = "/backdrop/screen0/monitor";
    std::optional<std::string> withWorkspace, withoutWorkspace;
    while (!listing.empty()) {
        const auto end = std::min(listing.find('\n'), listing.size());
        const std::string line = trimmed(listing.substr(0, end));
        listing.remove_prefix(std::min(end + 1, listing.size()));
        if (!line.starts_with(prefix)) continue;
        const std::string_view rest = std::string_view(line).substr(prefix.size());
        const auto slash = rest.find('/');
        if (slash == 0 || slash == std::string_view::npos) continue;
        const std::string_view property = rest.substr(slash);
        std::optional<std::string>* best = property == "/workspace0/last-image" ? &withWorkspace
                                           : property == "/last-image"           ? &withoutWorkspace
                                                                                  : nullptr;
        if (best && (!*best || line < **best)) *best = line;
    }
    return withWorkspace ? withWorkspace : withoutWorkspace;
}

bool hasXmlExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".xml";
}

// The picture file `named` leads to on a screen of `width` × `height` pixels.
std::optional<std::string> followed(const std::string& named, int width, int height) {
    std::error_code error;
    if (std::filesystem::is_directory(named, error)) {
        auto image = WallpaperPackage::bestImage(named, width, height);
        return image ? std::optional(image->string()) : std::nullopt;
    }
    if (!hasXmlExtension(named)) return named;
    auto text = AtomicFile::read(named, GnomeBackgroundXml::maxBytes);
    if (!text) return std::nullopt;
    auto picture = GnomeBackgroundXml::firstPicture(*text, width, height);
    if (!picture) return std::nullopt;
    std::filesystem::path file(*picture);
    if (picture->starts_with("file:")) {
        auto path = Url::filePath(*picture);
        if (!path) return std::nullopt;
        file = *path;
    }
    if (file.is_relative()) file = std::filesystem::path(named).parent_path() / file;
    return file.string();
}

}  // namespace

DesktopWallpaperProvider::DesktopWallpaperProvider(Scheduler* scheduler, Environment environment)
    : scheduler_(scheduler), environment_(std::move(environment)) {}

std::optional<int> DesktopWallpaperProvider::maxPixelSize(const ScreenMetrics& screen) {
    double pixels = std::ceil(std::max(screen.width, screen.height) * screen.scale);
    if (!std::isfinite(pixels)) return std::nullopt;
    return static_cast<int>(std::clamp(pixels, 1024.0, 4096.0));
}

std::optional<std::string> DesktopWallpaperProvider::namedPicture() const {
    const std::string_view desktop = environment_.currentDesktop;
    if (contains(desktop, "KDE")) {
        const auto config = environment_.configHome.empty() ? environment_.home / ".config" : environment_.configHome;
        auto text = AtomicFile::read(config / "plasma-org.kde.plasma.desktop-appletsrc", PlasmaWallpaperSetting::maxBytes);
        if (!text) return std::nullopt;
        auto image = PlasmaWallpaperSetting::image(*text);
        return image ? pathFromSetting(*image) : std::nullopt;
    }
    if (!environment_.commands) return std::nullopt;
    SettingsQuery query(*environment_.commands);
    if (contains(desktop, "Cinnamon")) return query.gsettingsPath("org.cinnamon.desktop.background", "picture-uri");
    if (contains(desktop, "MATE")) return query.gsettingsPath("org.mate.background", "picture-filename");
    if (contains(desktop, "XFCE")) {
        auto listing = query.output("xfconf-query", {"-c", "xfce4-desktop", "-l"});
        auto property = listing ? xfceLastImageProperty(*listing) : std::nullopt;
        return property ? query.path("xfconf-query", {"-c", "xfce4-desktop", "-p", *property}) : std::nullopt;
    }
    if (contains(desktop, "GNOME") || contains(desktop, "Unity") || contains(desktop, "Budgie")) {
        auto scheme = query.output("gsettings", {"get", "org.gnome.desktop.interface", "color-scheme"});
        if (scheme && contains(*scheme, "prefer-dark"))
            if (auto path = query.gsettingsPath("org.gnome.desktop.background", "picture-uri-dark")) return path;
        return query.gsettingsPath("org.gnome.desktop.background", "picture-uri");
    }
    return std::nullopt;
}

std::optional<std::string> DesktopWallpaperProvider::desktopPicture(int width, int height) const {
    auto named = namedPicture();
    return named ? followed(*named, width, height) : std::nullopt;
}

std::optional<WallpaperContext> DesktopWallpaperProvider::currentWallpaperContext() const {
    auto screen = environment_.mainScreen ? environment_.mainScreen() : std::nullopt;
    if (!screen) return std::nullopt;
    auto size = maxPixelSize(*screen);
    if (!size) return std::nullopt;
    // The screen in pixels, for the choice among the sizes a picture comes in.
    auto pixels = [&](double points) { return int(std::clamp(std::round(points * screen->scale), 1.0, 1e6)); };
    std::optional<std::string> source = desktopPicture(pixels(screen->width), pixels(screen->height));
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
