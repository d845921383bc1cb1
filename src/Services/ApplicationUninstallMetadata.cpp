/*
 * Reads an application bundle into the names its data may be stored under. make records the main
 * identifier, the bundle's stem and its Info.plist names. It then walks the whole bundle for
 * embedded XPC services, extensions and login items whose identifiers belong to the main one. Each
 * identifier's vendor and product words add their spelling variants, and every name set is
 * sanitised last. Case changes use the root locale, so results never depend on the user's
 * settings.
 */
#include "Services/ApplicationUninstallMetadata.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <vector>

#include "Platform/Files/StandardizedPath.hpp"
#include "Platform/Text/PropertyList.hpp"
#include "Platform/Text/TextServices.hpp"

namespace tilio {

namespace {

// Lower-casing that never depends on the user's locale (no Turkish dotless i).
constexpr std::string_view rootLocale = "und";

// With keepEmpty, "a..b." gives a, "", b, ""; without it, a and b. An empty text gives one empty
// piece or none.
std::vector<std::string_view> split(std::string_view text, bool keepEmpty) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        auto piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (keepEmpty || !piece.empty()) pieces.push_back(piece);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return pieces;
}

// Every code point passes `accept`; ill-formed UTF-8 never does.
template <typename Accept>
bool allCodePoints(std::string_view text, Accept accept) {
    int32_t i = 0;
    const auto length = static_cast<int32_t>(text.size());
    while (i < length) {
        UChar32 c;
        // U8_NEXT advances i past one code point and yields a negative value for ill-formed bytes,
        // which fails the check; an empty text passes.
        U8_NEXT(text.data(), i, length, c);
        if (c < 0 || !accept(c)) return false;
    }
    return true;
}

// Letter, mark and number categories in any script; including marks keeps combining accents from
// rejecting a word.
bool isLetterOrNumber(UChar32 c) {
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// In com.io.Editor the vendor "io" has fewer than three graphemes, so that identifier gives no
// tokens.
bool isTokenWord(std::string_view word) {
    return TextServices::graphemeCount(word) >= 3 &&
           allCodePoints(word, [](UChar32 c) { return isLetterOrNumber(c) || c == '-' || c == '_'; });
}

// make also calls this for a main identifier that failed the well-formedness check; only
// bundleTokens decides.
void addTokenVariants(ApplicationUninstallMetadata& metadata, std::string_view identifier) {
    if (auto tokens = ApplicationUninstallMetadata::bundleTokens(identifier)) {
        metadata.vendorNames.merge(ApplicationUninstallMetadata::pathComponentVariants(tokens->first));
        metadata.productNames.merge(ApplicationUninstallMetadata::pathComponentVariants(tokens->second));
    }
}

}  // namespace

std::array<std::string, 3> ApplicationUninstallMetadata::spaceForms(std::string_view name) {
    std::array<std::string, 3> forms;
    // Works byte by byte: in UTF-8 the space byte only encodes a space, so other characters are
    // copied whole, and tabs and other spaces are kept.
    for (char c : name) {
        if (c != ' ') {
            for (auto& form : forms) form.push_back(c);
        } else {
            forms[1].push_back('-');
            forms[2].push_back('_');
        }
    }
    return forms;
}

std::string ApplicationUninstallMetadata::lowercased(std::string_view text) {
    return TextServices::lowercased(text, rootLocale);
}

std::string ApplicationUninstallMetadata::capitalized(std::string_view text) {
    // Title-casing lower-cases the rest of each word, so "EDITOR" becomes "Editor" and "my app"
    // becomes "My App".
    std::string result;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toTitle(nullptr, icu::Locale::getRoot())
        .toUTF8String(result);
    return result;
}

bool ApplicationUninstallMetadata::isWellFormedBundleIdentifier(std::string_view identifier) {
    // Keeping empty pieces makes a leading, trailing or doubled dot fail; "_" is refused here,
    // though token words allow it.
    auto pieces = split(identifier, true);
    if (pieces.size() < 3) return false;
    for (auto piece : pieces) {
        if (piece.empty()) return false;
        if (!allCodePoints(piece, [](UChar32 c) { return isLetterOrNumber(c) || c == '-'; })) return false;
    }
    return true;
}

std::optional<std::pair<std::string, std::string>> ApplicationUninstallMetadata::bundleTokens(std::string_view identifier) {
    // Empty pieces are dropped first, so "com..acme.Editor" still gives vendor "acme". The middle
    // pieces of com.acme.tools.Editor are ignored, and a two-piece identifier gives nothing.
    auto pieces = split(identifier, false);
    if (pieces.size() <= 2) return std::nullopt;
    auto vendor = TextServices::trimmed(pieces[1]);
    auto product = TextServices::trimmed(pieces.back());
    if (!isTokenWord(vendor) || !isTokenWord(product)) return std::nullopt;
    return std::make_pair(std::move(vendor), std::move(product));
}

// For "My App" the forms are "My App", "MyApp", "My-App" and "My_App", and each adds lowercased
// and title-cased copies such as "myapp" and "Myapp"; a blank name gives an empty set.
std::set<std::string> ApplicationUninstallMetadata::pathComponentVariants(std::string_view name) {
    auto base = TextServices::trimmed(name);
    if (base.empty()) return {};
    std::set<std::string> forms{base};
    if (base.find(' ') != std::string::npos)
        for (auto& form : spaceForms(base)) forms.insert(std::move(form));
    std::set<std::string> variants = forms;
    for (const auto& form : forms) {
        variants.insert(lowercased(form));
        variants.insert(capitalized(form));
    }
    return variants;
}

std::set<std::string> ApplicationUninstallMetadata::sanitizedPathComponents(const std::set<std::string>& names) {
    std::set<std::string> components;
    for (const auto& name : names) {
        auto component = TextServices::trimmed(name);
        // Dropping empty, "." and ".." names and any with "/" or NUL leaves only names that can be
        // appended as one component without leaving the folder.
        if (component.empty() || component == "." || component == ".." ||
            component.find('/') != std::string::npos || component.find('\0') != std::string::npos)
            continue;
        components.insert(std::move(component));
    }
    return components;
}

bool ApplicationUninstallMetadata::shouldCollectEmbeddedInfoPlist(const std::filesystem::path& infoPlist,
                                                                  const std::filesystem::path& appURL) {
    static constexpr std::string_view suffix = "/Contents/Info.plist";
    const auto plistPath = standardizedPath(infoPlist);
    const auto appPath = standardizedPath(appURL);
    if (plistPath.size() < suffix.size() || plistPath.compare(plistPath.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const auto bundlePath = plistPath.substr(0, plistPath.size() - suffix.size());
    // The bundle must lie strictly inside the app, so the app's own Contents/Info.plist is
    // rejected.
    if (bundlePath == appPath || bundlePath.rfind(appPath + "/", 0) != 0) return false;
    const auto folderName = std::filesystem::path(bundlePath).filename().string();
    auto pieces = split(folderName, false);
    if (pieces.empty()) return false;
    const auto extension = lowercased(pieces.back());
    // The extension is the folder name's last dot-piece, lowercased: .xpc and .appex count at any
    // depth, but .app counts only under Contents/Library/LoginItems.
    if (extension == "xpc" || extension == "appex") return true;
    if (extension == "app") return bundlePath.rfind(appPath + "/Contents/Library/LoginItems/", 0) == 0;
    return false;
}

bool ApplicationUninstallMetadata::isOwnEmbeddedIdentifier(std::string_view embedded, std::string_view mainIdentifier) {
    if (mainIdentifier.empty()) return false;
    // Needs the prefix, a dot and at least one more character, so "com.acme.Editor." alone does
    // not count.
    const auto extends = [&](std::string_view prefix) {
        return embedded.size() > prefix.size() + 1 && embedded.substr(0, prefix.size()) == prefix &&
               embedded[prefix.size()] == '.';
    };
    if (extends(mainIdentifier)) return true;
    // A sibling named after it: every label of the main identifier but its
    // last, then one label that begins with that last (editor, editorHelper).
    auto mine = split(mainIdentifier, true);
    if (mine.size() < 3 || std::ranges::any_of(mine, [](std::string_view label) { return label.empty(); })) return false;
    // For com.acme.Editor the family is com.acme, so com.acme.EditorHelper passes, while
    // com.acme.Other and com.acme.EditorHelper.x fail.
    const auto family = mainIdentifier.substr(0, mainIdentifier.size() - mine.back().size() - 1);
    if (!extends(family)) return false;
    const auto last = embedded.substr(family.size() + 1);
    return last.find('.') == std::string_view::npos && last.starts_with(mine.back());
}

ApplicationUninstallMetadata ApplicationUninstallMetadata::make(const std::string& mainBundleIdentifier,
                                                                const std::filesystem::path& appURL) {
    ApplicationUninstallMetadata metadata;
    // A malformed main identifier is not recorded, but it still feeds token words and remains the
    // reference for embedded ones.
    if (isWellFormedBundleIdentifier(mainBundleIdentifier)) metadata.bundleIdentifiers.insert(mainBundleIdentifier);
    auto bundle = appURL.lexically_normal();
    // A trailing slash leaves an empty filename, so /Applications/Editor.app/ falls back to its
    // parent and still gives the name "Editor".
    if (!bundle.has_filename()) bundle = bundle.parent_path();
    metadata.appNames.insert(bundle.stem().string());
    addTokenVariants(metadata, mainBundleIdentifier);

    if (auto info = PropertyList::readFile(bundle / "Contents/Info.plist")) {
        for (const char* key : {"CFBundleName", "CFBundleDisplayName"})
            if (auto name = info->stringFor(key)) metadata.appNames.insert(*name);
    }

    std::error_code ec;
    // Errors, a missing bundle included, end the walk quietly through ec. Unreadable folders are
    // skipped and folder links are not followed.
    std::filesystem::recursive_directory_iterator it(bundle, std::filesystem::directory_options::skip_permission_denied, ec);
    for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const auto& path = it->path();
        if (path.filename() != "Info.plist" || !shouldCollectEmbeddedInfoPlist(path, bundle)) continue;
        auto info = PropertyList::readFile(path);
        if (!info) continue;
        auto identifier = info->stringFor("CFBundleIdentifier");
        if (!identifier) continue;
        auto embedded = TextServices::trimmed(*identifier);
        if (!isWellFormedBundleIdentifier(embedded) || embedded == mainBundleIdentifier ||
            !isOwnEmbeddedIdentifier(embedded, mainBundleIdentifier))
            continue;
        addTokenVariants(metadata, embedded);
        metadata.bundleIdentifiers.insert(std::move(embedded));
    }

    // Sanitising last also drops plist names such as "../x" before any path is built from them.
    metadata.appNames = sanitizedPathComponents(metadata.appNames);
    metadata.vendorNames = sanitizedPathComponents(metadata.vendorNames);
    metadata.productNames = sanitizedPathComponents(metadata.productNames);
    return metadata;
}

}  // namespace tilio
