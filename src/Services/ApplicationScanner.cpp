/*
 * Finds application bundles under a list of root folders and turns each into a LaunchItem. scanNow
 * reads the language setting once into a ScanContext, then walks each root through scanRoot and
 * walkFolder; every entry whose name ends in ".app" goes to makeItem, which opens it as an
 * ApplicationBundle. makeItem chooses the shown name through selectedName and a chain of
 * fallbacks, and collects every known name for the item through localizedNames. Once all roots are
 * walked, items are de-duplicated by bundle identifier or path, sorted by a localised sort key,
 * and numbered in that order.
 */
#include "Services/ApplicationScanner.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include <unicode/unistr.h>

#include "Platform/Files/Url.hpp"
#include "Platform/Files/UserFolders.hpp"
#include "Platform/Logger.hpp"
#include "Platform/Scheduling/Clock.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Platform/Text/TextServices.hpp"
#include "Platform/Uuid.hpp"
#include "Services/ApplicationBundle.hpp"
#include "Support/TilioL10n.hpp"
#include "Support/TilioLanguage.hpp"

namespace tilio {

namespace {

constexpr const char* scannerLog = "ApplicationScanner";
// The display name is tried before the bundle name in every lookup.
constexpr std::array<const char*, 2> nameKeys{"CFBundleDisplayName", "CFBundleName"};
// Deeper folders are left unread (and the root reported as not read in full):
// a guard against bind-mount loops, far beyond any real layout.
constexpr int maxDepth = 64;

// The bundle localisations that stand for each interface language, in the order tried.
const std::vector<std::string>& bundleLocalizationIdentifiers(TilioLanguage language) {
    // The system setting has no fixed list; selectedName then relies on the bundle's own choice
    // for the preferred languages.
    static const std::vector<std::string> none;
    static const std::vector<std::string> english{"en", "en_US", "en_GB", "en_AU", "English"};
    static const std::vector<std::string> chinese{"zh-Hans", "zh_CN", "zh-Hans-CN", "zh"};
    static const std::vector<std::string> japanese{"ja", "Japanese"};
    switch (language) {
        case TilioLanguage::system: return none;
        case TilioLanguage::english: return english;
        case TilioLanguage::simplifiedChinese: return chinese;
        case TilioLanguage::japanese: return japanese;
    }
    // Reached only for values outside the enumeration.
    return none;
}

struct ScanContext {
    TilioLanguage language = TilioLanguage::system;  // "Tilio.appLanguage" at the start of the scan
    std::vector<std::string> preferredLanguages;

