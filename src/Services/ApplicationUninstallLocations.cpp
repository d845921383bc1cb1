/*
 * Builds the candidate paths where an application's data may lie under one home folder. dataURLs
 * gathers fixed per-identifier patterns, name-based Library and dot-folder paths, and folders
 * found by one-level listings of vendor, container and preference folders. It then drops what
 * ProtectedHomeFolders reports, removes duplicates and sorts. listFolder never fails: an
 * unreadable folder just yields fewer candidates, and nothing else here touches the disk.
 */
#include "Services/ApplicationUninstallLocations.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>

#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Files/StandardizedPath.hpp"
#include "Platform/Text/TextServices.hpp"
#include "Shared/ProtectedHomeFolders.hpp"

namespace tilio {

namespace {

// Library-relative patterns whose "@" becomes a bundle identifier: with com.acme.Editor,
// "Preferences/@.plist" becomes Preferences/com.acme.Editor.plist, and under() then splits each
// pattern at its slashes.
constexpr const char* perIdentifierPaths[] = {
    "Application Scripts/@",
    "Application Support/FileProvider/@",
    "Application Support/@",
    "Autosave Information/@",
    "Caches/@",
    "Containers/@",
    "Cookies/@.binarycookies",
    "HTTPStorages/@",
    "HTTPStorages/@.binarycookies",
    "LaunchAgents/@.plist",
    "Logs/@",
    "Preferences/@.plist",
    "Saved Application State/@.savedState",
    "SyncedPreferences/@.plist",
    "WebKit/com.apple.WebKit.WebContent/@",
    "WebKit/@",
};

struct Entry {
    std::string name;
    bool isFolder;  // a real folder, not a link to one
};

// One shallow listing; a folder that cannot be listed holds nothing.
std::vector<Entry> listFolder(const std::filesystem::path& folder) {
    std::vector<Entry> entries;
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened, whether missing or unreadable, gives an empty list rather
    // than an error.
    if (!dir) return entries;
    const int fd = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool isFolder = entry->d_type == DT_DIR;
        // When the file system leaves d_type unknown, fstatat on the open directory decides
        // without following links, so a link to a folder counts as a file, matching how DT_LNK is
        // treated.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            isFolder = ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        }
        entries.push_back({std::string(name), isFolder});
    }
    ::closedir(dir);
    return entries;
}

// Appends each "/"-separated piece as its own component and skips empty pieces, so
// "Preferences//ByHost/" equals "Preferences/ByHost" and an empty relative returns root.
std::filesystem::path under(const std::filesystem::path& root, std::string_view relative) {
    std::filesystem::path result = root;
    std::size_t start = 0;
    while (start <= relative.size()) {
        auto slash = relative.find('/', start);
        auto piece = relative.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!piece.empty()) result /= std::string(piece);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return result;
}

// The pattern with its "@" replaced by the identifier.
std::string withIdentifier(std::string_view pattern, const std::string& identifier) {
    std::string result(pattern);
    // Only the first "@" is replaced; a pattern without one comes back unchanged.
    if (auto at = result.find('@'); at != std::string::npos) result.replace(at, 1, identifier);
    return result;
}

// Lowercased copies let lookups ignore case; names differing only in case collapse into one entry.
std::set<std::string> lowercasedSet(const std::set<std::string>& names) {
    std::set<std::string> result;
    for (const auto& name : names) result.insert(ApplicationUninstallMetadata::lowercased(name));
    return result;
}

// True when identifier is the whole name or a dot-bounded part of it, compared case-sensitively.
// With com.acme.Editor, "TEAM.com.acme.Editor" matches as a suffix and
// "group.com.acme.Editor.shared" as an inner part, but "com.acme.EditorHelper" fails because "H"
// follows the prefix. The n > i check keeps the substr offsets below in range.
bool boundaryMatch(std::string_view name, std::string_view identifier) {
    if (name == identifier) return true;
    const auto n = name.size(), i = identifier.size();
    if (n <= i) return false;
    if (name.substr(0, i) == identifier && name[i] == '.') return true;
    if (name.substr(n - i) == identifier && name[n - i - 1] == '.') return true;
    const std::string inner = "." + std::string(identifier) + ".";
    return name.find(inner) != std::string_view::npos;
}

}  // namespace

ApplicationUninstallLocations::ApplicationUninstallLocations(std::filesystem::path home) : home_(std::move(home)) {}

