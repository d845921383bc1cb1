/*
 * Translates interface strings, whose keys are their English texts, and fills their printf-style
 * placeholders. The language comes from the stored setting or a given raw value and is matched to
 * a "<code>.lproj" folder under the resource directory. When that fails, it falls back through the
 * preferred languages, then English, then the first folder found. The directory, the list of
 * available folders and each parsed table are cached in one mutex-guarded state, and a translation
 * whose placeholders differ from its key's is replaced by the key.
 */
#include "Support/TilioL10n.hpp"

#include <unistd.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "Platform/Logger.hpp"
#include "Platform/Text/StringsTable.hpp"
#include "Platform/UserDefaults.hpp"

namespace tilio {

namespace {

constexpr const char* l10nLog = "Localization";

// Process-wide caches behind one mutex. foundResources is searched once and kept even after an
// override is set, while tables and available are emptied by setResourceDirectory.
struct State {
    std::mutex mutex;
    std::filesystem::path resourceOverride;
    std::optional<std::filesystem::path> foundResources;
    std::optional<std::vector<std::string>> preferredOverride;
    std::optional<std::vector<std::string>> available;  // of the resource folder in use
    std::map<std::filesystem::path, std::shared_ptr<const StringsTable::Table>> tables;
};

State& state() {
    static State instance;
    return instance;
}

// Tries "resources" beside the running executable, then ../share/tilio beside it, then the build's
// source resources; the first holding an "en.lproj" folder wins. When none does, the source path
// is returned unchecked.
std::filesystem::path searchResources() {
    std::vector<std::filesystem::path> candidates;
    std::error_code ec;
    auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        candidates.push_back(program.parent_path() / "resources");
        candidates.push_back(program.parent_path() / ".." / "share" / "tilio");
    }
    candidates.emplace_back(TILIO_SOURCE_RESOURCES_DIR);
    for (const auto& candidate : candidates)
        if (std::filesystem::exists(candidate / "en.lproj", ec)) return candidate.lexically_normal();
    return candidates.back();
}

// The table of a "<code>.lproj" folder; empty (and logged once) when it cannot be read.
std::shared_ptr<const StringsTable::Table> tableAt(const std::filesystem::path& folder) {
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (auto it = s.tables.find(folder); it != s.tables.end()) return it->second;
    }
    auto file = folder / TilioL10n::tableFileName;
    std::shared_ptr<const StringsTable::Table> table;
    std::error_code ec;
    // A missing file is not an error: it gives an empty table, so every key falls back to its
    // English text.
    if (!std::filesystem::exists(file, ec)) {
        table = std::make_shared<StringsTable::Table>();
    } else if (auto parsed = StringsTable::readFile(file)) {
        table = std::make_shared<StringsTable::Table>(std::move(parsed).value());
    } else {
        Logger::shared().error(l10nLog, "The string table cannot be read: " + parsed.error().message);
        table = std::make_shared<StringsTable::Table>();
    }
    // The lock was dropped while the file was read, so two threads may parse the same table.
    // emplace keeps whichever was stored first, and both callers get that one.
    std::lock_guard lock(s.mutex);
    return s.tables.emplace(folder, std::move(table)).first->second;
}

std::string normalizedLanguage(std::string_view entry) {
    // Drops any codeset or modifier and rejects the C and POSIX locales: "de_DE.UTF-8" becomes
    // "de-DE", and "C.UTF-8" becomes empty, which callers skip.
    entry = entry.substr(0, entry.find_first_of(".@"));
    if (entry.empty() || entry == "C" || entry == "POSIX") return {};
    std::string tag(entry);
    std::replace(tag.begin(), tag.end(), '_', '-');
    return tag;
}

struct LanguageAndScript {
    std::string language;
    std::string script;
    bool operator==(const LanguageAndScript&) const = default;
};

