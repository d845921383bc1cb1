#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Support/SettingsKeys.hpp"
#include "Support/TilioLanguage.hpp"

namespace tilio {

// Looks interface texts up by their English text in the string table of the
// chosen language: resources/<code>.lproj/Localizable.strings next to the
// program (<program folder>/resources, <program folder>/../share/tilio) or in
// the source tree. Reads "Tilio.appLanguage" from UserDefaults::standard() on
// every lookup unless the caller passes a value. Tables are read once and
// kept. Safe from any thread.
class TilioL10n {
public:
    static constexpr const char* appLanguageKey = SettingsKeys::appLanguage;
    static constexpr const char* tableFileName = "Localizable.strings";

    // A value for a placeholder: text for "%@", an integer for "%d".
    class Argument {
    public:
        Argument(std::string_view text) : value_(text) {}
        Argument(const std::string& text) : value_(std::string_view(text)) {}
        Argument(const char* text) : value_(std::string_view(text)) {}
        template <std::integral T>
            requires(!std::same_as<T, bool> && !std::same_as<T, char>)
        Argument(T number) : value_(static_cast<std::int64_t>(number)) {}

        std::string text() const;

    private:
        std::variant<std::string_view, std::int64_t> value_;
    };

    // The translation of `key`, or `key` itself for english and for texts the table lacks.
    static std::string localizedString(std::string_view key,
                                       std::optional<std::string_view> languageRawValue = std::nullopt);

    // The looked-up text with its placeholders filled. A translation whose
    // placeholders differ from the English text's is not used (logged): the
    // English text is filled instead.
    static std::string localizedFormat(std::string_view key, std::initializer_list<Argument> arguments,
                                       std::optional<std::string_view> languageRawValue = std::nullopt);

    // Fills "%@" and "%d" (also "%ld", "%lld", "%i", "%u", "%s", positional "%1$@",
    // and "%%") from `arguments`. Never reads past them: a placeholder without an
    // argument is left empty, extra arguments are ignored, a text argument for
    // "%d" is written as it is, an unknown conversion is copied literally.
    static std::string format(std::string_view text, std::span<const Argument> arguments);
    static std::string format(std::string_view text, std::initializer_list<Argument> arguments) {
        return format(text, std::span<const Argument>(arguments.begin(), arguments.size()));
    }

    // The given value, else the stored setting, parsed; anything unknown is system.
    static TilioLanguage selectedLanguage(std::optional<std::string_view> languageRawValue = std::nullopt);

    // The table code whose table a lookup in `language` reads: the language's own
    // when its folder exists, else the program's own choice; none without tables.
    static std::optional<std::string> tableLocalization(TilioLanguage language);

    // The program's own choice for system: the first of the user's preferred
    // languages that one of our tables serves (same language and script), else
    // "en" when present. None when there are no tables at all.
    static std::optional<std::string> mainBundleLocalization();
    static std::optional<std::string> mainBundleLocalization(const std::vector<std::string>& available,
                                                             const std::vector<std::string>& preferredLanguages);
    // Table codes that have a "<code>.lproj" folder, "en" first.
    static std::vector<std::string> availableLocalizations();

    // The user's preferred languages as BCP 47 tags: the entries of LANGUAGE
    // (a colon list), then the first of LC_ALL, LC_MESSAGES and LANG that is set;
    // "zh_CN.UTF-8" becomes "zh-CN"; C and POSIX are skipped; no repeats.
    static std::vector<std::string> preferredLanguages();
    static std::vector<std::string> preferredLanguages(const std::function<const char*(const char*)>& environment);

    static std::filesystem::path resourceDirectory();
    // Tests: an empty path restores the search next to the program and in the source tree.
    static void setResourceDirectory(const std::filesystem::path& directory);
    // Tests: replaces the environment's preferred languages; none restores them.
    static void setPreferredLanguagesOverride(std::optional<std::vector<std::string>> languages);
};

}  // namespace tilio