// Trimmed names under two graphemes are skipped. Names of four or more graphemes with a space also
// give their space forms, so "My App" yields "My App", "MyApp", "My-App" and "My_App". Sanitising
// last drops ".." and names with "/" or NUL.
std::set<std::string> ApplicationUninstallLocations::directNameLibraryPathComponents(const std::set<std::string>& appNames) {
    std::set<std::string> components;
    for (const auto& name : appNames) {
        auto trimmed = TextServices::trimmed(name);
        const auto count = TextServices::graphemeCount(trimmed);
        if (count < 2) continue;
        if (count >= 4 && trimmed.find(' ') != std::string::npos)
            for (auto& form : ApplicationUninstallMetadata::spaceForms(trimmed)) components.insert(std::move(form));
        components.insert(std::move(trimmed));
    }
    return ApplicationUninstallMetadata::sanitizedPathComponents(components);
}

std::vector<std::filesystem::path> ApplicationUninstallLocations::directNameLibraryURLs(
    const std::filesystem::path& library, const std::set<std::string>& appNames) {
    std::vector<std::filesystem::path> urls;
    for (const auto& x : directNameLibraryPathComponents(appNames)) {
        urls.push_back(library / "Application Support" / x);
        urls.push_back(library / "Caches" / x);
        urls.push_back(library / "Logs" / x);
        urls.push_back(library / "Preferences" / x);
        urls.push_back(library / "Preferences" / (x + ".plist"));
        urls.push_back(library / "Saved Application State" / (x + ".savedState"));
    }
    return urls;
}

// Names under two graphemes or containing "/" are skipped. Besides the trimmed name, .cache also
// gets a lowercased copy, and the space forms are added only lowercased, e.g. ~/.config/my-app for
// "My App".
std::vector<std::filesystem::path> ApplicationUninstallLocations::directNameHomeURLs(const std::set<std::string>& appNames) const {
    std::vector<std::filesystem::path> urls;
    for (const auto& name : appNames) {
        const auto t = TextServices::trimmed(name);
        const auto count = TextServices::graphemeCount(t);
        if (count < 2 || t.find('/') != std::string::npos) continue;
        const auto lower = ApplicationUninstallMetadata::lowercased(t);
        urls.push_back(home_ / ".config" / t);
        urls.push_back(home_ / ".cache" / t);
        urls.push_back(home_ / ".cache" / lower);
        urls.push_back(home_ / ".local/share" / t);
        urls.push_back(home_ / ("." + t));
        urls.push_back(home_ / ("." + t + "rc"));
        if (count >= 4 && t.find(' ') != std::string::npos) {
            std::set<std::string> forms;
            for (const auto& form : ApplicationUninstallMetadata::spaceForms(t))
                forms.insert(ApplicationUninstallMetadata::lowercased(form));
            for (const auto& v : forms) {
                urls.push_back(home_ / ".config" / v);
                urls.push_back(home_ / ".cache" / v);
                urls.push_back(home_ / ".local/share" / v);
            }
        }
    }
    // Filtering after every form is built removes the exact and the lowercased paths of the four
    // tool names alike.
    std::erase_if(urls, [&](const auto& url) { return belongsToIndependentCLIPath(url); });
    return urls;
}

bool ApplicationUninstallLocations::belongsToIndependentCLIPath(const std::filesystem::path& url) const {
    auto normal = std::filesystem::path(standardizedPath(url));
    std::string name = normal.filename().string();
    // The leading dot is dropped so ~/.name and ~/.config/name are recognised alike, and the
    // comparison ignores case.
    if (!name.empty() && name.front() == '.') name.erase(0, 1);
    name = ApplicationUninstallMetadata::lowercased(name);
    if (name != "claude" && name != "opencode" && name != "codex" && name != "gemini") return false;
    // Only those four parents count: ~/.config/x/name is not matched.
    const auto parent = standardizedPath(normal.parent_path());
    const auto home = standardizedPath(home_);
    return parent == home || parent == home + "/.config" || parent == home + "/.cache" ||
           parent == home + "/.local/share";
}

// Lists three Library roots one level deep and keeps real folders whose lowercased name is a
// vendor. It then keeps their subfolders whose lowercased name is an app name, e.g. Application
// Support/Acme/Editor when vendors hold "acme" and names hold "editor". Results keep the on-disk
// spelling, and an empty set returns at once without listing.
std::vector<std::filesystem::path> ApplicationUninstallLocations::vendorNestedURLs(const std::filesystem::path& library,
                                                                                   const std::set<std::string>& vendorNames,
                                                                                   const std::set<std::string>& appNames) {
    if (vendorNames.empty() || appNames.empty()) return {};
    const auto vendors = lowercasedSet(vendorNames);
    const auto names = lowercasedSet(appNames);
    std::vector<std::filesystem::path> urls;
    for (const char* rootName : {"Application Support", "Caches", "Logs"}) {
        const auto root = library / rootName;
        for (const auto& vendor : listFolder(root)) {
            if (!vendor.isFolder || !vendors.contains(ApplicationUninstallMetadata::lowercased(vendor.name))) continue;
            for (const auto& product : listFolder(root / vendor.name))
                if (product.isFolder && names.contains(ApplicationUninstallMetadata::lowercased(product.name)))
                    urls.push_back(root / vendor.name / product.name);
        }
    }
    return urls;
}

