/*
 * Reads an application bundle's Info.plist and localized texts, finding them under Contents or, in
 * a flat bundle, at the top level. Each read is done once and cached in mutable members, so the
 * const getters fill caches on first use. Every file goes through readFile, which charges its size
 * to the budget bytesLeft_ shared by all reads of one bundle. preferredLocalizations picks one
 * localization by scoring language tags. localizedInfoDictionary then takes that localization's
 * texts from its InfoPlist.strings or, failing that, from InfoPlist.loctable.
 */
#include "Services/ApplicationBundle.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Logger.hpp"
#include "Platform/Text/StringsTable.hpp"

namespace tilio {

namespace {

constexpr const char* bundleLog = "ApplicationScanner";

// stat follows symbolic links, so a link to a folder counts as a folder.
bool isDirectory(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// lstat does not follow links, so a dangling link still counts as present.
bool entryExists(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// A language tag split into its parts, with the legacy folder names
// ("English", "Japanese") and underscores mapped to BCP 47, and Chinese
// given its script when only the region tells it.
struct LanguageTag {
    std::string language, script, region;
};

LanguageTag parseTag(std::string text) {
    static const std::map<std::string, std::string> legacy{
        {"English", "en"}, {"Japanese", "ja"}, {"French", "fr"}, {"German", "de"},
        {"Spanish", "es"}, {"Italian", "it"}, {"Dutch", "nl"},
    };
    if (auto it = legacy.find(text); it != legacy.end()) text = it->second;
    std::replace(text.begin(), text.end(), '_', '-');
    LanguageTag tag;
    std::size_t start = 0;
    int part = 0;
    // The <= lets the piece after the last '-' be read; an empty text yields an empty language,
    // which matchScore never accepts.
    while (start <= text.size()) {
        std::size_t end = text.find('-', start);
        if (end == std::string::npos) end = text.size();
        std::string piece = text.substr(start, end - start);
        if (part == 0) {
            for (auto& c : piece) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            tag.language = piece;
        } else if (piece.size() == 4 && tag.script.empty() && tag.region.empty()) {
            for (std::size_t i = 0; i < piece.size(); ++i)
                piece[i] = static_cast<char>(i == 0 ? std::toupper(static_cast<unsigned char>(piece[i]))
                                                    : std::tolower(static_cast<unsigned char>(piece[i])));
            tag.script = piece;
        } else if ((piece.size() == 2 || piece.size() == 3) && tag.region.empty()) {
            for (auto& c : piece) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            tag.region = piece;
        }
        ++part;
        start = end + 1;
    }
    if (tag.language == "zh" && tag.script.empty())
        tag.script = (tag.region == "TW" || tag.region == "HK" || tag.region == "MO") ? "Hant" : "Hans";
    return tag;
}

// How well a localisation serves a wanted language; 0 when it does not.
int matchScore(const LanguageTag& wanted, const LanguageTag& offered) {
    // Example for wanted "en-US": offered "en-US" scores 15, "en" scores 11 and "en-GB" scores 10,
    // because the region must match to earn the bonus. Wanted "zh-TW" (Hant) against offered "zh"
    // (Hans) scores 0.
    if (wanted.language.empty() || wanted.language != offered.language) return 0;
    if (!wanted.script.empty() && !offered.script.empty() && wanted.script != offered.script) return 0;
    int score = 10;
    if (!offered.region.empty() && offered.region == wanted.region) score += 5;
    if (offered.region.empty()) score += 1;
    return score;
}

// A single value that is not a string rejects the whole table.
std::optional<ApplicationBundle::StringTable> tableOfTexts(const PlistValue& value) {
    const auto* dict = value.get<PlistDictionary>();
    if (!dict) return std::nullopt;
    ApplicationBundle::StringTable table;
    for (const auto& [key, element] : *dict) {
        const auto* text = element.get<std::string>();
        if (!text) return std::nullopt;
        table.emplace(key, *text);
    }
    return table;
}

}  // namespace

std::optional<ApplicationBundle> ApplicationBundle::open(const std::filesystem::path& path) {
    if (!isDirectory(path)) return std::nullopt;
    // The bundle is flat when it has no Contents folder but has an Info.plist at its top.
    const bool flat = !isDirectory(path / "Contents") && entryExists(path / "Info.plist");
    return ApplicationBundle(path, flat);
}

Result<std::string> ApplicationBundle::readFile(const std::filesystem::path& file, std::size_t maxBytes) const {
    // Only regular files are opened: opening a named pipe would wait for a writer forever.
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return Result<std::string>::failure("not a regular file");
    // The bundle's remaining budget can lower the per-file cap; a file that fits its cap but not
    // the budget is refused.
    const std::size_t limit = std::min(maxBytes, bytesLeft_);
    if (static_cast<std::size_t>(info.st_size) > limit) {
        // The notice is logged only when the shared budget, not the file's own cap, caused the
        // refusal.
        if (limit < maxBytes)
            Logger::shared().notice(bundleLog, "Skipped " + file.string() + ": the bundle's tables are too large");
        return Result<std::string>::failure("larger than " + std::to_string(limit) + " bytes");
    }
    auto bytes = AtomicFile::read(file, limit);
    // Only the bytes actually read are charged to the budget.
    if (bytes) bytesLeft_ -= bytes->size();
    return bytes;
}

std::filesystem::path ApplicationBundle::resourcesFolder() const {
    return flat_ ? path_ : path_ / "Contents" / "Resources";
}

const std::optional<PlistDictionary>& ApplicationBundle::infoDictionary() const {
    if (infoRead_) return info_;
    // The flag is set before reading, so a failed read is not retried and info_ stays empty.
    infoRead_ = true;
    const auto file = flat_ ? path_ / "Info.plist" : path_ / "Contents" / "Info.plist";
    auto bytes = readFile(file, maxInfoPlistBytes);
    auto parsed = bytes ? PropertyList::parse(*bytes) : Result<PlistValue>::failure(bytes.error().message);
    if (!parsed) {
        // A bundle without an Info.plist is normal; anything else is worth a line.
        if (entryExists(file))
            Logger::shared().notice(bundleLog,
                                    "Skipped the Info.plist of " + path_.string() + ": " + parsed.error().message);
        return info_;
    }
    if (auto* dict = parsed->get<PlistDictionary>()) {
        info_ = std::move(*dict);
    } else {
        Logger::shared().notice(bundleLog, "Skipped the Info.plist of " + path_.string() + ": not a dictionary");
    }
    return info_;
}

std::optional<std::string> ApplicationBundle::infoString(const std::string& key) const {
    const auto& info = infoDictionary();
    if (!info) return std::nullopt;
    auto it = info->find(key);
    if (it == info->end()) return std::nullopt;
    if (const auto* text = it->second.get<std::string>()) return *text;
    return std::nullopt;
}

// The .lproj names are sorted first, and the loctable's other identifiers are appended after them.
// lprojFolders_ stays sorted for the binary searches in infoPlistStrings.
const std::vector<std::string>& ApplicationBundle::localizations() const {
    if (localizations_) return *localizations_;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(resourcesFolder(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string suffix = ".lproj";
        // Hidden entries and a bare ".lproj" are skipped.
        if (name.size() > suffix.size() && name.ends_with(suffix) && name[0] != '.')
            lprojFolders_.push_back(name.substr(0, name.size() - suffix.size()));
    }
    std::sort(lprojFolders_.begin(), lprojFolders_.end());
    localizations_ = lprojFolders_;
    if (const auto& loctable = infoPlistLoctable()) {
        for (const auto& [identifier, table] : *loctable)
            if (!std::binary_search(lprojFolders_.begin(), lprojFolders_.end(), identifier))
                localizations_->push_back(identifier);
    }
    return *localizations_;
}

// The first preferred language with any positive score wins. After that come the development
// localization if it is offered, then the first "en", then the first offered. Example: with
// offered {"de", "fr"} and preferred {"es", "fr-CA"}, "es" scores 0 everywhere and "fr-CA" gives
// "fr" a score of 11.
std::vector<std::string> ApplicationBundle::preferredLocalizations(
    const std::vector<std::string>& preferredLanguages) const {
    const auto& offered = localizations();
    if (offered.empty()) return {};
    std::vector<LanguageTag> tags;
    for (const auto& identifier : offered) tags.push_back(parseTag(identifier));
    for (const auto& language : preferredLanguages) {
        const LanguageTag wanted = parseTag(language);
        int best = 0;
        std::size_t bestIndex = 0;
        for (std::size_t i = 0; i < tags.size(); ++i) {
            int score = matchScore(wanted, tags[i]);
            // The strict > keeps the earliest offered localization on ties.
            if (score > best) best = score, bestIndex = i;
        }
        if (best > 0) return {offered[bestIndex]};
    }
    if (auto development = developmentLocalization()) {
        if (std::find(offered.begin(), offered.end(), *development) != offered.end()) return {*development};
    }
    for (std::size_t i = 0; i < tags.size(); ++i)
        if (tags[i].language == "en") return {offered[i]};
    return {offered.front()};
}

const std::optional<ApplicationBundle::StringTable>& ApplicationBundle::infoPlistStrings(
    const std::string& localization) const {
    // A miss is cached too: the empty entry created here keeps each localization to at most one
    // read.
    auto [it, inserted] = strings_.try_emplace(localization);
    if (!inserted) return it->second;
    // Only folders the listing found are looked into: most identifiers tried have none.
    localizations();
    if (!std::binary_search(lprojFolders_.begin(), lprojFolders_.end(), localization)) return it->second;
    auto bytes = readFile(resourcesFolder() / (localization + ".lproj") / "InfoPlist.strings",
                          StringsTable::defaultMaxBytes);
    if (!bytes) return it->second;
    auto table = StringsTable::parse({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
    if (table) it->second = std::move(*table);
    return it->second;
}

const std::optional<std::vector<std::pair<std::string, ApplicationBundle::StringTable>>>&
ApplicationBundle::infoPlistLoctable() const {
    // loctable_ stays empty when the file is missing, cannot be parsed or is not a dictionary.
    // Otherwise it holds every entry whose values are all strings, which may be none.
    if (loctableRead_) return loctable_;
    loctableRead_ = true;
    auto bytes = readFile(resourcesFolder() / "InfoPlist.loctable", PropertyList::defaultMaxBytes);
    if (!bytes) return loctable_;
    auto parsed = PropertyList::parse(*bytes);
    if (!parsed) return loctable_;
    const auto* dict = parsed->get<PlistDictionary>();
    if (!dict) return loctable_;
    loctable_.emplace();
    for (const auto& [identifier, entry] : *dict)
        if (auto table = tableOfTexts(entry)) loctable_->emplace_back(identifier, std::move(*table));
    return loctable_;
}

ApplicationBundle::StringTable ApplicationBundle::localizedInfoDictionary(
    const std::vector<std::string>& preferredLanguages) const {
    const auto preferred = preferredLocalizations(preferredLanguages);
    if (preferred.empty()) return {};
    // A parsed InfoPlist.strings wins over the loctable, even when it is empty.
    if (const auto& strings = infoPlistStrings(preferred.front())) return *strings;
    if (const auto& loctable = infoPlistLoctable()) {
        for (const auto& [identifier, table] : *loctable)
            if (identifier == preferred.front()) return table;
    }
    return {};
}

std::optional<std::filesystem::path> ApplicationBundle::iconFile() const {
    // CFBundleIconFile is tried before CFBundleIconName. Names containing '/', and "." or "..",
    // are skipped, so only entries directly in the resources folder are considered.
    for (const char* key : {"CFBundleIconFile", "CFBundleIconName"}) {
        auto name = infoString(key);
        if (!name || name->empty() || name->find('/') != std::string::npos || *name == "." || *name == "..") continue;
        const auto base = resourcesFolder() / *name;
        // The exact name is tried before the name with ".icns" added.
        for (const auto& candidate : {base, std::filesystem::path(base.string() + ".icns")})
            if (isRegularFile(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace tilio