    // Read once per scan, so every item of one scan follows the same language even if the setting
    // changes during the scan.
    static ScanContext current() {
        return ScanContext{TilioL10n::selectedLanguage(), TilioL10n::preferredLanguages()};
    }
};

// Returns the trimmed text, not the original.
std::optional<std::string> firstNonEmpty(const std::vector<std::string>& texts) {
    for (const auto& text : texts) {
        std::string trimmed = TextServices::trimmed(text);
        if (!trimmed.empty()) return trimmed;
    }
    return std::nullopt;
}

// Values come in nameKeys order, so a display name precedes a bundle name.
std::vector<std::string> nameValues(const ApplicationBundle::StringTable& table) {
    std::vector<std::string> values;
    for (const char* key : nameKeys)
        if (auto it = table.find(key); it != table.end()) values.push_back(it->second);
    return values;
}

// Entries that are not texts are skipped.
std::vector<std::string> nameValues(const PlistDictionary& info) {
    std::vector<std::string> values;
    for (const char* key : nameKeys)
        if (auto it = info.find(key); it != info.end())
            if (const auto* text = it->second.get<std::string>()) values.push_back(*text);
    return values;
}

// None when the table is missing or holds no non-blank name.
std::optional<std::string> stringsName(const ApplicationBundle& bundle, const std::string& identifier) {
    const auto& table = bundle.infoPlistStrings(identifier);
    return table ? firstNonEmpty(nameValues(*table)) : std::nullopt;
}

// Only the first loctable entry with this identifier is consulted.
std::optional<std::string> loctableName(const ApplicationBundle& bundle, const std::string& identifier) {
    const auto& loctable = bundle.infoPlistLoctable();
    if (!loctable) return std::nullopt;
    for (const auto& [entry, table] : *loctable)
        if (entry == identifier) return firstNonEmpty(nameValues(table));
    return std::nullopt;
}

// Keeps the first occurrence of each text, in its original order.
std::vector<std::string> uniqued(std::vector<std::string> texts) {
    std::vector<std::string> result;
    std::set<std::string> seen;
    for (auto& text : texts)
        if (seen.insert(text).second) result.push_back(std::move(text));
    return result;
}

// Order: the bundle's preferred localisation, all its localisations, the development one, then the
// fixed identifiers of every interface language; repeats keep their earliest place.
std::vector<std::string> allLocalizationIdentifiers(const ApplicationBundle& bundle, const ScanContext& context) {
    std::vector<std::string> ids = bundle.preferredLocalizations(context.preferredLanguages);
    const auto& all = bundle.localizations();
    ids.insert(ids.end(), all.begin(), all.end());
    if (auto development = bundle.developmentLocalization()) ids.push_back(*development);
    for (auto language : allTilioLanguages) {
        const auto& fixed = bundleLocalizationIdentifiers(language);
        ids.insert(ids.end(), fixed.begin(), fixed.end());
    }
    return uniqued(std::move(ids));
}

// Gathers every name that search can match. A bundle's names come from its localised information,
// its base information, each localisation's strings and loctable entries, and every loctable
// entry; the file name is added last. The results are trimmed, blanks are dropped and repeats
// removed, so ["Notes", " Notes ", "Memo"] becomes ["Notes", "Memo"].
std::vector<std::string> localizedNames(const ApplicationBundle* bundle, const ApplicationBundle::StringTable& localizedInfo,
                                        const std::filesystem::path& path, const ScanContext& context) {
    std::vector<std::string> collected;
    auto append = [&](const std::vector<std::string>& values) {
        collected.insert(collected.end(), values.begin(), values.end());
    };
    if (bundle) {
        append(nameValues(localizedInfo));
        if (const auto& info = bundle->infoDictionary()) append(nameValues(*info));
        for (const auto& identifier : allLocalizationIdentifiers(*bundle, context)) {
            if (auto name = stringsName(*bundle, identifier)) collected.push_back(*name);
            if (auto name = loctableName(*bundle, identifier)) collected.push_back(*name);
        }
        if (const auto& loctable = bundle->infoPlistLoctable())
            for (const auto& [identifier, table] : *loctable) append(nameValues(table));
    }
    if (auto name = ApplicationScanner::fileSystemName(path)) collected.push_back(*name);

    std::vector<std::string> trimmed;
    for (const auto& text : collected) {
        std::string t = TextServices::trimmed(text);
        if (!t.empty()) trimmed.push_back(std::move(t));
    }
    return uniqued(std::move(trimmed));
}

std::optional<std::string> selectedName(const ApplicationBundle* bundle, const ApplicationBundle::StringTable& localizedInfo,
                                        const std::filesystem::path& path, const ScanContext& context) {
    // For the system setting: the name from the bundle's best localisation for the preferred
    // languages, else the file name.
    if (context.language == TilioLanguage::system) {
        if (auto name = firstNonEmpty(nameValues(localizedInfo))) return name;
        return ApplicationScanner::fileSystemName(path);
    }
    // With a chosen language but no bundle there is no name, and makeItem falls back.
    if (!bundle) return std::nullopt;
    // Only the chosen language's fixed identifiers, in order; for each one, strings are tried
    // before the loctable.
    for (const auto& identifier : bundleLocalizationIdentifiers(context.language)) {
        if (auto name = stringsName(*bundle, identifier)) return name;
        if (auto name = loctableName(*bundle, identifier)) return name;
    }
    return std::nullopt;
}

// The text under `key` when it holds one that is not blank, as stored.
std::optional<std::string> shownInfoString(const ApplicationBundle* bundle, const char* key) {
    if (!bundle) return std::nullopt;
    auto value = bundle->infoString(key);
    // A blank value counts as absent, but a non-blank one is returned untrimmed.
    if (value && TextServices::trimmed(*value).empty()) return std::nullopt;
    return value;
}

struct EntryFacts {
    Date addedAt;
    bool isFolder = false;
};

// The entry's own type and date added: its birth time, else its modification time, else now.
EntryFacts entryFacts(const std::filesystem::path& path) {
    struct statx info {};
    // AT_SYMLINK_NOFOLLOW describes a link itself, so a link to a bundle is not a folder. The
    // returned mask tells which times the file system filled in.
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_BTIME | STATX_MTIME, &info) == 0) {
        const bool folder = S_ISDIR(info.stx_mode);
        if (info.stx_mask & STATX_BTIME)
            return {Date::fromUnix(static_cast<double>(info.stx_btime.tv_sec) + info.stx_btime.tv_nsec / 1e9), folder};
        if (info.stx_mask & STATX_MTIME)
            return {Date::fromUnix(static_cast<double>(info.stx_mtime.tv_sec) + info.stx_mtime.tv_nsec / 1e9), folder};
        return {Date::now(SystemClock::shared()), folder};
    }
    // When statx fails, the date is now and the entry is not a folder.
    return {Date::now(SystemClock::shared()), false};
}

