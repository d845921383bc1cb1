#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tilio {

// The interface languages the user can choose, in the picker's order.
enum class TilioLanguage { system, english, simplifiedChinese, japanese };

inline constexpr std::array<TilioLanguage, 4> allTilioLanguages{
    TilioLanguage::system, TilioLanguage::english, TilioLanguage::simplifiedChinese, TilioLanguage::japanese};

// The stored value, also the identifier: "system", "english", ...
std::string_view rawValue(TilioLanguage language);
// Exact, case-sensitive match of a stored value.
std::optional<TilioLanguage> tilioLanguageFromRaw(std::string_view text);

// "en", "zh-Hans", "ja"; none for system.
std::optional<std::string_view> tableCode(TilioLanguage language);
// "English", "简体中文", "日本語"; none for system.
std::optional<std::string_view> nativeName(TilioLanguage language);
// The name of `language` written in `shownIn` ("Japanese" in English, "日语" in Chinese, ...).
// Both must be concrete languages; system gives the empty text.
std::string_view languageTitle(TilioLanguage language, TilioLanguage shownIn);

// The picker's label of `language` for the stored value given (none: the stored setting):
// the lookup of "System" for system, else the native name, followed by the name in the
// display language in parentheses when the two differ ("日本語 (Japanese)").
std::string localizedTitle(TilioLanguage language, std::optional<std::string_view> languageRawValue = std::nullopt);

// The selected language with system replaced by the preferred system language.
TilioLanguage displayLanguage(std::optional<std::string_view> languageRawValue = std::nullopt);

// The first entry of the program's preferred localisations followed by the
// user's preferred languages that names one of ours; english when none does.
TilioLanguage preferredSystemLanguage();
// The rule itself: "ja" or "ja-*"; "zh-Hans", "zh-Hans-*", "zh-CN" or "zh-CN-*";
// "en" or "en-*"; exact and case-sensitive; english when nothing matches.
TilioLanguage preferredSystemLanguage(const std::vector<std::string>& languages);

}  // namespace tilio