std::vector<std::filesystem::path> ApplicationUninstallLocations::boundaryMatchedURLs(
    const std::filesystem::path& library, const std::set<std::string>& bundleIdentifiers) {
    if (bundleIdentifiers.empty()) return {};
    std::vector<std::filesystem::path> urls;
    for (const char* rootName :
         {"Application Scripts", "Application Support/FileProvider", "Containers", "Group Containers"}) {
        const auto root = under(library, rootName);
        for (const auto& entry : listFolder(root)) {
            // Only real folders qualify; a file or link with a matching name is ignored.
            if (!entry.isFolder) continue;
            if (std::any_of(bundleIdentifiers.begin(), bundleIdentifiers.end(),
                            [&](const std::string& id) { return boundaryMatch(entry.name, id); }))
                urls.push_back(root / entry.name);
        }
    }
    return urls;
}

void ApplicationUninstallLocations::sortInFinderOrder(std::vector<std::filesystem::path>& paths) {
    std::vector<std::pair<std::string, std::filesystem::path>> keyed;
    keyed.reserve(paths.size());
    for (auto& path : paths) keyed.emplace_back(TextServices::localizedStandardSortKey(path.string()), std::move(path));
    // Keys are computed once up front, and stable_sort leaves equal keys in gathering order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    paths.clear();
    for (auto& [key, path] : keyed) paths.push_back(std::move(path));
}

std::vector<std::filesystem::path> ApplicationUninstallLocations::dataURLs(const ApplicationUninstallMetadata& metadata) const {
    const auto lib = library();
    std::vector<std::filesystem::path> urls;
    // Every identifier times every pattern: two identifiers give 32 candidates.
    for (const auto& id : metadata.bundleIdentifiers)
        for (const char* pattern : perIdentifierPaths) urls.push_back(under(lib, withIdentifier(pattern, id)));

    auto names = directNameLibraryURLs(lib, metadata.appNames);
    urls.insert(urls.end(), names.begin(), names.end());
    auto homeURLs = directNameHomeURLs(metadata.appNames);
    urls.insert(urls.end(), homeURLs.begin(), homeURLs.end());

    // Vendor-nested lookups take app and product names with their case and separator variants,
    // sanitised, while vendorNames already carry variants from make.
    std::set<std::string> nested;
    for (const auto& name : metadata.appNames) nested.merge(ApplicationUninstallMetadata::pathComponentVariants(name));
    for (const auto& name : metadata.productNames) nested.merge(ApplicationUninstallMetadata::pathComponentVariants(name));
    auto vendor = vendorNestedURLs(lib, metadata.vendorNames, ApplicationUninstallMetadata::sanitizedPathComponents(nested));
    urls.insert(urls.end(), vendor.begin(), vendor.end());

    auto containers = boundaryMatchedURLs(lib, metadata.bundleIdentifiers);
    urls.insert(urls.end(), containers.begin(), containers.end());

    if (!metadata.bundleIdentifiers.empty()) {
        for (const auto& entry : listFolder(lib / "Preferences")) {
            std::filesystem::path name(entry.name);
            // The stem comparison is case-sensitive, and a match may repeat a pattern candidate;
            // the duplicate is removed below.
            if (name.extension() == ".plist" && metadata.bundleIdentifiers.contains(name.stem().string()))
                urls.push_back(lib / "Preferences" / entry.name);
        }
        for (const auto& entry : listFolder(lib / "Preferences/ByHost")) {
            std::filesystem::path name(entry.name);
            if (name.extension() != ".plist") continue;
            const auto stem = name.stem().string();
            // ByHost names carry a suffix after the identifier, so a stem equal to an identifier
            // or starting with "<id>." matches: com.acme.Editor.X1.plist qualifies, but
            // com.acme.EditorHelper.plist does not.
            if (std::any_of(metadata.bundleIdentifiers.begin(), metadata.bundleIdentifiers.end(),
                            [&](const std::string& id) { return stem == id || stem.rfind(id + ".", 0) == 0; }))
                urls.push_back(lib / "Preferences/ByHost" / entry.name);
        }
    }

    std::unordered_set<std::string> seen;
    std::vector<std::filesystem::path> unique;
    for (auto& url : urls) {
        if (ProtectedHomeFolders::contains(home_, url)) continue;
        // Deduplication is by exact path string, so the first occurrence in gathering order wins,
        // and paths differing only in case are both kept.
        if (seen.insert(url.string()).second) unique.push_back(std::move(url));
    }
    sortInFinderOrder(unique);
    return unique;
}

}  // namespace tilio