// A file name as text: Linux file names may hold any bytes, and a stray one
// becomes U+FFFD rather than reaching titles, search and the layout file.
std::string textOfFileName(const std::filesystem::path& name) {
    const std::string& bytes = name.native();
    // Pure ASCII is already valid UTF-8 and is returned without conversion.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return bytes;
    std::string text;
    // The ICU round trip replaces ill-formed sequences with U+FFFD.
    icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size()))).toUTF8String(text);
    return text;
}

bool hasApplicationExtension(const std::string& name) {
    // The name must be longer than ".app", and the match is case-sensitive, so "X.APP" does not
    // qualify.
    return name.size() > 4 && name.ends_with(".app");
}

std::optional<LaunchItem> makeItem(const std::filesystem::path& path, std::int64_t fallbackIndex,
                                   const ScanContext& context) {
    const std::string fileName = path.filename().string();
    if (!hasApplicationExtension(fileName)) return std::nullopt;

    // A "*.app" entry that cannot be opened as a bundle still becomes an item, named from its file
    // name.
    const auto opened = ApplicationBundle::open(path);
    const ApplicationBundle* bundle = opened ? &*opened : nullptr;
    const auto localizedInfo =
        bundle ? bundle->localizedInfoDictionary(context.preferredLanguages) : ApplicationBundle::StringTable{};
    auto names = localizedNames(bundle, localizedInfo, path, context);

    LaunchItem item;
    item.id = Uuid::random();
    item.kind = LaunchItemKind::application;
    // Fallback order: the selected name, then the display name, then the bundle name, then the
    // first collected name, then the file stem.
    if (auto selected = selectedName(bundle, localizedInfo, path, context)) item.displayName = *selected;
    else if (auto display = shownInfoString(bundle, "CFBundleDisplayName")) item.displayName = *display;
    else if (auto name = shownInfoString(bundle, "CFBundleName")) item.displayName = *name;
    else if (!names.empty()) item.displayName = names.front();
    else item.displayName = textOfFileName(path.stem());
    // The subtitle is the name of the folder holding the bundle.
    item.subtitle = textOfFileName(path.parent_path().filename());

    const EntryFacts facts = entryFacts(path);
    // The entry's own type decides the URL form.
    item.url = Url::fileUrl(path, facts.isFolder);
    if (bundle) {
        item.bundleIdentifier = bundle->bundleIdentifier();
        item.bundleName = bundle->infoString("CFBundleName");
        item.applicationCategory = bundle->infoString("LSApplicationCategoryType");
        item.version = bundle->infoString("CFBundleShortVersionString");
    }
    item.localizedDisplayNames = std::move(names);
    item.sourcePath = path.string();
    item.isHidden = false;
    // Provisional: scanNow renumbers every item after sorting.
    item.sortIndex = fallbackIndex;
    item.addedAt = facts.addedAt;
    item.openCount = 0;
    return item;
}

