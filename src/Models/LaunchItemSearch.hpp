#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Models/LaunchItem.hpp"
#include "Platform/Memory/LargeBlockAllocator.hpp"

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
    // The same in place, keeping the vectors' memory.
    void assign(std::string_view text);
};

// The end of each character of `text`, as TextServices::graphemeEnds()
// gives them; without cluster rules for the scripts most names are written in.
std::vector<std::uint32_t> searchCharacterEnds(std::string_view text);

// One bit for each character in a text (characters may share a bit): a
// character whose bit is clear is not in the text.
std::uint64_t searchCharacterMask(std::span<const std::uint32_t> characters);

// The bit of one character in searchCharacterMask().
inline std::uint64_t searchCharacterBit(std::uint32_t character) {
    return std::uint64_t{1} << ((character * 0x9E3779B1u) >> 26);
}

// A normalised term group kept in few blocks, so that scoring a whole layout
// reads memory in order and little of it. What rules a term out for a query
// token (its mask, first characters and lengths) sits in a dense array of
// leads, read before anything else of the term. Most characters fit 16 bits:
// a term whose characters all do is kept in a block of 16-bit characters,
// each term's characters followed by its initials; any other term ("wide")
// is kept in a block of 32-bit ones, with its two lengths in front.
class SearchTermGroup {
public:
    // No character: the first character of an empty term, the first initial of a term without initials.
    static constexpr std::uint32_t noCharacter = 0xFFFFFFFF;
    // In a lead: a first character that does not fit 16 bits, or none.
    static constexpr std::uint16_t wideCharacter = 0xFFFE, noShortCharacter = 0xFFFF;
    // In a lead: the length of a wide term.
    static constexpr std::uint16_t wideLength = 0xFFFF;

    // A character as a lead holds it.
    static std::uint16_t shortCharacter(std::uint32_t character) {
        if (character == noCharacter) return noShortCharacter;
        return character < wideCharacter ? static_cast<std::uint16_t>(character) : wideCharacter;
    }

    // The part of a term each keystroke reads for every term it looks at.
    struct Lead {
        std::uint64_t mask = 0;  // searchCharacterMask of the characters
        std::uint16_t firstCharacter = noShortCharacter;
        std::uint16_t firstInitial = noShortCharacter;
        std::uint16_t length = 0;  // wideLength: a wide term
        std::uint16_t initialsLength = 0;

        bool wide() const { return length == wideLength; }
    };
    // Where the term's characters are: in the 16-bit block, or for a wide term in the 32-bit one.
    struct Extent {
        std::uint32_t start = 0;
    };
    struct Term {
        Lead lead;
        Extent extent;
    };

    // Returns the term as added.
    Term add(const SearchCharacters& term);
    // A term whose characters and initials are already in this group.
    void addSharing(const Term& term);
    // Appends every term of another group; returns the index of the first one here.
    std::size_t append(const SearchTermGroup& other);
    // The same for `count` terms of another group from `first` on.
    std::size_t append(const SearchTermGroup& other, std::size_t first, std::size_t count);
    void reserve(std::size_t characters, std::size_t terms) {
        block_.reserve(characters);
        leads_.reserve(terms);
        extents_.reserve(terms);
    }
    void shrinkToFit() {
        block_.shrink_to_fit();
        wideBlock_.shrink_to_fit();
        leads_.shrink_to_fit();
        extents_.shrink_to_fit();
    }
    std::size_t characterCount() const { return block_.size() + wideBlock_.size(); }
    // The memory the terms take.
    std::size_t bytes() const {
        return block_.size() * sizeof(std::uint16_t) + wideBlock_.size() * sizeof(std::uint32_t) +
               leads_.size() * sizeof(Lead) + extents_.size() * sizeof(Extent);
    }
    bool empty() const { return leads_.empty(); }
    std::size_t size() const { return leads_.size(); }
    template <class T>
    using Storage = std::vector<T, LargeBlockAllocator<T>>;  // a large layout's terms fill megabytes

