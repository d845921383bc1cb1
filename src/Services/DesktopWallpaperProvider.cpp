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
#include "Platform/OnceLog.hpp"
#include "Platform/Processes/ToolMessageLog.hpp"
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

// Asks the desktop's tools for settings. Once a tool cannot be started or ended at its deadline
// (the runner logs why), asks nothing more, and the answer is cut short. Each call blocks for up
// to the runner's deadline.
class SettingsQuery {
public:
    SettingsQuery(CommandRunner* commands, OnceLog& failures) : commands_(commands), failures_(failures) {}

    // What the tool printed; none when it failed.
    std::optional<std::string> output(const std::string& tool, const std::vector<std::string>& arguments) {
        if (cutShort_ || !commands_) return std::nullopt;
        auto result = commands_->run(tool, arguments);
        // An answer longer than the runner keeps is cut short as much as one ended at its deadline.
        if (!result || result->endedAtDeadline || result->outputCut) {
            cutShort_ = true;
            return std::nullopt;
        }
        if (result->terminationStatus != 0) {
            std::string command = tool;
            for (const auto& argument : arguments) command += " " + argument;
            const std::string said = ToolMessageLog::quoted(result->errorOutput);
            // A property xfconf-query listed is its words too.
            failures_.error(tool, "The desktop's setting was not read: " + ToolMessageLog::quoted(command) + " ended with status " +
                                       std::to_string(result->terminationStatus) + (said.empty() ? "" : ": " + said));
            return std::nullopt;
        }
        return std::move(result->output);
    }
    std::optional<std::string> path(const std::string& tool, const std::vector<std::string>& arguments) {
        auto printed = output(tool, arguments);
        return printed ? pathFromSetting(*printed) : std::nullopt;
    }
    std::optional<std::string> gsettingsPath(const std::string& schema, const std::string& key) {
        return path("gsettings", {"get", schema, key});
    }

    // A tool could not be started or was ended: what the desktop says is not known.
    bool cutShort() const { return cutShort_; }

private:
    CommandRunner* commands_;
    OnceLog& failures_;
    bool cutShort_ = false;
};

// The property of the picture xfdesktop shows on `monitor` among xfconf's listing, one a line:
// "/backdrop/screen0/monitor<output>/workspace0/last-image", which xfdesktop writes, before the
// profile's "/backdrop/screen0/monitor<output>/last-image". xfdesktop keeps the keys of every
// output it has seen: only when none names `monitor`, the first monitor's by name.
std::optional<std::string> xfceLastImageProperty(std::string_view listing, const std::string& monitor) {
    constexpr std::string_view prefix = "/backdrop/screen0/monitor";
    std::optional<std::string> withWorkspace, withoutWorkspace, shownWithWorkspace, shownWithoutWorkspace;
    while (!listing.empty()) {
        const auto end = std::min(listing.find('\n'), listing.size());
        const std::string line = trimmed(listing.substr(0, end));
        listing.remove_prefix(std::min(end + 1, listing.size()));
        if (!line.starts_with(prefix)) continue;
        const std::string_view rest = std::string_view(line).substr(prefix.size());
        const auto slash = rest.find('/');
        if (slash == 0 || slash == std::string_view::npos) continue;
        const std::string_view property = rest.substr(slash);
        const bool workspace = property == "/workspace0/last-image";
        if (!workspace && property != "/last-image") continue;
        if (!monitor.empty() && rest.substr(0, slash) == monitor)
            (workspace ? shownWithWorkspace : shownWithoutWorkspace) = line;
        std::optional<std::string>& first = workspace ? withWorkspace : withoutWorkspace;
        if (!first || line < *first) first = line;
    }
    for (auto* property : {&shownWithWorkspace, &shownWithoutWorkspace, &withWorkspace, &withoutWorkspace})
        if (*property) return *property;
    return std::nullopt;
}

std::pair<int, int> pixelSize(const DesktopWallpaperProvider::ScreenMetrics& screen) {
    auto pixels = [&](double points) { return int(std::clamp(std::round(points * screen.scale), 1.0, 1e6)); };
    return {pixels(screen.width), pixels(screen.height)};
}