// "zh-CN" and "zh" are zh/Hans, "zh-TW" zh/Hant, "en-GB" en/Latn.
std::optional<LanguageAndScript> likelyLanguageAndScript(const std::string& tag) {
    char id[ULOC_FULLNAME_CAPACITY];
    char maximized[ULOC_FULLNAME_CAPACITY];
    char language[ULOC_LANG_CAPACITY];
    char script[ULOC_SCRIPT_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    // Converts the tag to an ICU locale ID, fills in likely subtags, then keeps only language and
    // script, so tags that differ only in region compare equal. Any ICU failure or an empty
    // language gives none.
    uloc_forLanguageTag(tag.c_str(), id, sizeof id, nullptr, &status);
    if (U_FAILURE(status)) return std::nullopt;
    uloc_addLikelySubtags(id, maximized, sizeof maximized, &status);
    if (U_FAILURE(status)) return std::nullopt;
    uloc_getLanguage(maximized, language, sizeof language, &status);
    uloc_getScript(maximized, script, sizeof script, &status);
    if (U_FAILURE(status) || !*language) return std::nullopt;
    return LanguageAndScript{language, script};
}

enum class Conversion { text, integer };

struct Placeholder {
    std::size_t start = 0, end = 0;  // its bytes in the text
    bool percent = false;            // "%%"
    bool known = false;              // a conversion we fill
    std::optional<std::size_t> position;
    Conversion conversion = Conversion::text;
};

// Reads the placeholder that starts at text[at] == '%'.
Placeholder readPlaceholder(std::string_view text, std::size_t at) {
    Placeholder p;
    p.start = at;
    std::size_t i = at + 1;
    auto digitsEnd = [&](std::size_t from) {
        while (from < text.size() && text[from] >= '0' && text[from] <= '9') ++from;
        return from;
    };
    if (i < text.size() && text[i] == '%') {
        p.percent = true;
        p.end = i + 1;
        return p;
    }
    std::size_t afterDigits = digitsEnd(i);
    // A leading "N$" makes the placeholder positional: "%2$s" fills from argument index 1, while
    // "%0$" sets no position and takes the next argument in turn.
    if (afterDigits > i && afterDigits < text.size() && text[afterDigits] == '$') {
        std::size_t n = 0;
        // Stops adding digits once the number reaches 1000, so a long run of digits cannot
        // overflow.
        for (std::size_t k = i; k < afterDigits && n < 1000; ++k) n = n * 10 + static_cast<std::size_t>(text[k] - '0');
        if (n >= 1) p.position = n - 1;
        i = afterDigits + 1;
    }
    while (i < text.size() && std::string_view("-+ #0'").find(text[i]) != std::string_view::npos) ++i;
    i = digitsEnd(i);
    if (i < text.size() && text[i] == '.') i = digitsEnd(i + 1);
    while (i < text.size() && std::string_view("hlqLzjt").find(text[i]) != std::string_view::npos) ++i;
    // When the text ends before a conversion character, the placeholder runs to the end and stays
    // unknown, so it is copied as it stands.
    p.end = std::min(i + 1, text.size());
    if (i >= text.size()) return p;
    // Only text (@, s) and integer (d, i, u) conversions are filled; any other, such as "%f",
    // stays unknown.
    switch (text[i]) {
        case '@':
        case 's': p.known = true; p.conversion = Conversion::text; break;
        case 'd':
        case 'i':
        case 'u': p.known = true; p.conversion = Conversion::integer; break;
        default: break;
    }
    return p;
}

// Argument index and kind of every placeholder, in the order they are filled.
std::vector<std::pair<std::size_t, Conversion>> signature(std::string_view text) {
    // The pairs are sorted, so reordering positional placeholders is no difference: "%1$@ has
    // %2$d" and "%2$d in %1$@" both give (0, text), (1, integer). Literal "%%" and unknown
    // placeholders are left out.
    std::vector<std::pair<std::size_t, Conversion>> out;
    std::size_t next = 0;
    for (std::size_t i = text.find('%'); i != std::string_view::npos; i = text.find('%', i)) {
        Placeholder p = readPlaceholder(text, i);
        i = p.end;
        if (p.percent || !p.known) continue;
        out.emplace_back(p.position ? *p.position : next++, p.conversion);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

std::string TilioL10n::Argument::text() const {
    if (const auto* s = std::get_if<std::string_view>(&value_)) return std::string(*s);
    return std::to_string(std::get<std::int64_t>(value_));
}

std::string TilioL10n::format(std::string_view text, std::span<const Argument> arguments) {
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t next = 0;
    std::size_t copied = 0;
    // Copies the text between placeholders, writes "%" for "%%" and copies unknown placeholders
    // verbatim. Known ones are filled by position or the next index, and one whose index has no
    // argument writes nothing. For example, "%d of %d" with 3 and 10 gives "3 of 10".
    for (std::size_t i = text.find('%'); i != std::string_view::npos; i = text.find('%', i)) {
        Placeholder p = readPlaceholder(text, i);
        out.append(text.substr(copied, i - copied));
        if (p.percent) {
            out += '%';
        } else if (!p.known) {
            out.append(text.substr(p.start, p.end - p.start));
        } else {
            std::size_t index = p.position ? *p.position : next++;
            if (index < arguments.size()) out += arguments[index].text();
        }
        i = copied = p.end;
    }
    out.append(text.substr(std::min(copied, text.size())));
    return out;
}

TilioLanguage TilioL10n::selectedLanguage(std::optional<std::string_view> languageRawValue) {
    std::string stored;
    // Without a raw value, the stored setting is read, "system" when absent; a value that names no
    // language also gives the system choice.
    if (!languageRawValue) {
        stored = UserDefaults::standard().string(appLanguageKey).value_or("system");
        languageRawValue = stored;
    }
    return tilioLanguageFromRaw(*languageRawValue).value_or(TilioLanguage::system);
}

std::filesystem::path TilioL10n::resourceDirectory() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.resourceOverride.empty()) return s.resourceOverride;
    if (!s.foundResources) s.foundResources = searchResources();
    return *s.foundResources;
}

void TilioL10n::setResourceDirectory(const std::filesystem::path& directory) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.resourceOverride = directory;
    // Cached tables and the available list belong to the old folder; they are rebuilt from the new
    // one on next use.
    s.tables.clear();
    s.available.reset();
}

