/*
 * Exports and imports a backup of the launch layout, the settings and the custom background image.
 * Export reads pages from the database and preferences from user defaults, embeds the image as
 * Base64 and writes one encoded document. Import decodes the file, scans the installed
 * applications and reconciles each backed-up page against them: it drops missing applications,
 * repairs parent links, renumbers items and splits overfull pages. It then stages the image and
 * keeps the current layout aside before saving the pages asynchronously. Images and settings
 * change only after that save succeeds; each earlier failure undoes what was staged and reports
 * through the scheduler.
 */
#include "Services/TilioBackupManager.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "Models/TilioHotCorner.hpp"
#include "Models/TilioBackgroundStyle.hpp"
#include "Models/TilioSolidBackgroundPreset.hpp"
#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Text/Base64.hpp"
#include "Platform/Input/KeyboardShortcutRegistry.hpp"
#include "Platform/Logger.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Platform/Scheduling/Clock.hpp"
#include "Platform/TilioDockIconPreference.hpp"
#include "Platform/UserDefaults.hpp"
#include "Platform/Uuid.hpp"
#include "Services/ApplicationScanner.hpp"
#include "Services/TilioCustomWallpaperStore.hpp"
#include "Services/LayoutFileWriter.hpp"
#include "Services/TilioDatabase.hpp"
#include "Support/SettingsKeys.hpp"
#include "Models/ParentLinkRepair.hpp"
#include "Models/SiblingNumbering.hpp"
#include "Models/TilioLaunchSort.hpp"
#include "Support/TilioNotificationName.hpp"