// One Walk per root, shared through the recursion; any failure to read clears `complete`.
struct Walk {
    const ScanContext& context;
    std::vector<LaunchItem> items;
    bool complete = true;
};

// Walks one open folder; takes ownership of `fd`.
void walkFolder(int fd, const std::filesystem::path& folder, Walk& walk, int depth) {
    // fdopendir takes over `fd` only on success, so a failure closes it here.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        walk.complete = false;
        return;
    }
    std::vector<std::pair<std::string, unsigned char>> entries;
    // readdir returns null both at the end and on error, so errno is cleared before each call to
    // tell them apart.
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;  // hidden entries, "." and ".."
        entries.emplace_back(entry->d_name, entry->d_type);
        errno = 0;
    }
    if (errno != 0) walk.complete = false;
    // Byte order of names makes the walk, and the fallback indices, independent of directory
    // order.
    std::sort(entries.begin(), entries.end());

    const int dfd = ::dirfd(dir);
    for (auto& [name, type] : entries) {
        const auto path = folder / name;
        // Bundles are never entered, even though they are folders.
        if (hasApplicationExtension(name)) {
            auto index = static_cast<std::int64_t>(walk.items.size());  // items found so far in this root
            if (auto item = makeItem(path, index, walk.context)) walk.items.push_back(std::move(*item));
            continue;
        }
        // Some file systems leave d_type unknown. fstatat does not follow links, so a link is
        // treated as a plain entry, and an entry that cannot be examined is skipped.
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(dfd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
        }
        // Symbolic links (DT_LNK) are never followed.
        if (type != DT_DIR) continue;
        // The root has depth 0, so folders found at depth 64 are not entered.
        if (depth >= maxDepth) {
            walk.complete = false;
            continue;
        }
        // O_NOFOLLOW makes opening fail on a symbolic link, even one that replaced the entry after
        // it was listed.
        int sub = ::openat(dfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            Logger::shared().notice(scannerLog, "Skipped unreadable folder " + path.string() + ": " + std::strerror(errno));
            walk.complete = false;
            continue;
        }
        // The parent stays open during recursion, so one descriptor is held per level.
        walkFolder(sub, path, walk, depth + 1);
    }
    ::closedir(dir);
}

enum class RootReading { inFull, inPart, notAtAll };

// The items of one root, and how much of it was read.
std::pair<std::vector<LaunchItem>, RootReading> scanRoot(const std::filesystem::path& root, const ScanContext& context) {
    Walk walk{context, {}, true};
    // The root itself is opened through any symbolic links, unlike the folders below it.
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // A missing root holds nothing and so counts as read in full.
        if (errno == ENOENT || errno == ENOTDIR) return {{}, RootReading::inFull};
        Logger::shared().notice(scannerLog, "Cannot read application folder " + root.string() + ": " + std::strerror(errno));
        return {{}, RootReading::notAtAll};
    }
    walkFolder(fd, root, walk, 0);
    return {std::move(walk.items), walk.complete ? RootReading::inFull : RootReading::inPart};
}

