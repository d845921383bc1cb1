#include "Services/TilioBackupManager.hpp"

#include <algorithm>
#include <memory>
#include <set>

#include "App/TilioActivationController.hpp"
#include "App/TilioHotCorner.hpp"
#include "Models/TilioBackgroundStyle.hpp"
#include "Models/TilioSolidBackgroundPreset.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Base64.hpp"
#include "Platform/KeyboardShortcutRegistry.hpp"
#include "Platform/Logger.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Scheduler.hpp"
#include "Platform/Clock.hpp"
#include "Platform/TilioDockIconPreference.hpp"
#include "Platform/UserDefaults.hpp"
#include "Platform/Uuid.hpp"
#include "Services/ApplicationScanner.hpp"
#include "Services/TilioCustomWallpaperStore.hpp"
#include "Services/TilioDatabase.hpp"
#include "Stores/TilioLaunchSort.hpp"
#include "Support/TilioNotificationName.hpp"

namespace tilio {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCustomImagePathKey = "Tilio.backgroundCustomImagePath";
constexpr std::size_t kMaxImageBytes = 64 * 1024 * 1024;

// Any stored Boolean or number counts; nothing stored gives the default.
bool boolValue(const UserDefaults& defaults, const std::string& key, bool fallback) {
    auto value = defaults.object(key);
    if (!value) return fallback;
    if (auto b = value->get<bool>()) return *b;
    if (auto i = value->get<std::int64_t>()) return *i != 0;
    if (auto d = value->get<double>()) return *d != 0;
    return fallback;
}

double doubleValue(const UserDefaults& defaults, const std::string& key, double fallback) {
    auto value = defaults.object(key);
    if (!value) return fallback;
    if (auto d = value->get<double>()) return *d;
    if (auto i = value->get<std::int64_t>()) return static_cast<double>(*i);
    if (auto b = value->get<bool>()) return *b ? 1.0 : 0.0;
    return fallback;
}

// The program's registry, or one over `defaults` that knows the default shortcut.
template <typename Body>
auto withShortcutRegistry(UserDefaults& defaults, Body body) {
    if (auto* shared = KeyboardShortcutRegistry::shared()) return body(*shared);
    KeyboardShortcutRegistry registry(nullptr, defaults);
    registry.declare(TilioActivationController::showLaunchPanelShortcutName,
                     TilioActivationController::showLaunchPanelDefaultShortcut);
    return body(registry);
}

std::string shownName(const LaunchItem& item) {
    return item.customDisplayName ? *item.customDisplayName : item.displayName;
}

}  // namespace

TilioBackupManager::LocalApplicationIndex::LocalApplicationIndex(const std::vector<LaunchItem>& items) {
    for (const auto& item : items) {
        if (item.kind != LaunchItemKind::application) continue;
        if (item.bundleIdentifier && !item.bundleIdentifier->empty()) byBundleIdentifier[*item.bundleIdentifier] = item;
        bySourcePath[item.sourcePath] = item;
    }
}

std::optional<LaunchItem> TilioBackupManager::LocalApplicationIndex::match(const LaunchItem& item) const {
    if (item.bundleIdentifier && !item.bundleIdentifier->empty()) {
        if (auto it = byBundleIdentifier.find(*item.bundleIdentifier); it != byBundleIdentifier.end())
            return it->second;
    }
    if (auto it = bySourcePath.find(item.sourcePath); it != bySourcePath.end()) return it->second;
    std::error_code ec;
    if (!item.sourcePath.empty() && fs::path(item.sourcePath).is_absolute() && fs::exists(item.sourcePath, ec))
        return ApplicationScanner::makeApplicationItem(item.sourcePath, 0);
    return std::nullopt;
}

std::string TilioBackupManager::appVersion() { return std::string(TILIO_VERSION) + " (1)"; }

