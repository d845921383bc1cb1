/*
 * Maps each choosable interface language to its stored setting value, its string-table code, its
 * native name and its name written in another language. Its other job is to settle which concrete
 * language "system" means. preferredSystemLanguage builds a candidate list from TilioL10n: the
 * program's own table choice first, then the user's preferred languages. It then takes the first
 * entry that names Japanese, Simplified Chinese or English. displayLanguage and localizedTitle
 * both build on that result, so the picker's labels follow the same rule as the lookups.
 */
#include "Support/TilioLanguage.hpp"

#include "Support/TilioL10n.hpp"

namespace tilio {

// The switch names all four enumerators; the trailing return is only reached by a value outside
// them, and such a value is treated as system.
std::string_view rawValue(TilioLanguage language) {
    switch (language) {
        case TilioLanguage::system: return "system";
        case TilioLanguage::english: return "english";
        case TilioLanguage::simplifiedChinese: return "simplifiedChinese";
        case TilioLanguage::japanese: return "japanese";
    }
    return "system";
}

// A linear scan over the four languages, so an unknown or differently cased value gives none
// rather than a default.
std::optional<TilioLanguage> tilioLanguageFromRaw(std::string_view text) {
    for (auto language : allTilioLanguages)
        if (rawValue(language) == text) return language;
    return std::nullopt;
}

std::optional<std::string_view> tableCode(TilioLanguage language) {
    switch (language) {
        case TilioLanguage::system: return std::nullopt;
        case TilioLanguage::english: return "en";
        case TilioLanguage::simplifiedChinese: return "zh-Hans";
        case TilioLanguage::japanese: return "ja";
    }
    return std::nullopt;
}

std::optional<std::string_view> nativeName(TilioLanguage language) {
    switch (language) {
        case TilioLanguage::system: return std::nullopt;
        case TilioLanguage::english: return "English";
        case TilioLanguage::simplifiedChinese: return "简体中文";
        case TilioLanguage::japanese: return "日本語";
    }
    return std::nullopt;
}

// Looking up Japanese shown in Simplified Chinese reaches names[2][1], which is "日语".
std::string_view languageTitle(TilioLanguage language, TilioLanguage shownIn) {
    // Rows: the language named; columns: English, Simplified Chinese, Japanese.
    static constexpr std::string_view names[3][3] = {
        {"English", "英语", "英語"},
        {"Simplified Chinese", "简体中文", "簡体字中国語"},
        {"Japanese", "日语", "日本語"},
    };
    // Subtracting one drops system, which is enumerator 0, so english, simplifiedChinese and
    // japanese become rows and columns 0, 1 and 2.
    auto index = [](TilioLanguage l) { return static_cast<int>(l) - 1; };
    // This check must come before indexing, because system would give index -1.
    if (language == TilioLanguage::system || shownIn == TilioLanguage::system) return {};
    return names[index(language)][index(shownIn)];
}

// A code matches only as a whole entry or as a prefix followed by '-'. So "en-GB" counts as
// English, "eng" does not, and "zh-Hant" matches neither Chinese code.
TilioLanguage preferredSystemLanguage(const std::vector<std::string>& languages) {
    auto is = [](std::string_view entry, std::string_view code) {
        return entry == code || (entry.size() > code.size() && entry.starts_with(code) && entry[code.size()] == '-');
    };
    // Entries are tried in list order and the first one naming any supported language wins. For
    // {"fr-FR", "zh-Hans-CN", "en"}, "fr-FR" is skipped and "zh-Hans-CN" gives simplifiedChinese.
    for (const auto& entry : languages) {
        if (is(entry, "ja")) return TilioLanguage::japanese;
        if (is(entry, "zh-Hans") || is(entry, "zh-CN")) return TilioLanguage::simplifiedChinese;
        if (is(entry, "en")) return TilioLanguage::english;
    }
    return TilioLanguage::english;
}

TilioLanguage preferredSystemLanguage() {
    std::vector<std::string> languages;
    // The program's own table choice goes first, so it outranks the raw environment list. When
    // tables exist, that choice is one of their codes or "en".
    if (auto own = TilioL10n::mainBundleLocalization()) languages.push_back(*own);
    for (auto& language : TilioL10n::preferredLanguages()) languages.push_back(std::move(language));
    return preferredSystemLanguage(languages);
}

TilioLanguage displayLanguage(std::optional<std::string_view> languageRawValue) {
    TilioLanguage selected = TilioL10n::selectedLanguage(languageRawValue);
    return selected == TilioLanguage::system ? preferredSystemLanguage() : selected;
}

std::string localizedTitle(TilioLanguage language, std::optional<std::string_view> languageRawValue) {
    // For system, the label is the looked-up "System" text rather than a language name.
    if (language == TilioLanguage::system) return TilioL10n::localizedString("System", languageRawValue);
    // Dereferencing is sound here because nativeName is empty only for system, and that case has
    // already returned.
    std::string_view native = *nativeName(language);
    std::string_view shown = languageTitle(language, displayLanguage(languageRawValue));
    // A language shown in itself gets only its native name. Japanese shown in English gives "日本語
    // (Japanese)", while shown in Japanese it gives just "日本語".
    if (shown == native) return std::string(native);
    return std::string(native) + " (" + std::string(shown) + ")";
}

}  // namespace tilio