// Empty segments are skipped: "a::b:" gives [a, b]. A value made only of colons gives no roots, so
// the defaults are used.
std::vector<std::filesystem::path> rootsFromEnvironment() {
    const char* value = std::getenv("TILIO_APPLICATION_ROOTS");
    std::vector<std::filesystem::path> roots;
    if (!value) return roots;
    std::string list = value;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) roots.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return roots;
}

}  // namespace

// Order matters: when an item appears under two roots, the earlier root's copy is kept.
std::vector<std::filesystem::path> ApplicationScanner::defaultRoots(const UserFolders& folders) {
    return {"/Applications", "/System/Applications", "/System/Cryptexes/App/System/Applications",
            "/System/Applications/Utilities", folders.applications()};
}

std::vector<std::filesystem::path> ApplicationScanner::configuredRoots(const UserFolders& folders) {
    auto roots = rootsFromEnvironment();
    return roots.empty() ? defaultRoots(folders) : roots;
}

ApplicationScanner::ApplicationScanner() : roots_(configuredRoots(UserFolders::current())) {}

ApplicationScanner::ApplicationScanner(std::vector<std::filesystem::path> roots) : roots_(std::move(roots)) {}

std::optional<std::string> ApplicationScanner::fileSystemName(const std::filesystem::path& path) {
    std::string name = TextServices::trimmed(textOfFileName(path.filename()));
    // Trimmed again after the suffix is cut: " My App .app" becomes "My App".
    if (name.ends_with(".app")) name = TextServices::trimmed(name.substr(0, name.size() - 4));
    if (name.empty()) return std::nullopt;
    return name;
}

std::optional<LaunchItem> ApplicationScanner::makeApplicationItem(const std::filesystem::path& bundle,
                                                                  std::int64_t fallbackIndex) {
    // "/Applications/X.app/" names the same bundle as "/Applications/X.app".
    const auto path = bundle.has_filename() ? bundle : bundle.parent_path();
    // The language setting is read again at each call.
    return makeItem(path, fallbackIndex, ScanContext::current());
}

ApplicationScanResult ApplicationScanner::scanNow() const {
    const ScanContext context = ScanContext::current();
    ApplicationScanResult result;
    std::vector<LaunchItem> found;
    // Items are appended root by root, so the earlier roots' copies come first when duplicates are
    // removed.
    for (const auto& root : roots_) {
        auto [items, reading] = scanRoot(root, context);
        found.insert(found.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        if (reading == RootReading::inFull) result.rootsReadInFull.push_back(root);
        if (reading == RootReading::notAtAll) result.rootsNotRead.push_back(root);
    }

    std::set<std::string> seen;
    std::vector<std::pair<std::string, LaunchItem>> keyed;
    for (auto& item : found) {
        // The prefixes keep an identifier from matching a path; the first item seen with a given
        // key wins.
        if (!seen.insert(item.bundleIdentifier ? "id:" + *item.bundleIdentifier : "path:" + item.sourcePath).second)
            continue;
        // Each sort key is computed once per item rather than in every comparison.
        std::string key = TextServices::localizedStandardSortKey(item.displayName);
        keyed.emplace_back(std::move(key), std::move(item));
    }
    // A stable sort keeps scan order among items whose keys are equal.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    result.items.reserve(keyed.size());
    for (auto& [key, item] : keyed) {
        // Items are numbered from 0 in their final order, replacing the provisional indices.
        item.sortIndex = static_cast<std::int64_t>(result.items.size());
        result.items.push_back(std::move(item));
    }
    return result;
}

void ApplicationScanner::scan(std::shared_ptr<const ApplicationScanner> scanner, Scheduler& scheduler,
                              std::function<void(ApplicationScanResult)> done) {
    // The task captures the shared pointer, which keeps the scanner alive until scanNow returns.
    scheduler.background(
        TaskPriority::userInitiated, [scanner = std::move(scanner)] { return scanner->scanNow(); },
        [done = std::move(done)](ApplicationScanResult result) { done(std::move(result)); });
}

}  // namespace tilio