// The screen as far as the desktop's answer depends on it: the output and its size in pixels.
std::string screenKey(const DesktopWallpaperProvider::ScreenMetrics& screen) {
    const auto [width, height] = pixelSize(screen);
    return screen.name + "@" + std::to_string(width) + "x" + std::to_string(height);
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

// What a look found for a screen.
struct DesktopWallpaperProvider::Found {
    std::string screenKey;
    std::optional<std::string> source;
    bool cutShort = false;  // a tool did not answer: `source` only stands in
};

// Asks the desktop, on whatever thread runs it; shared with the looks under way.
struct DesktopWallpaperProvider::Finder {
    explicit Finder(Environment e) : environment(std::move(e)) {}

    Environment environment;
    OnceLog failures{"Wallpaper"};  // a tool that fails, once for each tool

    std::filesystem::path configFolder() const {
        return environment.configHome.empty() ? environment.home / ".config" : environment.configHome;
    }

    // What the desktop's settings name: a picture, a GNOME background XML file or a wallpaper package.
    std::optional<std::string> namedPicture(const ScreenMetrics& screen, SettingsQuery& query) {
        const std::string_view desktop = environment.currentDesktop;
        if (contains(desktop, "KDE")) {
            auto text = AtomicFile::read(configFolder() / "plasma-org.kde.plasma.desktop-appletsrc",
                                         PlasmaWallpaperSetting::maxBytes);
            if (!text) return std::nullopt;
            auto image = PlasmaWallpaperSetting::image(*text);
            return image ? pathFromSetting(*image) : std::nullopt;
        }
        if (contains(desktop, "Cinnamon")) return query.gsettingsPath("org.cinnamon.desktop.background", "picture-uri");
        if (contains(desktop, "MATE")) return query.gsettingsPath("org.mate.background", "picture-filename");
        if (contains(desktop, "XFCE")) {
            auto listing = query.output("xfconf-query", {"-c", "xfce4-desktop", "-l"});
            auto property = listing ? xfceLastImageProperty(*listing, screen.name) : std::nullopt;
            return property ? query.path("xfconf-query", {"-c", "xfce4-desktop", "-p", *property}) : std::nullopt;
        }
        if (contains(desktop, "GNOME") || contains(desktop, "Unity") || contains(desktop, "Budgie")) {
            auto scheme = query.output("gsettings", {"get", "org.gnome.desktop.interface", "color-scheme"});
            if (scheme && contains(*scheme, "prefer-dark")) {
                std::error_code error;
                auto dark = query.gsettingsPath("org.gnome.desktop.background", "picture-uri-dark");
                if (dark && std::filesystem::exists(*dark, error)) return dark;
            }
            return query.gsettingsPath("org.gnome.desktop.background", "picture-uri");
        }
        return std::nullopt;
    }

    // The picture for `screen`, else the root window's; `query` tells whether a tool's answer was cut short.
    std::optional<std::string> source(const ScreenMetrics& screen, SettingsQuery& query) {
        std::optional<std::string> picture;
        if (auto named = namedPicture(screen, query)) {
            const auto [width, height] = pixelSize(screen);
            picture = followed(*named, width, height);
        }
        if (!picture && environment.hasX11) return rootPixmapSource;
        return picture;
    }

    Found find(const ScreenMetrics& screen) {
        SettingsQuery query(environment.commands, failures);
        Found found;
        found.screenKey = screenKey(screen);
        found.source = source(screen, query);
        found.cutShort = query.cutShort();
        return found;
    }
};

DesktopWallpaperProvider::DesktopWallpaperProvider(Scheduler* scheduler, Environment environment)
    : scheduler_(scheduler), finder_(std::make_shared<Finder>(std::move(environment))) {}

Scheduler& DesktopWallpaperProvider::scheduler() const { return scheduler_ ? *scheduler_ : Scheduler::main(); }

std::optional<int> DesktopWallpaperProvider::maxPixelSize(const ScreenMetrics& screen) {
    double pixels = std::ceil(std::max(screen.width, screen.height) * screen.scale);
    if (!std::isfinite(pixels)) return std::nullopt;
    return static_cast<int>(std::clamp(pixels, 1024.0, 4096.0));
}

std::optional<WallpaperContext> DesktopWallpaperProvider::lookUpWallpaperContext(const ScreenMetrics& screen) const {
    auto size = maxPixelSize(screen);
    if (!size) return std::nullopt;
    SettingsQuery query(finder_->environment.commands, finder_->failures);
    auto source = finder_->source(screen, query);
    if (!source) return std::nullopt;
    return WallpaperContext{*source, *size};
}

const DesktopWallpaperProvider::Kept* DesktopWallpaperProvider::keptDecode(const std::string& source, int size) const {
    for (const auto& [name, kept] : state_->kept)
        if (kept.decodedSource == source && kept.maxPixelSize >= size && !kept.image.isNull()) return &kept;
    return nullptr;
}

void DesktopWallpaperProvider::keepDecoded(State& state, const std::string& name, const std::string& screenKey,
                                           const std::string& source, const Image& image, int maxPixelSize) {
    // Kept only while it is still the desktop's last full answer for that screen.
    const auto kept = state.kept.find(name);
    if (kept == state.kept.end() || kept->second.screenKey != screenKey || kept->second.source != source) return;
    kept->second.decodedSource = source;
    kept->second.image = image;
    kept->second.maxPixelSize = maxPixelSize;
}

std::optional<Image> DesktopWallpaperProvider::cachedWallpaperImage(const ScreenMetrics& screen) const {
    const auto size = maxPixelSize(screen);
    const auto kept = state_->kept.find(screen.name);
    if (!size || kept == state_->kept.end() || kept->second.screenKey != screenKey(screen)) return std::nullopt;
    const Kept& entry = kept->second;
    if (!entry.source || entry.decodedSource != *entry.source || entry.maxPixelSize < *size || entry.image.isNull())
        return std::nullopt;
    return entry.image;
}

void DesktopWallpaperProvider::keepOnly(const std::vector<ScreenMetrics>& screens) {
    std::vector<std::string> present;
    for (const auto& screen : screens) present.push_back(screenKey(screen));
    state_->present = std::move(present);
    std::erase_if(state_->kept, [&](const auto& kept) { return !state_->isPresent(kept.second.screenKey); });
}

bool DesktopWallpaperProvider::State::isPresent(const std::string& screenKey) const {
    return !present || std::find(present->begin(), present->end(), screenKey) != present->end();
}

void DesktopWallpaperProvider::currentWallpaperImage(const ScreenMetrics& screen, std::function<void(Answer)> done) {
    if (!maxPixelSize(screen)) {
        scheduler().post([done = std::move(done)] { done({std::nullopt, true}); });
        return;
    }
    state_->waiting.push_back({screen, ++state_->calls, std::move(done)});
    if (!state_->lookingUp) startLookup();
}

void DesktopWallpaperProvider::startLookup() {
    const double now = scheduler().clock().now();
    if (state_->cutAt && now - *state_->cutAt < retryAfterCutAnswer) {
        // The desktop did not answer a moment ago: what is kept stands in, for every screen.
        for (auto& waiter : std::exchange(state_->waiting, {}))
            scheduler().post([picture = cachedWallpaperImage(waiter.screen), done = std::move(waiter.done)] {
                done({picture, false});
            });
        return;
    }
    const ScreenMetrics screen = state_->waiting.front().screen;
    const std::uint64_t look = state_->calls;  // answers the calls made so far, none made later
    state_->lookingUp = true;
    ++state_->lookups;
    scheduler().background(
        TaskPriority::utility,
        [finder = finder_, screen] { return std::make_shared<const Found>(finder->find(screen)); },
        [this, weak = std::weak_ptr<State>(state_), look, now](std::shared_ptr<const Found> found) {
            auto state = weak.lock();
            if (!state) return;
            state->lookingUp = false;
            if (found->cutShort) state->cutAt = now;
            std::vector<Waiter> answered;
            std::vector<Waiter> others;
            for (auto& waiter : state->waiting)
                (waiter.call <= look && screenKey(waiter.screen) == found->screenKey ? answered : others)
                    .push_back(std::move(waiter));
            state->waiting = std::move(others);
            if (!state->waiting.empty()) startLookup();
            for (auto& waiter : answered) answer(std::move(waiter), *found);
        });
}

void DesktopWallpaperProvider::answer(Waiter waiter, const Found& found) {
    const int size = *maxPixelSize(waiter.screen);
    const bool settled = !found.cutShort;
    const std::string name = waiter.screen.name;
    if (!settled) {
        // What a cut look found stands in only where nothing the desktop answered in full is kept.
        if (auto kept = cachedWallpaperImage(waiter.screen)) {
            waiter.done({std::move(kept), false});
            return;
        }
    } else if (state_->isPresent(found.screenKey)) {
        // Looks run one at a time: this is the desktop's latest full answer for the screen.
        Kept& kept = state_->kept[name];
        kept.screenKey = found.screenKey;
        kept.source = found.source;
    }
    const auto& source = found.source;
    if (!source) {
        waiter.done({std::nullopt, settled});
        return;
    }
    // Another screen's picture may serve: the same file, decoded at least as large.
    if (const Kept* decoded = keptDecode(*source, size)) {
        const Image picture = decoded->image;
        if (settled) keepDecoded(*state_, name, found.screenKey, *source, picture, decoded->maxPixelSize);
        waiter.done({picture, settled});
        return;
    }
    ++state_->decodes;
    scheduler().background(
        TaskPriority::utility, [decode = finder_->environment.decode, source = *source, size] { return decode(source, size); },
        [weak = std::weak_ptr<State>(state_), name, key = found.screenKey, source = *source, size, settled,
         done = std::move(waiter.done)](Image image) {
            auto state = weak.lock();
            if (!state) return;
            if (settled) keepDecoded(*state, name, key, source, image, image.isNull() ? 0 : size);
            done({image.isNull() ? std::nullopt : std::optional(image), settled});
        });
}

DesktopWallpaperProvider* DesktopWallpaperProvider::shared() { return gSharedProvider; }
void DesktopWallpaperProvider::setShared(DesktopWallpaperProvider* provider) { gSharedProvider = provider; }

}  // namespace tilio