    const Lead* leads() const { return leads_.data(); }
    const Extent* extents() const { return extents_.data(); }
    Term term(std::size_t index) const { return {leads_[index], extents_[index]}; }

    // The characters of a term that is not wide, then its initials.
    const std::uint16_t* shortCharacters(const Extent& term) const { return block_.data() + term.start; }
    // A wide term: its length, its initials' length, its characters, then its initials.
    const std::uint32_t* wideTerm(const Extent& term) const { return wideBlock_.data() + term.start; }
    // The term's characters and initials as numbers, wide or not.
    std::vector<std::uint32_t> characters(std::size_t index) const;
    std::vector<std::uint32_t> initials(std::size_t index) const;
    // The first character and first initial (noCharacter: none).
    std::uint32_t firstCharacter(std::size_t index) const;
    std::uint32_t firstInitial(std::size_t index) const;

    // The union of the masks of `count` terms from `first` on.
    std::uint64_t mask(std::size_t first, std::size_t count) const {
        std::uint64_t mask = 0;
        for (std::size_t t = first; t < first + count; ++t) mask |= leads_[t].mask;
        return mask;
    }
    // The same for the bits of the terms' first characters and first initials.
    std::uint64_t leadMask(std::size_t first, std::size_t count) const;

private:
    void push(const Term& term);

    Storage<std::uint16_t> block_;
    Storage<std::uint32_t> wideBlock_;
    Storage<Lead> leads_;
    Storage<Extent> extents_;
};

// The typed query, normalised once per search, cut into tokens.
struct LaunchItemSearchQuery {
    std::vector<std::string> tokens;
    std::vector<SearchCharacters> preparedTokens;  // parallel to `tokens`
    std::vector<std::uint64_t> tokenMasks;         // parallel to `tokens`
    // How many of a token's mask bits a term may lack: the edit distance's limit, parallel to `tokens`.
    std::vector<std::int64_t> fuzzyAllowances;
    std::uint64_t mask = 0;       // the union of tokenMasks
    std::uint64_t firstBits = 0;  // the searchCharacterBit of each token's first character

    // `text` must already be normalised (normalizedSearchText).
    static LaunchItemSearchQuery fromNormalizedText(std::string_view text);
};

// Fold case, diacritics and width under the current locale, lower-case under
// it, trim white space and line breaks at both ends (NFC, so equal texts compare equal bytewise).
// `locale` empty: the current locale.
std::string normalizedSearchText(std::string_view text, std::string_view locale = {});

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
std::optional<std::int64_t> searchScore(std::span<const std::uint32_t> term, std::span<const std::uint32_t> initials,
                                        std::span<const std::uint32_t> token, bool allowsFuzzy, bool allowsSubstring);
std::optional<std::int64_t> subsequenceScore(std::span<const std::uint32_t> term,
                                             std::span<const std::uint32_t> token);
std::optional<std::int64_t> editDistance(std::span<const std::uint32_t> term, std::span<const std::uint32_t> token,
                                         std::int64_t limit);

// A term group normalised, emptied terms dropped, repeats removed.
SearchTermGroup prepareSearchTerms(const std::vector<std::string>& terms, std::string_view locale = {});
// The same for the group made of `texts`, each followed by its tokens, appended to `group`.
void appendSearchTerms(SearchTermGroup& group, const std::vector<std::string_view>& texts, std::string_view locale);

// Prepares term groups under one locale, remembering each text it normalised,
// so that the many names of a layout that share words prepare them once.
class SearchTermPreparer {
public:
    explicit SearchTermPreparer(std::string_view locale = {});
    ~SearchTermPreparer();

    // What prepareSearchTerms() and appendSearchTerms() give, appended to `group`.
    void appendTerms(SearchTermGroup& group, const std::vector<std::string_view>& terms);
    void append(SearchTermGroup& group, const std::vector<std::string_view>& texts);

