#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tilio {

// Locale-aware text operations on UTF-8 strings, on ICU.
class TextServices {
public:
    struct FoldOptions {
        bool caseInsensitive = true;
        bool diacriticInsensitive = true;
        bool widthInsensitive = true;
    };

    // The user's locale (BCP 47, e.g. "en-US") from the environment.
    static std::string currentLocale();

    // Folding as for a case-, diacritic- and width-insensitive comparison.
    static std::string fold(std::string_view text, FoldOptions options, std::string_view locale = {});
    static std::string lowercased(std::string_view text, std::string_view locale = {});
    // Removes white space and line breaks at both ends.
    static std::string trimmed(std::string_view text);

    // User-perceived characters.
    static std::vector<std::string> graphemeClusters(std::string_view text);
    // The byte offsets where user-perceived characters end, in order (the last is text.size()).
    static std::vector<std::uint32_t> graphemeEnds(std::string_view text);
    static std::size_t graphemeCount(std::string_view text);

    static std::string nfc(std::string_view text);
    static std::string nfd(std::string_view text);
    static bool canonicallyEqual(std::string_view a, std::string_view b);

    // Finder-like ordering: locale collation with numbers compared by value.
    // Returns <0, 0 or >0.
    static int localizedStandardCompare(std::string_view a, std::string_view b);
    // A byte string whose plain comparison gives the same order, for sorting many names.
    static std::string localizedStandardSortKey(std::string_view text);
    // The same under `locale` (BCP 47), for many names without looking up the current locale each time.
    static std::string localizedStandardSortKey(std::string_view text, std::string_view locale);
};

}  // namespace tilio