void TilioL10n::setPreferredLanguagesOverride(std::optional<std::vector<std::string>> languages) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.preferredOverride = std::move(languages);
}

std::vector<std::string> TilioL10n::preferredLanguages(const std::function<const char*(const char*)>& environment) {
    std::vector<std::string> languages;
    auto add = [&](std::string_view entry) {
        std::string tag = normalizedLanguage(entry);
        if (!tag.empty() && std::find(languages.begin(), languages.end(), tag) == languages.end())
            languages.push_back(std::move(tag));
    };
    // The colon-separated LANGUAGE list comes first, then only the first non-empty one of LC_ALL,
    // LC_MESSAGES and LANG, each normalised and without duplicates. For example, LANGUAGE "fr:de"
    // with LANG "de_DE.UTF-8" gives fr, de, de-DE.
    if (const char* list = environment("LANGUAGE")) {
        std::string_view rest(list);
        while (!rest.empty()) {
            std::size_t colon = rest.find(':');
            add(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = environment(name);
        if (value && *value) {
            add(value);
            break;
        }
    }
    return languages;
}

std::vector<std::string> TilioL10n::preferredLanguages() {
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        // An override replaces the environment entirely, even when it is an empty list.
        if (s.preferredOverride) return *s.preferredOverride;
    }
    return preferredLanguages([](const char* name) { return std::getenv(name); });
}

std::vector<std::string> TilioL10n::availableLocalizations() {
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (s.available) return *s.available;
    }
    // Lists, in the order of allTilioLanguages, each language whose "<code>.lproj" folder exists.
    // Two threads may both scan, and the last result is stored.
    std::vector<std::string> found;
    const auto directory = resourceDirectory();
    for (auto language : allTilioLanguages) {
        auto code = tableCode(language);
        std::error_code ec;
        if (code && std::filesystem::is_directory(directory / (std::string(*code) + ".lproj"), ec))
            found.emplace_back(*code);
    }
    std::lock_guard lock(s.mutex);
    s.available = found;
    return found;
}

std::optional<std::string> TilioL10n::mainBundleLocalization(const std::vector<std::string>& available,
                                                             const std::vector<std::string>& preferredLanguages) {
    if (available.empty()) return std::nullopt;
    // Takes the first preferred language whose likely language and script match an available
    // code's, so "en-GB" picks "en" and "zh-TW" picks a code resolving to zh/Hant. Without a match
    // it takes "en" when available, else the first code; no codes gives none.
    for (const auto& preferred : preferredLanguages) {
        auto wanted = likelyLanguageAndScript(preferred);
        if (!wanted) continue;
        for (const auto& code : available)
            if (likelyLanguageAndScript(code) == wanted) return code;
    }
    if (std::find(available.begin(), available.end(), "en") != available.end()) return "en";
    return available.front();
}

std::optional<std::string> TilioL10n::mainBundleLocalization() {
    return mainBundleLocalization(availableLocalizations(), preferredLanguages());
}

std::optional<std::string> TilioL10n::tableLocalization(TilioLanguage language) {
    const auto available = availableLocalizations();
    if (auto code = tableCode(language); code && std::find(available.begin(), available.end(), *code) != available.end())
        return std::string(*code);
    return mainBundleLocalization(available, preferredLanguages());
}

std::string TilioL10n::localizedString(std::string_view key, std::optional<std::string_view> languageRawValue) {
    const TilioLanguage language = selectedLanguage(languageRawValue);
    // English needs no table, since the key is the English text. A missing localization, table or
    // entry also gives the key.
    if (language == TilioLanguage::english) return std::string(key);
    auto code = tableLocalization(language);
    if (!code) return std::string(key);
    auto table = tableAt(resourceDirectory() / (*code + ".lproj"));
    auto it = table->find(std::string(key));
    return it == table->end() ? std::string(key) : it->second;
}

std::string TilioL10n::localizedFormat(std::string_view key, std::initializer_list<Argument> arguments,
                                       std::optional<std::string_view> languageRawValue) {
    std::string translation = localizedString(key, languageRawValue);
    // A translation whose placeholder signature differs from the key's is logged on every call and
    // replaced by the key. This keeps arguments from filling a placeholder of another kind or
    // index.
    if (translation != key && signature(translation) != signature(key)) {
        Logger::shared().error(l10nLog, "The translation of \"" + std::string(key) +
                                                "\" has other placeholders than the English text; using the English text.");
        translation = std::string(key);
    }
    return format(translation, arguments);
}

}  // namespace tilio