    // A run of terms in a group.
    struct Run {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        bool operator==(const Run&) const = default;
    };
    // What append() gives for an item's primary, localised and metadata
    // texts, in three runs, except that the terms the first two share are
    // kept once, at the end of the primary run and the start of the localised one.
    std::array<Run, 3> appendGroups(SearchTermGroup& group, const std::vector<std::string_view>& primary,
                                    const std::vector<std::string_view>& localized,
                                    const std::vector<std::string_view>& metadata);

private:
    struct Prepared {
        std::string normalized;
        // Where the characters were put in the group being filled (placement_ tells which).
        std::uint64_t placement = 0;
        SearchTermGroup::Term placed;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    static constexpr std::size_t maxMemo = 16384;
    Prepared& prepared(std::string_view raw);
    void beginGroup(const SearchTermGroup& group);
    // Each text followed by its tokens, a text given twice once.
    static void termsOf(const std::vector<std::string_view>& texts, std::vector<std::string_view>& terms);
    // The terms' prepared forms in order, each raw and each normalised text once, emptied ones dropped.
    void distinct(const std::vector<std::string_view>& terms, std::vector<Prepared*>& prepared);
    void place(SearchTermGroup& group, Prepared& term);

    // normalizedSearchText() of single code points, each looked up once.
    class CodePointFolds;
    std::string normalized(std::string_view term);

    std::string locale_;
    bool turkic_;
    std::unique_ptr<CodePointFolds> folds_;  // none under locales whose casing looks at neighbours
    std::unordered_map<std::string, Prepared, Hash, std::equal_to<>> memo_;
    // Terms met again share the characters already in the group. That holds
    // while terms are added to one group only; another group starts afresh.
    const SearchTermGroup* group_ = nullptr;
    std::uint64_t placement_ = 0;
    // Reused between calls.
    std::vector<std::string_view> termsOfTexts_, seenRaw_;
    std::vector<Prepared*> distinct_, secondDistinct_;
    SearchCharacters characters_;
};

// Whether `missing` bits of each token's mask could be matched by the edit distance.
bool mayMatchWithEdits(const LaunchItemSearchQuery& query, std::uint64_t groupMask);

// False when no group of terms whose mask union is `groupMask` can match the
// query (some token has characters that no term has, more than any step allows).
inline bool mayMatch(const LaunchItemSearchQuery& query, std::uint64_t groupMask, bool allowsFuzzy) {
    if ((query.mask & ~groupMask) == 0) return true;
    // Only the edit distance (fuzzy, three characters or more) allows characters the term lacks.
    return allowsFuzzy && mayMatchWithEdits(query, groupMask);
}
// The same, also knowing `groupLeads` (SearchTermGroup::leadMask): without
// the fuzzy steps a term matches only from its first character or initial on.
inline bool mayMatch(const LaunchItemSearchQuery& query, std::uint64_t groupMask, std::uint64_t groupLeads,
                     bool allowsFuzzy) {
    if (!allowsFuzzy && (query.firstBits & ~groupLeads) != 0) return false;
    return mayMatch(query, groupMask, allowsFuzzy);
}

// Every query token must match some term; the score is the sum of each
// token's best term score plus `scoreOffset`.
std::optional<LaunchItemSearchMatch> match(const LaunchItemSearchQuery& query, const std::vector<std::string>& terms,
                                           std::int64_t scoreOffset, bool allowsFuzzy, bool allowsSubstring);
std::optional<LaunchItemSearchMatch> match(const LaunchItemSearchQuery& query, const SearchTermGroup& preparedTerms,
                                           std::int64_t scoreOffset, bool allowsFuzzy, bool allowsSubstring);
// The same over `count` terms of `group` from `first` on.
std::optional<LaunchItemSearchMatch> match(const LaunchItemSearchQuery& query, const SearchTermGroup& group,
                                           std::size_t first, std::size_t count, std::int64_t scoreOffset,
                                           bool allowsFuzzy, bool allowsSubstring);

}  // namespace tilio
