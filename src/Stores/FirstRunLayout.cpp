/*
 * Builds the first layout from scanned items. Apple utility applications are found by bundle
 * identifier and install path. When two or more exist, they are gathered into one new folder item.
 * The groups are then sorted by localized name and cut into pages of pageSize root slots. Folder
 * members travel on their folder's page as child items and take no slot. Category identifiers are
 * also turned into English names here.
 */
#include "Stores/FirstRunLayout.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "Models/LaunchItemIdentity.hpp"
#include "Platform/Files/Url.hpp"
#include "Platform/Text/TextServices.hpp"
#include "Stores/LaunchItemOrdering.hpp"

namespace tilio {
namespace {

// An application counts as a utility when its path starts with either of these folder prefixes.
constexpr std::array<std::string_view, 2> utilityPathPrefixes{"/System/Applications/Utilities/",
                                                              "/System/Cryptexes/App/System/Applications/Utilities/"};

constexpr std::array<std::pair<std::string_view, std::string_view>, 21> categoryNames{{
    {"public.app-category.business", "Business"},
    {"public.app-category.developer-tools", "Developer Tools"},
    {"public.app-category.education", "Education"},
    {"public.app-category.entertainment", "Entertainment"},
    {"public.app-category.finance", "Finance"},
    {"public.app-category.games", "Games"},
    {"public.app-category.graphics-design", "Graphics & Design"},
    {"public.app-category.healthcare-fitness", "Health & Fitness"},
    {"public.app-category.lifestyle", "Lifestyle"},
    {"public.app-category.medical", "Medical"},
    {"public.app-category.music", "Music"},
    {"public.app-category.news", "News"},
    {"public.app-category.photography", "Photography"},
    {"public.app-category.productivity", "Productivity"},
    {"public.app-category.reference", "Reference"},
    {"public.app-category.social-networking", "Social Networking"},
    {"public.app-category.sports", "Sports"},
    {"public.app-category.travel", "Travel"},
    {"public.app-category.utilities", "Utilities"},
    {"public.app-category.video", "Video"},
    {"public.app-category.weather", "Weather"},
}};

// Needs an application whose bundle identifier begins "com.apple." in any letter case. The path is
// the source path, else the file path of its URL, else empty, and an empty path matches no prefix.
bool isUtilityApplication(const LaunchItem& item) {
    if (item.kind != LaunchItemKind::application || !item.bundleIdentifier) return false;
    if (!TextServices::lowercased(*item.bundleIdentifier).starts_with("com.apple.")) return false;
    const std::string path = !item.sourcePath.empty() ? item.sourcePath : Url::filePath(item.url).value_or(std::filesystem::path()).string();
    return std::ranges::any_of(utilityPathPrefixes, [&](std::string_view prefix) { return path.starts_with(prefix); });
}

// The folder gets a fresh id and its URL from that id. It is dated by the earliest member's
// addedAt, and by `now` only when there are no members.
LaunchItem makeUtilitiesFolder(const std::vector<LaunchItem>& members, Date now) {
    LaunchItem folder;
    folder.id = Uuid::random();
    folder.kind = LaunchItemKind::folder;
    folder.displayName = FirstRunLayout::applicationCategoryDisplayName(FirstRunLayout::utilitiesCategory);
    folder.url = FirstRunLayout::folderURL(folder.id);
    folder.applicationCategory = FirstRunLayout::utilitiesCategory;
    folder.addedAt = now;
    if (!members.empty()) {
        folder.addedAt = std::min_element(members.begin(), members.end(), [](const LaunchItem& a, const LaunchItem& b) {
                             return a.addedAt < b.addedAt;
                         })->addedAt;
    }
    return folder;
}

// Uses the root locale, so the result does not depend on the user's language; a single cluster may
// grow, as "ß" becomes "SS".
std::string uppercased(const std::string& text) {
    auto unicode = icu::UnicodeString::fromUTF8(text);
    unicode.toUpper(icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

}  // namespace

std::vector<FirstRunLayout::InitialLayoutGroup> FirstRunLayout::makeInitialLayoutGroups(
    const std::vector<LaunchItem>& items, Date now) {
    std::vector<LaunchItem> utilities;
    for (const auto& item : items)
        if (isUtilityApplication(item)) utilities.push_back(item);

    std::vector<InitialLayoutGroup> groups;
    // With fewer than two utilities nothing is folded, and the groups keep the input order,
    // because this return comes before the sort.
    if (utilities.size() < 2) {
        for (const auto& item : items) groups.push_back({item, {}});
        return groups;
    }
    std::unordered_set<std::string> utilityKeys;
    // Items are matched by identity key, so any item sharing a key with a utility also leaves the
    // top level, not only the utility entries themselves.
    for (const auto& item : utilities) utilityKeys.insert(identityKey(item));
    for (const auto& item : items)
        if (!utilityKeys.contains(identityKey(item))) groups.push_back({item, {}});
    groups.push_back({makeUtilitiesFolder(utilities, now), utilities});

    // The folder is placed by its display name "Utilities"; items that compare equal keep their
    // scanned order.
    std::stable_sort(groups.begin(), groups.end(), [](const InitialLayoutGroup& a, const InitialLayoutGroup& b) {
        return LaunchItemOrdering::localizedNameCompare(a.root, b.root) < 0;
    });
    return groups;
}

std::vector<LaunchPage> FirstRunLayout::makePages(const std::vector<LaunchItem>& items, Date now) {
    const auto groups = makeInitialLayoutGroups(items, now);
    std::vector<LaunchPage> pages;
    // Example: 80 groups give pages of 35, 35 and 10 roots, with page sortIndex 0, 1 and 2.
    for (std::size_t start = 0; start < groups.size(); start += pageSize) {
        LaunchPage page{Uuid::random(), static_cast<std::int64_t>(pages.size()), {}};
        const auto end = std::min(groups.size(), start + pageSize);
        for (std::size_t g = start; g < end; ++g) {
            LaunchItem root = groups[g].root;
            // Roots are numbered 0 to 34 within their page, and children take the folder's id as
            // parent and their own 0-based order.
            root.parentID.reset();
            root.sortIndex = static_cast<std::int64_t>(g - start);
            page.items.push_back(root);
            for (std::size_t c = 0; c < groups[g].children.size(); ++c) {
                LaunchItem child = groups[g].children[c];
                child.parentID = root.id;
                child.sortIndex = static_cast<std::int64_t>(c);
                page.items.push_back(std::move(child));
            }
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

std::string FirstRunLayout::applicationCategoryDisplayName(std::string_view category) {
    for (const auto& [identifier, name] : categoryNames)
        if (identifier == category) return std::string(name);

    std::string rest(category);
    constexpr std::string_view prefix = "public.app-category.";
    // Every occurrence of the prefix is erased, not only a leading one.
    for (auto at = rest.find(prefix); at != std::string::npos; at = rest.find(prefix))
        rest.erase(at, prefix.size());

    std::string name;
    std::size_t start = 0;
    // Splits on '-', skips empty pieces and capitalises the first grapheme cluster of each:
    // "public.app-category.kids-games" becomes "Kids Games". The `<=` lets the last piece run to
    // the end, and an empty rest gives "".
    while (start <= rest.size()) {
        auto end = rest.find('-', start);
        if (end == std::string::npos) end = rest.size();
        if (end > start) {
            std::string piece = rest.substr(start, end - start);
            const auto clusters = TextServices::graphemeClusters(piece);
            const auto first = clusters.empty() ? std::string() : clusters.front();
            if (!name.empty()) name += ' ';
            name += uppercased(first) + piece.substr(first.size());
        }
        start = end + 1;
    }
    return name;
}

}  // namespace tilio
