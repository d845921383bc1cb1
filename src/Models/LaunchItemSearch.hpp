#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Models/LaunchItem.hpp"

namespace tilio {

// Ranked matching of typed search text against an item's names.
//
// A "character" is a user-perceived character (extended grapheme cluster);
// lengths, positions and comparisons count those, and canonically equivalent
// characters are equal. Scores are small non-negative integers, lower is better.

struct LaunchItemSearchMatch {
    std::int64_t score = 0;

    bool operator==(const LaunchItemSearchMatch&) const = default;
    auto operator<=>(const LaunchItemSearchMatch&) const = default;
};

// One text reduced to characters, each as a small integer (canonically
// equivalent characters get the same number), with the first character of
// each of its tokens.
struct SearchCharacters {
    std::vector<std::uint32_t> characters;
    std::vector<std::uint32_t> initials;

    static SearchCharacters make(std::string_view text);
};

// The typed query, normalised once per search, cut into tokens.
struct LaunchItemSearchQuery {
    std::vector<std::string> tokens;
    std::vector<SearchCharacters> preparedTokens;  // parallel to `tokens`

    // `text` must already be normalised (normalizedSearchText).
    static LaunchItemSearchQuery fromNormalizedText(std::string_view text);
};

// Fold case, diacritics and width under the current locale, lower-case under
// it, trim white space and line breaks at both ends (NFC, so equal texts compare equal bytewise).
std::string normalizedSearchText(std::string_view text);

// The text cut at white space, punctuation and symbols; nothing else changes.
std::vector<std::string> tilioSearchTokens(std::string_view text);
// The first character of each token, concatenated.
std::string tilioSearchInitials(std::string_view text);
// First occurrence of each text kept, in first-seen order; canonically equivalent texts are equal.
std::vector<std::string> uniquedPreservingOrder(const std::vector<std::string>& texts);

// The three groups of texts an item is searched by; each text is followed by its tokens.
std::vector<std::string> primaryNameSearchTerms(const LaunchItem& item);
std::vector<std::string> localizedNameSearchTerms(const LaunchItem& item);
std::vector<std::string> metadataSearchTerms(const LaunchItem& item);

// Score of a (normalised) term against one query token, or no match.
std::optional<std::int64_t> tilioSearchScore(std::string_view term, std::string_view token, bool allowsFuzzy,
                                             bool allowsSubstring);
std::optional<std::int64_t> tilioSubsequenceScore(std::string_view term, std::string_view token);
std::optional<std::int64_t> tilioEditDistance(std::string_view term, std::string_view token, std::int64_t limit);

// The same on prepared characters.
std::optional<std::int64_t> searchScore(const SearchCharacters& term, const SearchCharacters& token,
                                        bool allowsFuzzy, bool allowsSubstring);
std::optional<std::int64_t> subsequenceScore(std::span<const std::uint32_t> term,
                                             std::span<const std::uint32_t> token);
std::optional<std::int64_t> editDistance(std::span<const std::uint32_t> term, std::span<const std::uint32_t> token,
                                         std::int64_t limit);

// A term group normalised, emptied terms dropped, repeats removed.
std::vector<SearchCharacters> prepareSearchTerms(const std::vector<std::string>& terms);

// Every query token must match some term; the score is the sum of each
// token's best term score plus `scoreOffset`.
std::optional<LaunchItemSearchMatch> match(const LaunchItemSearchQuery& query, const std::vector<std::string>& terms,
                                           std::int64_t scoreOffset, bool allowsFuzzy, bool allowsSubstring);
std::optional<LaunchItemSearchMatch> match(const LaunchItemSearchQuery& query,
                                           const std::vector<SearchCharacters>& preparedTerms,
                                           std::int64_t scoreOffset, bool allowsFuzzy, bool allowsSubstring);

}  // namespace tilio