TilioBackupPreferences TilioBackupManager::currentPreferences(const UserDefaults& defaults) {
    TilioBackupPreferences p;
    p.showMenuBarIcon = boolValue(defaults, "Tilio.showMenuBarIcon", true);
    p.f4HotKeyEnabled = boolValue(defaults, "Tilio.f4HotKey.enabled", true);
    p.debugLoggingEnabled = boolValue(defaults, "Tilio.debugLogging.enabled", false);
    auto shortcut = withShortcutRegistry(const_cast<UserDefaults&>(defaults), [](KeyboardShortcutRegistry& r) {
        return r.shortcut(TilioActivationController::showLaunchPanelShortcutName);
    });
    if (shortcut) p.showLaunchPanelShortcut = TilioBackupShortcut{shortcut->carbonKeyCode, shortcut->carbonModifiers};
    p.hotCorner = defaults.string("Tilio.hotCorner").value_or("none");
    p.dockIcon = defaults.string(TilioDockIconPreference::key).value_or("standard");
    p.showMenuBarInLaunchPanel = boolValue(defaults, "Tilio.showMenuBarInLaunchPanel", false);
    p.launchSort = defaults.string("Tilio.launchSort").value_or("default");
    p.backgroundStyle = defaults.string("Tilio.backgroundStyle").value_or("wallpaper");
    p.wallpaperBlur = doubleValue(defaults, "Tilio.backgroundWallpaperBlur", 24.0);
    p.wallpaperDarken = doubleValue(defaults, "Tilio.backgroundWallpaperDarken", 0.18);
    p.imageBlur = doubleValue(defaults, "Tilio.backgroundImageBlur", 24.0);
    p.imageDarken = doubleValue(defaults, "Tilio.backgroundImageDarken", 0.18);
    p.glassStrength = doubleValue(defaults, "Tilio.backgroundGlassStrength", 0.5);
    p.solidPreset = defaults.string("Tilio.backgroundSolidPreset").value_or("graphite");
    p.solidCustomColor = defaults.string("Tilio.backgroundSolidCustomColor").value_or("#171A22");
    return p;
}

Status TilioBackupManager::exportBackup(const fs::path& destination, const Environment& environment) {
    UserDefaults& defaults = environment.defaults ? *environment.defaults : UserDefaults::standard();
    std::unique_ptr<TilioDatabase> ownDatabase;
    TilioDatabase* database = environment.database;
    if (!database) database = (ownDatabase = std::make_unique<TilioDatabase>()).get();

    TilioBackupDocument document;
    document.exportedAt = Date::now(SystemClock::shared());
    document.appVersion = appVersion();
    document.pages = database->loadPages();
    document.preferences = currentPreferences(defaults);

    std::string imagePath = defaults.string(kCustomImagePathKey).value_or("");
    std::error_code ec;
    if (!imagePath.empty() && fs::exists(imagePath, ec)) {
        auto bytes = AtomicFile::read(imagePath, kMaxImageBytes);
        if (!bytes) return Status::failure("The custom background image could not be read: " + bytes.error().message);
        document.customWallpaper = TilioBackupFile{fs::path(imagePath).filename().string(), Base64::encode(*bytes)};
    }
    auto written = AtomicFile::write(destination, document.encode());
    if (!written) return Status::failure("The backup could not be written: " + written.error().message);
    return Status::success();
}