namespace tilio {

namespace fs = std::filesystem;

namespace {

// Export fails if the custom image cannot be read within this limit.
constexpr std::size_t kMaxImageBytes = 64 * 1024 * 1024;

// Any stored Boolean or number counts; nothing stored gives the default.
bool boolValue(const UserDefaults& defaults, const std::string& key, bool fallback) {
    // Checked in the order Boolean, integer, double: a stored 2 gives true, 0.0 gives false, and a
    // string gives the fallback.
    auto value = defaults.object(key);
    if (!value) return fallback;
    if (auto b = value->get<bool>()) return *b;
    if (auto i = value->get<std::int64_t>()) return *i != 0;
    if (auto d = value->get<double>()) return *d != 0;
    return fallback;
}

double doubleValue(const UserDefaults& defaults, const std::string& key, double fallback) {
    // Checked in the order double, integer, Boolean: a stored 3 gives 3.0 and true gives 1.0; any
    // other type gives the fallback.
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
    // The temporary registry lives only for this call, so body must not keep a reference to it.
    KeyboardShortcutRegistry registry(nullptr, defaults);
    registry.declare(SettingsKeys::showLaunchPanelShortcut, SettingsKeys::showLaunchPanelShortcutDefault);
    return body(registry);
}

std::string backupName(const LaunchItem& item) {
    // The name listed for a skipped application; a custom name takes precedence.
    return item.customDisplayName ? *item.customDisplayName : item.displayName;
}

}  // namespace

TilioBackupManager::LocalApplicationIndex::LocalApplicationIndex(const std::vector<LaunchItem>& items) {
    // Only application items are indexed: by bundle identifier when it is not empty, and always by
    // source path. A later duplicate key replaces an earlier one. The stored pointers point into
    // items, so the index is valid only while that vector is alive and unchanged.
    byBundleIdentifier.reserve(items.size());
    bySourcePath.reserve(items.size());
    for (const auto& item : items) {
        if (item.kind != LaunchItemKind::application) continue;
        if (item.bundleIdentifier && !item.bundleIdentifier->empty()) byBundleIdentifier[*item.bundleIdentifier] = &item;
        bySourcePath[item.sourcePath] = &item;
    }
}

const LaunchItem* TilioBackupManager::LocalApplicationIndex::match(const LaunchItem& item,
                                                                   std::optional<LaunchItem>& made) const {
    // Lookup order is bundle identifier, then source path, then an application on disk at an
    // absolute source path that the scan did not list. That last item is built into `made`, and
    // the returned pointer points into it, so the caller must keep `made` alive while it uses the
    // pointer.
    if (item.bundleIdentifier && !item.bundleIdentifier->empty()) {
        if (auto it = byBundleIdentifier.find(*item.bundleIdentifier); it != byBundleIdentifier.end())
            return it->second;
    }
    if (auto it = bySourcePath.find(item.sourcePath); it != bySourcePath.end()) return it->second;
    std::error_code ec;
    if (!item.sourcePath.empty() && fs::path(item.sourcePath).is_absolute() && fs::exists(item.sourcePath, ec))
        made = ApplicationScanner::makeApplicationItem(item.sourcePath, 0);
    return made ? &*made : nullptr;
}

// The fixed suffix " (1)" is appended to the compiled version.
std::string TilioBackupManager::appVersion() { return std::string(TILIO_VERSION) + " (1)"; }

TilioBackupPreferences TilioBackupManager::currentPreferences(const UserDefaults& defaults) {
    // Unset keys give the fallbacks here: menu bar icon and F4 hot key on, debug logging off, hot
    // corner "none", dock icon "standard", sort "default", and the background defaults. The
    // shortcut is left unset when the registry has none.
    TilioBackupPreferences p;
    p.showMenuBarIcon = boolValue(defaults, SettingsKeys::showMenuBarIcon, true);
    p.f4HotKeyEnabled = boolValue(defaults, SettingsKeys::f4HotKeyEnabled, true);
    p.debugLoggingEnabled = boolValue(defaults, SettingsKeys::debugLoggingEnabled, false);
    auto shortcut = withShortcutRegistry(const_cast<UserDefaults&>(defaults), [](KeyboardShortcutRegistry& r) {
        return r.shortcut(SettingsKeys::showLaunchPanelShortcut);
    });
    if (shortcut) p.showLaunchPanelShortcut = TilioBackupShortcut{shortcut->carbonKeyCode, shortcut->carbonModifiers};
    p.hotCorner = defaults.string(SettingsKeys::hotCorner).value_or("none");
    p.dockIcon = defaults.string(SettingsKeys::dockIcon).value_or("standard");
    p.showMenuBarInLaunchPanel = boolValue(defaults, SettingsKeys::showMenuBarInLaunchPanel, false);
    p.launchSort = defaults.string(SettingsKeys::launchSort).value_or("default");
    p.backgroundStyle = defaults.string(backgroundKeys::style).value_or(std::string(backgroundDefaults::style));
    p.wallpaperBlur = doubleValue(defaults, backgroundKeys::wallpaperBlur, backgroundDefaults::wallpaperBlur);
    p.wallpaperDarken = doubleValue(defaults, backgroundKeys::wallpaperDarken, backgroundDefaults::wallpaperDarken);
    p.imageBlur = doubleValue(defaults, backgroundKeys::imageBlur, backgroundDefaults::imageBlur);
    p.imageDarken = doubleValue(defaults, backgroundKeys::imageDarken, backgroundDefaults::imageDarken);
    p.glassStrength = doubleValue(defaults, backgroundKeys::glassStrength, backgroundDefaults::glassStrength);
    p.solidPreset = defaults.string(backgroundKeys::solidPreset).value_or(std::string(backgroundDefaults::solidPreset));
    p.solidCustomColor =
        defaults.string(backgroundKeys::solidCustomColor).value_or(std::string(backgroundDefaults::solidCustomColor));
    return p;
}

Status TilioBackupManager::exportBackup(const fs::path& destination, const Environment& environment) {
    // Without a database or defaults in the environment, the standard defaults and a database
    // owned by this call are used.
    UserDefaults& defaults = environment.defaults ? *environment.defaults : UserDefaults::standard();
    std::unique_ptr<TilioDatabase> ownDatabase;
    TilioDatabase* database = environment.database;
    if (!database) database = (ownDatabase = std::make_unique<TilioDatabase>()).get();

    TilioBackupDocument document;
    document.exportedAt = Date::now(SystemClock::shared());
    document.appVersion = appVersion();
    document.pages = database->loadPages();
    document.preferences = currentPreferences(defaults);

    std::string imagePath = defaults.string(backgroundKeys::customImagePath).value_or("");
    std::error_code ec;
    // A missing image path or file just leaves the backup without a wallpaper. An existing file
    // that cannot be read, or is over the limit, fails the whole export. Only the file name is
    // stored, not its folder.
    if (!imagePath.empty() && fs::exists(imagePath, ec)) {
        auto bytes = AtomicFile::read(imagePath, kMaxImageBytes);
        if (!bytes) return Status::failure("The custom background image could not be read: " + bytes.error().message);
        document.customWallpaper = TilioBackupFile{fs::path(imagePath).filename().string(), Base64::encode(*bytes)};
    }
    // The backup file is written only after everything above succeeded, so a failure earlier
    // leaves the destination untouched.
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
    // A database or scanner from the environment is wrapped with a deleter that does nothing, so
    // the callbacks can hold it without owning it; the caller must keep it alive until done runs.
    // Otherwise the ones made here are owned by the callbacks' captures.
    if (environment.database)
        database = std::shared_ptr<TilioDatabase>(environment.database, [](TilioDatabase*) {});
    else
        database = std::make_shared<TilioDatabase>(TilioDatabase::defaultDatabaseURL(), &scheduler);
    std::shared_ptr<const ApplicationScanner> scanner;
    if (environment.scanner)
        scanner = std::shared_ptr<const ApplicationScanner>(environment.scanner, [](const ApplicationScanner*) {});
    else
        scanner = std::make_shared<ApplicationScanner>();

    // Every failure is logged and handed to done through the scheduler, so done is reached from
    // the scheduler even when the read fails right away. scheduler is captured by reference and
    // must outlive both callbacks.
    auto fail = [&scheduler, done](std::string message) {
        Logger::shared().error("Backup", message);
        scheduler.post([done, message] { done(ImportResult::failure(message)); });
    };

    auto bytes = AtomicFile::read(source, TilioBackupDocument::maxFileBytes, TilioBackupDocument::parsePadding);
    if (!bytes) return fail("The backup could not be read: " + bytes.error().message);
    // The spare capacity the read left beyond the bytes is passed to decode as its padding.
    auto decoded = TilioBackupDocument::decode(*bytes, bytes->capacity() - bytes->size());
    if (!decoded) return fail(decoded.error().message);
    // One shared document serves both callbacks; its pages are moved out once the scan ends.
    auto document = std::make_shared<TilioBackupDocument>(std::move(*decoded));

    // Everything below runs once the scan of installed applications finishes, so reconciliation
    // matches against this machine.
    ApplicationScanner::scan(std::move(scanner), scheduler, [=](ApplicationScanResult scan) {
        auto reconciled = reconcilePages(std::move(document->pages), LocalApplicationIndex(scan.items));
        TilioBackupImportResult result;
        // Every kept item counts toward the total, folders and hidden items included.
        for (const auto& page : reconciled.pages) result.restoredItemCount += static_cast<std::int64_t>(page.items.size());
        result.skippedApplicationCount = static_cast<std::int64_t>(reconciled.missingApplicationNames.size());
        result.skippedApplicationNames = std::move(reconciled.missingApplicationNames);

        // Whatever can fail is staged before the layout is written: the image
        // goes into the wallpaper folder under a new name, beside the current one.
        std::string imagePath;
        // The image is decoded, written to a temporary file with a random name and a safe
        // extension, then staged into the wallpaper store; the temporary file is removed either
        // way. Any failure ends the import before the layout is touched.
        if (document->customWallpaper) {
            auto imageBytes = Base64::decode(document->customWallpaper->base64Data);
            if (!imageBytes) return fail(TilioBackupError::invalidImageData);
            const fs::path temporary = fs::temp_directory_path() /
                                       ("Tilio-Import-" + Uuid::random().toString() + "." +
                                        TilioCustomWallpaperStore::safeExtension(document->customWallpaper->filename));
            auto written = AtomicFile::write(temporary, *imageBytes);
            if (!written) return fail("The backup's image could not be staged: " + written.error().message);
            auto staged = TilioCustomWallpaperStore::stageImage(temporary);
            std::error_code ignored;
            fs::remove(temporary, ignored);
            if (!staged)
                return fail("The backup was not imported because its background image could not be restored (" +
                            staged.error().message + "). Nothing was changed.");
            imagePath = *staged;
        }

        // The backup asks for the image style but carries no image; apply will fall back to the
        // wallpaper style.
        if (!document->customWallpaper && backgroundStyleFromRaw(document->preferences.backgroundStyle) ==
                                                  TilioBackgroundStyle::image)
            result.backgroundImageMissing = true;
        // The arrangement being replaced stays beside the new one: a backup
        // with fewer (or no) pages must not silently erase it.
        const std::string keptLabel = "before-import";
        // With orMove false, the import stops when neither a link nor a copy can be made, rather
        // than moving the current file away. Having no current file is not a failure: kept is then
        // an empty path and previousLayoutPath stays empty.
        auto kept = LayoutFileWriter::keepAside(database->databaseURL(), keptLabel, SystemClock::shared().wallNow(),
                                                /*orMove=*/false);
        if (!kept) {
            // The staged image is deleted again, as the message says that nothing was changed.
            TilioCustomWallpaperStore::deleteImage(imagePath);
            return fail("The backup was not imported because the current layout could not be kept (" +
                        kept.error().message + "). Nothing was changed.");
        }
        result.previousLayoutPath = kept->string();

        // result and imagePath are captured by value, so the save callback has its own copies.
        database->savePagesAsync(std::move(reconciled.pages), [=](Status saved) {
            if (!saved) {
                // The layout was not replaced, so the copy just kept of it is removed.
                if (!result.previousLayoutPath.empty()) {
                    std::error_code ignored;
                    fs::remove(result.previousLayoutPath, ignored);
                }
                TilioCustomWallpaperStore::deleteImage(imagePath);
                return fail("The backup was not imported because the layout could not be written (" +
                            saved.error().message + "). No setting was changed.");
            }
            // Trims the before-import copies to the newest keptLayoutsBeforeImport, always keeping
            // the one just made.
            LayoutFileWriter::keepNewestAside(database->databaseURL(), keptLabel, keptLayoutsBeforeImport,
                                              result.previousLayoutPath);
            // With a new image, the store is told to keep only it. Otherwise the image the current
            // settings name is deleted, because apply below sets that path to empty.
            if (!imagePath.empty())
                TilioCustomWallpaperStore::keepOnly(imagePath);
            else
                TilioCustomWallpaperStore::deleteImage(defaults->string(backgroundKeys::customImagePath).value_or(""));
            // Settings change only after the layout was saved.
            apply(document->preferences, imagePath, *defaults);
            // Tells the rest of the program that the pages were written behind its back.
            NotificationCenter::defaultCenter().post(TilioNotificationName::pagesDidChangeExternally);
            Logger::shared().notice("Backup", result.summary());
            done(result);
        });
    });
}

TilioBackupManager::ReconciledPages TilioBackupManager::reconcilePages(std::vector<LaunchPage> pages,
                                                                       const LocalApplicationIndex& index) {
    ReconciledPages out;
    // The stable sort keeps pages with equal sortIndex in file order.
    std::stable_sort(pages.begin(), pages.end(),
                     [](const LaunchPage& a, const LaunchPage& b) { return a.sortIndex < b.sortIndex; });
    for (auto& page : pages) {
        std::vector<LaunchItem> items;
        items.reserve(page.items.size());
        for (auto& item : page.items) {
            // Items that are not applications are kept as they are.
            if (item.kind != LaunchItemKind::application) {
                items.push_back(std::move(item));
                continue;
            }
            std::optional<LaunchItem> made;
            const LaunchItem* local = index.match(item, made);
            if (!local) {
                out.missingApplicationNames.push_back(backupName(item));
                continue;
            }
            // The merged item keeps the backup's identifier, placement, custom name and anything
            // else not assigned below; fields that describe the installed copy come from the local
            // item.
            LaunchItem& merged = items.emplace_back(std::move(item));
            merged.displayName = local->displayName;
            merged.subtitle = local->subtitle;
            merged.url = local->url;
            merged.bundleIdentifier = local->bundleIdentifier;
            merged.bundleName = local->bundleName;
            merged.localizedDisplayNames = local->localizedDisplayNames;
            merged.applicationCategory = local->applicationCategory;
            merged.version = local->version;
            merged.sourcePath = local->sourcePath;
        }
        // Parent links are repaired only after every drop on this page, so the repair sees the
        // page's final set of items.
        removeItemsWithMissingParents(items);
        compactSortOrder(items);
        // A page left with no items is dropped entirely.
        if (items.empty()) continue;
        auto pieces = splitIntoPages(std::move(items));
        // The first piece keeps the page's identifier and later pieces get new ones. Each page's
        // sortIndex is its position in out.pages: page A split in two, followed by page B, gives A
        // 0, the new piece 1 and B 2.
        for (std::size_t k = 0; k < pieces.size(); ++k)
            out.pages.push_back(LaunchPage{k == 0 ? page.id : Uuid::random(),
                                           static_cast<std::int64_t>(out.pages.size()), std::move(pieces[k])});
    }
    return out;
}

std::vector<std::vector<LaunchItem>> TilioBackupManager::splitIntoPages(std::vector<LaunchItem> items) {
    constexpr std::size_t capacity = LaunchPage::capacity;
    std::unordered_map<Uuid, std::size_t> firstIndex;
    firstIndex.reserve(items.size());
    // try_emplace keeps the first item for a duplicated identifier.
    for (std::size_t i = 0; i < items.size(); ++i) firstIndex.try_emplace(items[i].id, i);

    // Slot of each visible root in display order.
    std::vector<std::size_t> roots;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!items[i].isHidden && !items[i].parentID) roots.push_back(i);
    // When the visible roots fit on one page, the page stays whole and unchanged, however many
    // hidden items or children it holds.
    if (roots.size() <= capacity) {
        std::vector<std::vector<LaunchItem>> whole;
        whole.push_back(std::move(items));  // a braced list would copy every item
        return whole;
    }
    // Roots are placed in sortIndex order. Slot divided by capacity picks the piece, and the
    // remainder becomes the new sortIndex: with a capacity of 30, slot 65 goes to piece 2 with
    // sortIndex 5.
    std::stable_sort(roots.begin(), roots.end(),
                     [&](std::size_t a, std::size_t b) { return items[a].sortIndex < items[b].sortIndex; });
    constexpr std::size_t unknown = static_cast<std::size_t>(-1);
    std::vector<std::size_t> piece(items.size(), unknown);
    for (std::size_t slot = 0; slot < roots.size(); ++slot) {
        piece[roots[slot]] = slot / capacity;
        items[roots[slot]].sortIndex = static_cast<std::int64_t>(slot % capacity);
    }
    // Everything else goes with the root above it (parent links hold no
    // cycles here); hidden roots and what lies below them stay on the first piece.
    std::vector<std::size_t> chain;
    // Each item follows its parents up to the first one whose piece is known, and every item on
    // that path gets the same piece. A chain that ends with no parent in the list goes to piece 0.
    // Recording the path means each item is resolved only once.
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::size_t current = i;
        chain.clear();
        while (piece[current] == unknown) {
            chain.push_back(current);
            const auto& parent = items[current].parentID;
            auto found = parent ? firstIndex.find(*parent) : firstIndex.end();
            if (found == firstIndex.end()) {
                piece[current] = 0;
                break;
            }
            current = found->second;
        }
        for (auto index : chain) piece[index] = piece[current];
    }
    // There are as many pieces as the roots need, rounded up: 65 roots with a capacity of 30 make
    // 3. Items keep their relative order inside each piece.
    std::vector<std::vector<LaunchItem>> pieces((roots.size() + capacity - 1) / capacity);
    for (std::size_t i = 0; i < items.size(); ++i) pieces[piece[i]].push_back(std::move(items[i]));
    return pieces;
}