void TilioBackupManager::importBackup(const fs::path& source, std::function<void(Result<TilioBackupImportResult>)> done,
                                      const Environment& environment) {
    using ImportResult = Result<TilioBackupImportResult>;
    Scheduler& scheduler = environment.scheduler ? *environment.scheduler : Scheduler::main();
    UserDefaults* defaults = environment.defaults ? environment.defaults : &UserDefaults::standard();
    std::shared_ptr<TilioDatabase> database;
    if (environment.database)
        database = std::shared_ptr<TilioDatabase>(environment.database, [](TilioDatabase*) {});
    else
        database = std::make_shared<TilioDatabase>(TilioDatabase::defaultDatabaseURL(), &scheduler);
    std::shared_ptr<const ApplicationScanner> scanner;
    if (environment.scanner)
        scanner = std::shared_ptr<const ApplicationScanner>(environment.scanner, [](const ApplicationScanner*) {});
    else
        scanner = std::make_shared<ApplicationScanner>();

    auto fail = [&scheduler, done](std::string message) {
        Logger::shared().error("Backup", message);
        scheduler.post([done, message] { done(ImportResult::failure(message)); });
    };

    auto bytes = AtomicFile::read(source, TilioBackupDocument::maxFileBytes);
    if (!bytes) return fail("The backup could not be read: " + bytes.error().message);
    auto decoded = TilioBackupDocument::decode(*bytes);
    if (!decoded) return fail(decoded.error().message);
    auto document = std::make_shared<TilioBackupDocument>(std::move(*decoded));

    scanner->scan(scheduler, [=](ApplicationScanResult scan) {
        auto reconciled = reconcilePages(document->pages, LocalApplicationIndex(scan.items));

        // The image is checked and staged before anything changes.
        fs::path staged;
        if (document->customWallpaper) {
            auto imageBytes = Base64::decode(document->customWallpaper->base64Data);
            if (!imageBytes) return fail(TilioBackupError::invalidImageData);
            staged = fs::temp_directory_path() /
                     ("Tilio-Import-" + Uuid::random().toString() + "." +
                      TilioCustomWallpaperStore::safeExtension(document->customWallpaper->filename));
            auto written = AtomicFile::write(staged, *imageBytes);
            if (!written) return fail("The backup's image could not be staged: " + written.error().message);
        }

        database->savePagesAsync(reconciled.pages, [=](Status saved) {
            auto removeStaged = [staged] {
                std::error_code ignored;
                if (!staged.empty()) fs::remove(staged, ignored);
            };
            if (!saved) {
                removeStaged();
                return fail("The backup was not imported because the layout could not be written (" +
                            saved.error().message + "). No setting was changed.");
            }
            std::string imagePath;
            if (!staged.empty()) {
                auto copied = TilioCustomWallpaperStore::copyImage(staged);
                removeStaged();
                if (!copied)
                    return fail("The layout was imported, but the background image could not be restored: " +
                                copied.error().message + ". No setting was changed.");
                imagePath = *copied;
            } else {
                TilioCustomWallpaperStore::deleteImage(defaults->string(kCustomImagePathKey).value_or(""));
            }
            apply(document->preferences, imagePath, *defaults);
            NotificationCenter::defaultCenter().post(TilioNotificationName::pagesDidChangeExternally);

            TilioBackupImportResult result;
            for (const auto& page : reconciled.pages) result.restoredItemCount += static_cast<std::int64_t>(page.items.size());
            result.skippedApplicationCount = static_cast<std::int64_t>(reconciled.missingApplicationNames.size());
            result.skippedApplicationNames = reconciled.missingApplicationNames;
            Logger::shared().notice("Backup", result.summary());
            done(std::move(result));
        });
    });
}

TilioBackupManager::ReconciledPages TilioBackupManager::reconcilePages(const std::vector<LaunchPage>& pages,
                                                                       const LocalApplicationIndex& index) {
    ReconciledPages out;
    std::vector<const LaunchPage*> ordered;
    for (const auto& page : pages) ordered.push_back(&page);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const LaunchPage* a, const LaunchPage* b) { return a->sortIndex < b->sortIndex; });
    for (const LaunchPage* page : ordered) {
        std::vector<LaunchItem> items;
        for (const auto& item : page->items) {
            if (item.kind != LaunchItemKind::application) {
                items.push_back(item);
                continue;
            }
            auto local = index.match(item);
            if (!local) {
                out.missingApplicationNames.push_back(shownName(item));
                continue;
            }
            LaunchItem merged = item;
            merged.displayName = local->displayName;
            merged.subtitle = local->subtitle;
            merged.url = local->url;
            merged.bundleIdentifier = local->bundleIdentifier;
            merged.bundleName = local->bundleName;
            merged.localizedDisplayNames = local->localizedDisplayNames;
            merged.applicationCategory = local->applicationCategory;
            merged.version = local->version;
            merged.sourcePath = local->sourcePath;
            items.push_back(std::move(merged));
        }
        removeItemsWithMissingParents(items);
        compactSortOrder(items);
        if (items.empty()) continue;
        out.pages.push_back(LaunchPage{page->id, static_cast<std::int64_t>(out.pages.size()), std::move(items)});
    }
    return out;
}