void TilioBackupManager::removeItemsWithMissingParents(std::vector<LaunchItem>& items) {
    // Cycles and self-parents are broken the same way, or their items would never show.
    ParentLinkRepair::repair(items);
}

void TilioBackupManager::compactSortOrder(std::vector<LaunchItem>& items) {
    // Roots are renumbered first, then the children of each folder once; the set guards against a
    // duplicated folder identifier.
    SiblingNumbering numbering(items);
    numbering.renumberRoots();
    // Children of an item that is not a folder keep their numbers.
    std::unordered_set<Uuid> renumbered;
    for (const auto& item : items)
        if (item.kind == LaunchItemKind::folder && renumbered.insert(item.id).second) numbering.renumberChildren(item.id);
}

void TilioBackupManager::apply(const TilioBackupPreferences& p, const std::string& customImagePath,
                               UserDefaults& defaults) {
    // Unknown raw values fall back: hot corner "none", the default sort order, the graphite preset
    // and the wallpaper style. Any dock icon other than "minimal" counts as standard, and the
    // custom color is stored as given.
    defaults.set(SettingsKeys::showMenuBarIcon, p.showMenuBarIcon);
    defaults.set(SettingsKeys::f4HotKeyEnabled, p.f4HotKeyEnabled);
    defaults.set(SettingsKeys::debugLoggingEnabled, p.debugLoggingEnabled);
    withShortcutRegistry(defaults, [&](KeyboardShortcutRegistry& registry) {
        // A backup without a shortcut passes an empty one, so the current shortcut is replaced
        // rather than kept.
        std::optional<KeyboardShortcut> shortcut;
        if (p.showLaunchPanelShortcut)
            shortcut = KeyboardShortcut{static_cast<std::uint32_t>(p.showLaunchPanelShortcut->carbonKeyCode),
                                        static_cast<std::uint32_t>(p.showLaunchPanelShortcut->carbonModifiers)};
        registry.setShortcut(SettingsKeys::showLaunchPanelShortcut, shortcut);
        return 0;
    });
    auto corner = tilioHotCornerFromRawValue(p.hotCorner);
    defaults.set(SettingsKeys::hotCorner, corner ? rawValue(*corner) : std::string("none"));
    defaults.set(SettingsKeys::showMenuBarInLaunchPanel, p.showMenuBarInLaunchPanel);
    auto sort = launchSortFromRaw(p.launchSort);
    defaults.set(SettingsKeys::launchSort, std::string(rawValue(sort.value_or(TilioLaunchSort::defaultOrder))));
    defaults.set(backgroundKeys::wallpaperBlur, p.wallpaperBlur);
    defaults.set(backgroundKeys::wallpaperDarken, p.wallpaperDarken);
    defaults.set(backgroundKeys::imageBlur, p.imageBlur);
    defaults.set(backgroundKeys::imageDarken, p.imageDarken);
    defaults.set(backgroundKeys::glassStrength, p.glassStrength);
    auto preset = solidBackgroundPresetFromRaw(p.solidPreset);
    defaults.set(backgroundKeys::solidPreset,
                 std::string(rawValue(preset.value_or(TilioSolidBackgroundPreset::graphite))));
    defaults.set(backgroundKeys::solidCustomColor, p.solidCustomColor);
    defaults.set(backgroundKeys::customImagePath, customImagePath);
    auto style = backgroundStyleFromRaw(p.backgroundStyle).value_or(TilioBackgroundStyle::wallpaper);
    // The image style needs an image path; without one, the wallpaper style is stored.
    if (style == TilioBackgroundStyle::image && customImagePath.empty()) style = TilioBackgroundStyle::wallpaper;
    defaults.set(backgroundKeys::style, std::string(rawValue(style)));
    TilioDockIconPreference::apply(p.dockIcon == "minimal" ? TilioDockIcon::minimal : TilioDockIcon::standard,
                                   defaults);
}

}  // namespace tilio