void TilioBackupManager::removeItemsWithMissingParents(std::vector<LaunchItem>& items) {
    std::set<Uuid> ids;
    for (const auto& item : items) ids.insert(item.id);
    for (auto& item : items)
        if (item.parentID && !ids.count(*item.parentID)) item.parentID.reset();
}

void TilioBackupManager::compactSortOrder(std::vector<LaunchItem>& items) {
    auto renumber = [&](auto belongs) {
        std::vector<std::size_t> group;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (belongs(items[i])) group.push_back(i);
        std::stable_sort(group.begin(), group.end(),
                         [&](std::size_t a, std::size_t b) { return items[a].sortIndex < items[b].sortIndex; });
        for (std::size_t k = 0; k < group.size(); ++k) {
            // The number goes to the first item in the list with that id.
            const Uuid& id = items[group[k]].id;
            for (auto& item : items)
                if (item.id == id) {
                    item.sortIndex = static_cast<std::int64_t>(k);
                    break;
                }
        }
    };
    renumber([](const LaunchItem& item) { return !item.isHidden && !item.parentID; });
    std::vector<Uuid> folders;
    for (const auto& item : items)
        if (item.kind == LaunchItemKind::folder) folders.push_back(item.id);
    for (const auto& folder : folders)
        renumber([&](const LaunchItem& item) { return !item.isHidden && item.parentID == folder; });
}

void TilioBackupManager::apply(const TilioBackupPreferences& p, const std::string& customImagePath,
                               UserDefaults& defaults) {
    defaults.set("Tilio.showMenuBarIcon", p.showMenuBarIcon);
    defaults.set("Tilio.f4HotKey.enabled", p.f4HotKeyEnabled);
    defaults.set("Tilio.debugLogging.enabled", p.debugLoggingEnabled);
    withShortcutRegistry(defaults, [&](KeyboardShortcutRegistry& registry) {
        std::optional<KeyboardShortcut> shortcut;
        if (p.showLaunchPanelShortcut)
            shortcut = KeyboardShortcut{static_cast<std::uint32_t>(p.showLaunchPanelShortcut->carbonKeyCode),
                                        static_cast<std::uint32_t>(p.showLaunchPanelShortcut->carbonModifiers)};
        registry.setShortcut(TilioActivationController::showLaunchPanelShortcutName, shortcut);
        return 0;
    });
    auto corner = tilioHotCornerFromRawValue(p.hotCorner);
    defaults.set("Tilio.hotCorner", corner ? rawValue(*corner) : std::string("none"));
    defaults.set("Tilio.showMenuBarInLaunchPanel", p.showMenuBarInLaunchPanel);
    auto sort = launchSortFromRaw(p.launchSort);
    defaults.set("Tilio.launchSort", std::string(rawValue(sort.value_or(TilioLaunchSort::defaultOrder))));
    defaults.set("Tilio.backgroundWallpaperBlur", p.wallpaperBlur);
    defaults.set("Tilio.backgroundWallpaperDarken", p.wallpaperDarken);
    defaults.set("Tilio.backgroundImageBlur", p.imageBlur);
    defaults.set("Tilio.backgroundImageDarken", p.imageDarken);
    defaults.set("Tilio.backgroundGlassStrength", p.glassStrength);
    auto preset = solidBackgroundPresetFromRaw(p.solidPreset);
    defaults.set("Tilio.backgroundSolidPreset",
                 std::string(rawValue(preset.value_or(TilioSolidBackgroundPreset::graphite))));
    defaults.set("Tilio.backgroundSolidCustomColor", p.solidCustomColor);
    defaults.set(kCustomImagePathKey, customImagePath);
    std::string style = "wallpaper";
    if (p.backgroundStyle == "image")
        style = customImagePath.empty() ? "wallpaper" : "image";
    else if (p.backgroundStyle == "glass" || p.backgroundStyle == "solid")
        style = p.backgroundStyle;
    defaults.set("Tilio.backgroundStyle", style);
    TilioDockIconPreference::apply(p.dockIcon == "minimal" ? TilioDockIcon::minimal : TilioDockIcon::standard,
                                   defaults);
}

}  // namespace tilio
