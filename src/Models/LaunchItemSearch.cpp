/*
 * Turns launcher item names into searchable character sequences and scores query tokens against
 * them. Text is normalised (folded, lower-cased, trimmed, composed), split into tokens at white
 * space, punctuation and symbols, and read as characters: grapheme clusters numbered by their code
 * point, or by an interned number when a cluster stays several code points. SearchTermPreparer
 * normalises and deduplicates an item's texts and their tokens, and packs each term's characters
 * and initials into a SearchTermGroup beside a 64-bit character mask and first characters. match()
 * takes, for each query token, the lowest score any term of a range gives, using the best score so
 * far as a cutoff that lets scoreBelow() skip scans, and adds these up.
 */
#include "Models/LaunchItemSearch.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <type_traits>
#include <unordered_set>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf8.h>

#include "Platform/Text/TextServices.hpp"

namespace tilio {
namespace {

// Code points end at 0x10FFFF, so numbering from here means an interned number never equals a code
// point.
constexpr std::uint32_t firstInternedCharacter = 0x110000;

// Characters of more than one code point get numbers above the code-point range.
std::uint32_t internCluster(const std::string& cluster) {
    static std::mutex mutex;
    static std::unordered_map<std::string, std::uint32_t> numbers;
    std::lock_guard lock(mutex);
    // The size is read before insertion, so the first new cluster gets 0x110000, the next
    // 0x110001, and a cluster seen before keeps its number. Numbers follow the order in which
    // clusters are first seen, so they can be compared only within one run of the process.
    auto [it, inserted] = numbers.try_emplace(cluster, firstInternedCharacter + static_cast<std::uint32_t>(numbers.size()));
    return it->second;
}

// One character of search text: its code point or interned number, and whether it ends a token.
struct Cluster {
    std::uint32_t number;
    bool isSeparator;
};

// White space and every punctuation and symbol category split tokens; letters, marks and digits
// stay inside them. For example "-", "_", "+" and "$" all separate.
bool hasSeparatorProperties(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) return true;
    switch (u_charType(c)) {
        case U_CONNECTOR_PUNCTUATION:
        case U_DASH_PUNCTUATION:
        case U_START_PUNCTUATION:
        case U_END_PUNCTUATION:
        case U_INITIAL_PUNCTUATION:
        case U_FINAL_PUNCTUATION:
        case U_OTHER_PUNCTUATION:
        case U_MATH_SYMBOL:
        case U_CURRENCY_SYMBOL:
        case U_MODIFIER_SYMBOL:
        case U_OTHER_SYMBOL:
            return true;
        default:
            return false;
    }
}

// The properties of each code point of the basic plane are looked up once.
bool isSeparatorCodePoint(UChar32 c) {
    // Relaxed order is enough: a slot only ever receives the one value computed from its code
    // point, so two threads racing on it store the same thing. Negative and supplementary code
    // points are computed on every call.
    static std::array<std::atomic<std::uint8_t>, 0x10000> known{};  // 0 not yet, 1 no, 2 yes
    if (c < 0 || c >= 0x10000) return hasSeparatorProperties(c);
    auto& slot = known[static_cast<std::size_t>(c)];
    if (const auto value = slot.load(std::memory_order_relaxed)) return value == 2;
    const bool separator = hasSeparatorProperties(c);
    slot.store(separator ? 2 : 1, std::memory_order_relaxed);
    return separator;
}

// Decodes the first code point into `first` (U+FFFD when the bytes are malformed) and tells
// whether it covers the whole text.
bool singleCodePoint(std::string_view text, UChar32& first) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    U8_NEXT(bytes, offset, length, first);
    if (first < 0) first = 0xFFFD;
    return offset == length;
}

// A single code point is its own number. Otherwise the cluster's composed form is numbered, so a
// decomposed "e" plus combining acute gets 0xE9, the same as precomposed "é"; only clusters that
// stay several code points after composing are interned.
Cluster classify(std::string_view cluster) {
    UChar32 first = 0;
    if (singleCodePoint(cluster, first)) return {static_cast<std::uint32_t>(first), isSeparatorCodePoint(first)};
    // Canonically equivalent characters must get one number: compare composed forms.
    const auto composed = TextServices::nfc(cluster);
    UChar32 composedFirst = 0;
    // Whether the character separates is judged from the first code point of the cluster as given,
    // not of its composed form.
    if (singleCodePoint(composed, composedFirst)) return {static_cast<std::uint32_t>(composedFirst), isSeparatorCodePoint(first)};
    return {internCluster(composed), isSeparatorCodePoint(first)};
}

// ASCII text without CR is its own grapheme clusters, one byte each.
bool isSimpleAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\r') return false;
    return true;
}

// Code points that form a character on their own whatever stands next to
// them: no cluster rule joins them to a neighbour (they are neither extending,
// joining, prepending, Hangul, regional indicators nor CR).
bool isLoneCharacter(UChar32 c) {
    // Below U+0300, where the combining diacritics begin, every code point stands alone except CR.
    if (c < 0x300) return c != '\r';
    return (c >= 0x370 && c <= 0x482) ||    // Greek, Cyrillic letters
           (c >= 0x2010 && c <= 0x2027) ||  // dashes, quotes, bullets
           (c >= 0x3041 && c <= 0x3096) ||  // hiragana letters
           (c >= 0x30A1 && c <= 0x30FF) ||  // katakana letters and marks
           (c >= 0x4E00 && c <= 0x9FFF) ||  // CJK ideographs
           (c >= 0xFF01 && c <= 0xFF5E);    // full-width ASCII
}

// Calls visit(start, end, first, single) for each character of `text` in
// order: its bytes, its first code point and whether it is that alone.
template <typename Visit>
void forEachSearchCharacter(std::string_view text, Visit visit) {
    // A first pass checks every code point; one malformed sequence (decoded as negative) or one
    // code point outside the lone set sends the whole text to grapheme segmentation.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    bool lone = true;
    for (std::int32_t offset = 0; offset < length && lone;) {
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        lone = c >= 0 && isLoneCharacter(c);
    }
    // Every code point is a whole character here, so each is visited with `single` true.
    if (lone) {
        for (std::int32_t offset = 0; offset < length;) {
            const auto start = static_cast<std::uint32_t>(offset);
            UChar32 c = 0;
            U8_NEXT(bytes, offset, length, c);
            visit(start, static_cast<std::uint32_t>(offset), c, true);
        }
        return;
    }
    std::uint32_t start = 0;
    // graphemeEnds() gives each cluster's end as a byte offset; each cluster runs from the
    // previous end to its own.
    for (auto end : TextServices::graphemeEnds(text)) {
        UChar32 first = 0;
        const bool single = singleCodePoint(text.substr(start, end - start), first);
        visit(start, end, first, single);
        start = end;
    }
}

}  // namespace

// Byte offsets at which each character ends, as SearchCharacters splits them: "ab" gives {1, 2},
// and "aé" with a precomposed é gives {1, 3}.
std::vector<std::uint32_t> searchCharacterEnds(std::string_view text) {
    std::vector<std::uint32_t> ends;
    ends.reserve(text.size());
    forEachSearchCharacter(text, [&](std::uint32_t, std::uint32_t end, UChar32, bool) { ends.push_back(end); });
    return ends;
}

namespace {

// The runs of non-separator pieces (bytes of ASCII text, or characters) between separators.
template <typename Pieces, typename IsSeparator>
std::vector<std::string> tokensOf(const Pieces& pieces, IsSeparator isSeparator) {
    std::vector<std::string> tokens;
    std::string current;
    for (const auto& piece : pieces) {
        if (isSeparator(piece)) {
            if (!current.empty()) tokens.push_back(std::move(current));
            current.clear();
        } else {
            current += piece;
        }
    }
    if (!current.empty()) tokens.push_back(std::move(current));
    return tokens;
}

// Built once at static initialisation from the same rules as hasSeparatorProperties(), so ASCII
// bytes skip the property calls.
const std::array<bool, 128> asciiSeparators = [] {
    std::array<bool, 128> table{};
    for (UChar32 b = 0; b < 128; ++b) table[static_cast<std::size_t>(b)] = hasSeparatorProperties(b);
    return table;
}();

// In this file it is called only on text that passed isSimpleAscii(), so the table gives the
// answer.
inline bool isSeparatorByte(char c) {
    const auto& separators = asciiSeparators;
    const auto b = static_cast<unsigned char>(c);
    return b < 128 ? separators[b] : isSeparatorCodePoint(b);
}

// Terms are read as 16-bit or 32-bit characters; query tokens are always 32-bit.
template <typename Char>
bool startsWith(std::span<const Char> text, std::span<const std::uint32_t> prefix) {
    // Compares position by position, so "saf" starts "safari" but not "sa".
    if (prefix.size() > text.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (text[i] != prefix[i]) return false;
    return true;
}

// Index of the first occurrence of `needle` in `text`, or text.size().
template <typename Char>
std::size_t find(std::span<const Char> text, std::span<const std::uint32_t> needle) {
    // A plain scan from each position; callers test the result against text.size() to tell "not
    // found".
    if (needle.size() > text.size()) return text.size();
    for (std::size_t at = 0; at + needle.size() <= text.size(); ++at)
        if (startsWith(text.subspan(at), needle)) return at;
    return text.size();
}

template <typename Char>
std::int64_t length(std::span<const Char> text) { return static_cast<std::int64_t>(text.size()); }

template <typename Char>
std::optional<std::int64_t> subsequenceScoreOf(std::span<const Char> term, std::span<const std::uint32_t> token) {
    std::size_t position = 0;
    std::int64_t gaps = 0;
    for (std::size_t k = 0; k < token.size(); ++k) {
        std::size_t index = position;
        while (index < term.size() && term[index] != token[k]) ++index;
        if (index == term.size()) return std::nullopt;
        gaps += static_cast<std::int64_t>(index - position);
        position = index + 1;
    }
    return std::min<std::int64_t>(gaps, 24) + std::min<std::int64_t>(length(term) - length(token), 12);
}

template <typename Char>
std::optional<std::int64_t> editDistanceOf(std::span<const Char> term, std::span<const std::uint32_t> token,
                                           std::int64_t limit) {
    // Levenshtein distance with unit cost for insertion, deletion and substitution, abandoned as
    // soon as it must exceed `limit`.
    const auto m = length(term);
    const auto n = length(token);
    // The distance is at least the length difference, so a larger difference cannot come under the
    // limit.
    if (std::abs(m - n) > limit) return std::nullopt;
    if (m == 0) return n <= limit ? std::optional<std::int64_t>(n) : std::nullopt;
    // The check above already kept m within the limit.
    if (n == 0) return m;

    // Rows are short (terms of at most 40 characters reach here); keep them on the stack when they fit.
    constexpr std::size_t inlineColumns = 64;
    // Two rows are enough: each row depends only on the one above, and the pointers are swapped
    // after each.
    std::int64_t inlineRows[2][inlineColumns];
    std::vector<std::int64_t> heapRows;
    std::int64_t* previous = inlineRows[0];
    std::int64_t* current = inlineRows[1];
    if (static_cast<std::size_t>(n) + 1 > inlineColumns) {
        heapRows.resize(2 * (static_cast<std::size_t>(n) + 1));
        previous = heapRows.data();
        current = heapRows.data() + n + 1;
    }
    // Row zero: turning an empty term prefix into the first j token characters takes j insertions.
    for (std::int64_t j = 0; j <= n; ++j) previous[j] = j;
    for (std::int64_t i = 1; i <= m; ++i) {
        current[0] = i;
        std::int64_t rowMinimum = current[0];
        for (std::int64_t j = 1; j <= n; ++j) {
            const std::int64_t substitution = previous[j - 1] + (term[i - 1] == token[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
            rowMinimum = std::min(rowMinimum, current[j]);
        }
        // No cell of a later row can be smaller than the smallest cell of this row, so once the
        // whole row exceeds the limit the result must too.
        if (rowMinimum > limit) return std::nullopt;
        std::swap(previous, current);
    }
    // After the final swap, `previous` holds the last row.
    return previous[n] <= limit ? std::optional<std::int64_t>(previous[n]) : std::nullopt;
}

// Adds the whole text and then each of its tokens: "Visual Studio Code" gives that text, "Visual",
// "Studio" and "Code".
void appendWithTokens(std::vector<std::string>& terms, const std::string& text) {
    terms.push_back(text);
    for (auto& token : tilioSearchTokens(text)) terms.push_back(std::move(token));
}

// The text's tokens as pieces of it, appended to `tokens`.
void appendTokenViews(std::vector<std::string_view>& tokens, std::string_view text) {
    // `separator` closes the token running up to a separator's start and makes the next one begin
    // after its end, so runs of separators produce no empty tokens.
    std::size_t tokenStart = 0;
    const auto separator = [&](std::size_t start, std::size_t end) {
        if (start > tokenStart) tokens.push_back(text.substr(tokenStart, start - tokenStart));
        tokenStart = end;
    };
    if (isSimpleAscii(text)) {
        for (std::size_t i = 0; i < text.size(); ++i)
            if (isSeparatorByte(text[i])) separator(i, i + 1);
    } else {
        forEachSearchCharacter(text, [&](std::uint32_t start, std::uint32_t end, UChar32 first, bool) {
            if (isSeparatorCodePoint(first)) separator(start, end);
        });
    }
    // The trailing token. All views point into `text`, which must outlive them.
    if (text.size() > tokenStart) tokens.push_back(text.substr(tokenStart));
}

bool isTurkicLocale(std::string_view locale) {
    // The language subtag ends at the first "-" or "_", so "tr_TR" and "az-Latn" both give a
    // Turkic language; with neither, the whole text is the language.
    const auto language = locale.substr(0, locale.find_first_of("-_"));
    return language == "tr" || language == "az";
}

// normalizedSearchText() of a term, with ASCII terms done here: under every
// locale but the Turkic ones (where I lowers to dotless ı) folding and
// lower-casing ASCII lower-cases it, and NFC leaves it as it is.
std::string normalizedTerm(std::string_view term, std::string_view locale, bool turkic) {
    // Non-ASCII text, or a Turkic "I", takes the full path.
    if (!isSimpleAscii(term) || (turkic && term.find('I') != std::string_view::npos))
        return normalizedSearchText(term, locale);
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t begin = 0, end = term.size();
    while (begin < end && isSpace(term[begin])) ++begin;
    while (end > begin && isSpace(term[end - 1])) --end;
    std::string text(term.substr(begin, end - begin));
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

// Characters include separators; initials are the first character of each run of non-separators.
// "visual studio" gives 13 characters and the initials v and s.
SearchCharacters SearchCharacters::make(std::string_view text) {
    SearchCharacters result;
    result.assign(text);
    return result;
}

// Clearing keeps the vectors' capacity, so reassigning one object (as the preparer does with
// characters_) avoids reallocating for each term.
void SearchCharacters::assign(std::string_view text) {
    SearchCharacters& result = *this;
    result.characters.clear();
    result.initials.clear();
    bool atTokenStart = true;
    const auto add = [&](Cluster character) {
        result.characters.push_back(character.number);
        if (character.isSeparator) {
            atTokenStart = true;
        } else if (atTokenStart) {
            result.initials.push_back(character.number);
            atTokenStart = false;
        }
    };
    if (isSimpleAscii(text)) {
        result.characters.reserve(text.size());
        // In simple ASCII each byte is a whole character and its value is the code point.
        for (char c : text) add({static_cast<std::uint32_t>(static_cast<unsigned char>(c)), isSeparatorByte(c)});
    } else {
        forEachSearchCharacter(text, [&](std::uint32_t start, std::uint32_t end, UChar32 first, bool single) {
            // A single code point skips classify()'s composition.
            add(single ? Cluster{static_cast<std::uint32_t>(first), isSeparatorCodePoint(first)}
                       : classify(text.substr(start, end - start)));
        });
    }
}

// Each character contributes its bit, so a character whose bit is absent from the mask is
// certainly not among `characters`.
std::uint64_t searchCharacterMask(std::span<const std::uint32_t> characters) {
    std::uint64_t mask = 0;
    for (auto c : characters) mask |= searchCharacterBit(c);
    return mask;
}

// Expects text that is already normalised. The fuzzy allowance follows the edit-distance limit of
// searchScore(): "sa" gets 0, "saf" 1 and "safari" 2. `mask` unites all tokens' characters and
// `firstBits` their first characters.
LaunchItemSearchQuery LaunchItemSearchQuery::fromNormalizedText(std::string_view text) {
    LaunchItemSearchQuery query;
    query.tokens = tilioSearchTokens(text);
    for (const auto& token : query.tokens) {
        query.preparedTokens.push_back(SearchCharacters::make(token));
        const auto& characters = query.preparedTokens.back().characters;
        query.tokenMasks.push_back(searchCharacterMask(characters));
        const auto lq = characters.size();
        query.fuzzyAllowances.push_back(lq >= 3 ? (lq < 6 ? 1 : 2) : 0);
        query.mask |= query.tokenMasks.back();
        if (!characters.empty()) query.firstBits |= searchCharacterBit(characters.front());
    }
    return query;
}

// Folds first, then lower-cases, trims, and composes last, so canonically equivalent texts end up
// bytewise equal.
std::string normalizedSearchText(std::string_view text, std::string_view locale) {
    const auto folded = TextServices::fold(text, TextServices::FoldOptions{}, locale);
    return TextServices::nfc(TextServices::trimmed(TextServices::lowercased(folded, locale)));
}

// Copies the views into owned strings, since the views point into `text`.
std::vector<std::string> tilioSearchTokens(std::string_view text) {
    std::vector<std::string> tokens;
    std::vector<std::string_view> views;
    appendTokenViews(views, text);
    for (auto token : views) tokens.emplace_back(token);
    return tokens;
}

// Concatenates the first grapheme cluster of each token, with no normalisation: "Visual Studio"
// gives "VS".
std::string tilioSearchInitials(std::string_view text) {
    std::string initials;
    for (const auto& token : tilioSearchTokens(text)) {
        const auto clusters = TextServices::graphemeClusters(token);
        if (!clusters.empty()) initials += clusters.front();
    }
    return initials;
}

// Texts are compared by their composed form, so precomposed and decomposed spellings of "é" count
// once; the first spelling met is the one kept.
std::vector<std::string> uniquedPreservingOrder(const std::vector<std::string>& texts) {
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    for (const auto& text : texts)
        if (seen.insert(TextServices::nfc(text)).second) result.push_back(text);
    return result;
}

// Custom name first, then display name, then bundle name, each followed by its tokens.
std::vector<std::string> primaryNameSearchTerms(const LaunchItem& item) {
    std::vector<std::string> terms;
    if (item.customDisplayName) appendWithTokens(terms, *item.customDisplayName);
    appendWithTokens(terms, item.displayName);
    if (item.bundleName) appendWithTokens(terms, *item.bundleName);
    return terms;
}

std::vector<std::string> localizedNameSearchTerms(const LaunchItem& item) {
    std::vector<std::string> terms;
    if (item.localizedDisplayNames)
        for (const auto& name : *item.localizedDisplayNames) appendWithTokens(terms, name);
    return terms;
}

std::vector<std::string> metadataSearchTerms(const LaunchItem& item) {
    std::vector<std::string> terms;
    if (item.bundleIdentifier) appendWithTokens(terms, *item.bundleIdentifier);
    return terms;
}

// Entry points over 32-bit characters for the templates.
std::optional<std::int64_t> subsequenceScore(std::span<const std::uint32_t> term,
                                             std::span<const std::uint32_t> token) {
    return subsequenceScoreOf(term, token);
}

std::optional<std::int64_t> editDistance(std::span<const std::uint32_t> term, std::span<const std::uint32_t> token,
                                         std::int64_t limit) {
    return editDistanceOf(term, token, limit);
}

// Lower is better. Steps are tried in order and the first that applies gives the score: exact 0,
// prefix from 5, initials 10 or 15 to 22, subsequence from 28, substring from 57, edits from 80.
// Since the bands overlap, an earlier step can give a higher score than a later one would.
std::optional<std::int64_t> searchScore(std::span<const std::uint32_t> term, std::span<const std::uint32_t> initials,
                                        std::span<const std::uint32_t> token, bool allowsFuzzy, bool allowsSubstring) {
    const auto lt = length(term);
    const auto lq = length(token);

    if (token.empty() || (lt == lq && startsWith(term, token))) return 0;
    if (startsWith(term, token)) return 4 + std::min<std::int64_t>(lt - lq, 12);
    // Term "visual studio code" has initials "vsc": token "vsc" scores 10, and "vs" scores 14 +
    // min(1, 8) = 15.
    if (!initials.empty() && startsWith(initials, token)) {
        const auto li = length(initials);
        return li == lq ? 10 : 14 + std::min<std::int64_t>(li - lq, 8);
    }
    // Only for a token of two or more characters that starts the same as the term: "vs" in
    // "visualstudio" scores 28 + 11 = 39.
    if (allowsFuzzy && lq >= 2 && !term.empty() && term.front() == token.front())
        if (auto score = subsequenceScore(term, token)) return 28 + *score;
    if (allowsSubstring) {
        // Term "photoshop" with token "shop": found at 5, and the term is 5 longer, so 56 + 5 + 5
        // = 66.
        const auto before = find(term, token);
        if (before < term.size())
            return 56 + std::min<std::int64_t>(static_cast<std::int64_t>(before), 16) +
                   std::min<std::int64_t>(lt - lq, 12);
    }
    if (allowsFuzzy && lq >= 3 && lt <= 40) {
        // Term "safari" with token "safary": six characters give a limit of 2, and one
        // substitution scores 72 + 8 + 0 = 80. The 40-character bound caps the cost of the table.
        if (auto distance = editDistance(term, token, lq < 6 ? 1 : 2))
            return 72 + 8 * *distance + std::abs(lt - lq);
    }
    return std::nullopt;
}

namespace {

// Whether `bits` has at most `limit` (0, 1 or 2) bits set.
bool atMostBits(std::uint64_t bits, std::int64_t limit) {
    // Each round clears the lowest set bit: 0b1011 with limit 2 leaves 0b1000, so the result is
    // false.
    for (std::int64_t i = 0; i < limit && bits; ++i) bits &= bits - 1;
    return bits == 0;
}

// searchScore() of one term when only a score below `cutoff` can matter:
// nullopt also when the score would be `cutoff` or more. Each step's lowest
// possible score, the first characters and the character masks rule steps
// out before any scan: a token character that is not in the term rules out
// the subsequence and substring steps, and more missing characters than the
// limit rule out the edit distance. `charactersOf` gives the term's
// characters followed by its initials; it is called only once the term's
// lengths and first characters leave a scan to do.
template <typename CharactersOf>
std::optional<std::int64_t> scoreBelow(std::int64_t lt, std::int64_t li, bool sameFirst, bool sameInitial,
                                       std::uint64_t missing, CharactersOf charactersOf,
                                       std::span<const std::uint32_t> token, bool allowsFuzzy, bool allowsSubstring,
                                       std::int64_t cutoff) {
    using Char = std::remove_cvref_t<decltype(*charactersOf())>;
    const auto lq = length(token);
    // Nothing but the edit distance can match here, and that only from three characters on.
    if (!sameFirst && !sameInitial && (missing != 0 || !allowsSubstring) && (!allowsFuzzy || lq < 3))
        return std::nullopt;
    // Built only when a step needs the characters, since charactersOf() may have to read the
    // term's storage.
    const auto term = [&] { return std::span<const Char>(charactersOf(), static_cast<std::size_t>(lt)); };
    // A one-character token starts any term that starts with its character.
    if (sameFirst && lt >= lq && (lq == 1 || startsWith(term(), token)))
        return lt == lq ? 0 : 4 + std::min<std::int64_t>(lt - lq, 12);
    // Every later step scores 10 or more.
    if (cutoff <= 10) return std::nullopt;
    if (sameInitial && li >= lq &&
        (lq == 1 || startsWith(std::span<const Char>(charactersOf() + lt, static_cast<std::size_t>(li)), token)))
        return li == lq ? 10 : 14 + std::min<std::int64_t>(li - lq, 8);
    // The subsequence step scores at least 28 and everything after it more, and each step after
    // this needs fuzzy or substring matching.
    if (cutoff <= 28 || (!allowsFuzzy && !allowsSubstring)) return std::nullopt;
    // Subsequence and substring both need every token character in the term and a term at least as
    // long.
    if (missing == 0 && lt >= lq) {
        if (allowsFuzzy && lq >= 2 && sameFirst)
            if (auto score = subsequenceScoreOf(term(), token)) return 28 + *score;
        // Substring scores start at 56.
        if (cutoff <= 56) return std::nullopt;
        if (allowsSubstring) {
            const auto characters = term();
            const auto before = find(characters, token);
            if (before < characters.size())
                return 56 + std::min<std::int64_t>(static_cast<std::int64_t>(before), 16) +
                       std::min<std::int64_t>(lt - lq, 12);
        }
    }
    // An exact match already returned at the prefix step, so any distance reached here is at least
    // 1, scoring at least 80.
    if (cutoff <= 80) return std::nullopt;
    const std::int64_t limit = lq < 6 ? 1 : 2;
    // Each token character whose bit the term lacks needs at least one edit, so more missing bits
    // than the limit rule the term out without a table.
    if (allowsFuzzy && lq >= 3 && lt <= 40 && std::abs(lt - lq) <= limit && atMostBits(missing, limit)) {
        if (auto distance = editDistanceOf(term(), token, limit)) return 72 + 8 * *distance + std::abs(lt - lq);
    }
    return std::nullopt;
}

// scoreBelow() of one term of a group. `tokenFirst`: the token's first
// character as a lead holds it. The term's extent and characters are read
// only once its lead leaves some step possible.
std::optional<std::int64_t> searchScoreBelow(const SearchTermGroup& group, const SearchTermGroup::Lead& lead,
                                             const SearchTermGroup::Extent& extent,
                                             std::span<const std::uint32_t> token, std::uint16_t tokenFirst,
                                             std::uint64_t tokenMask, bool allowsFuzzy, bool allowsSubstring,
                                             std::int64_t cutoff) {
    // An empty token matches any term with 0, as in searchScore().
    if (token.empty()) return 0;
    const auto missing = tokenMask & ~lead.mask;
    if (!lead.wide())  // its characters all fit 16 bits: a wide first character of the token is none of them
        return scoreBelow(lead.length, lead.initialsLength, lead.firstCharacter == tokenFirst,
                          lead.firstInitial == tokenFirst, missing, [&] { return group.shortCharacters(extent); },
                          token, allowsFuzzy, allowsSubstring, cutoff);
    // A wide entry starts with two counts, characters then initials, followed by the characters
    // and then the initials.
    const auto* wide = group.wideTerm(extent);
    const auto lt = static_cast<std::int64_t>(wide[0]), li = static_cast<std::int64_t>(wide[1]);
    const auto* characters = wide + 2;
    // tokenFirst is the short form, so a wide term compares its 32-bit first character and first
    // initial with token.front() directly.
    return scoreBelow(lt, li, lt > 0 && characters[0] == token.front(), li > 0 && characters[lt] == token.front(),
                      missing, [&] { return characters; }, token, allowsFuzzy, allowsSubstring, cutoff);
}

}  // namespace

// No normalisation happens here: both texts are compared exactly as given.
std::optional<std::int64_t> tilioSearchScore(std::string_view term, std::string_view token, bool allowsFuzzy,
                                             bool allowsSubstring) {
    const auto prepared = SearchCharacters::make(term);
    return searchScore(prepared.characters, prepared.initials, SearchCharacters::make(token).characters, allowsFuzzy,
                       allowsSubstring);
}

std::optional<std::int64_t> tilioSubsequenceScore(std::string_view term, std::string_view token) {
    return subsequenceScore(SearchCharacters::make(term).characters, SearchCharacters::make(token).characters);
}

std::optional<std::int64_t> tilioEditDistance(std::string_view term, std::string_view token, std::int64_t limit) {
    return editDistance(SearchCharacters::make(term).characters, SearchCharacters::make(token).characters, limit);
}

// leads_ and extents_ are parallel: index t of each describes term t.
void SearchTermGroup::push(const Term& term) {
    leads_.push_back(term.lead);
    extents_.push_back(term.extent);
}

// The new entry reuses an earlier entry's extent and copies no characters, so that extent must
// point into this group's blocks.
void SearchTermGroup::addSharing(const Term& term) { push(term); }

// The lead keeps a short form of the first character. The wideCharacter and noShortCharacter
// markers send the lookup to wide storage; a short entry with a marker, or an empty wide term, has
// no first character.
std::uint32_t SearchTermGroup::firstCharacter(std::size_t index) const {
    const auto& lead = leads_[index];
    if (lead.firstCharacter != wideCharacter && lead.firstCharacter != noShortCharacter) return lead.firstCharacter;
    if (!lead.wide()) return noCharacter;
    const auto* wide = wideTerm(extents_[index]);
    return wide[0] > 0 ? wide[2] : noCharacter;
}

std::uint32_t SearchTermGroup::firstInitial(std::size_t index) const {
    const auto& lead = leads_[index];
    if (lead.firstInitial != wideCharacter && lead.firstInitial != noShortCharacter) return lead.firstInitial;
    if (!lead.wide()) return noCharacter;
    const auto* wide = wideTerm(extents_[index]);
    // Initials follow the characters, so the first initial sits at 2 plus the character count.
    return wide[1] > 0 ? wide[2 + wide[0]] : noCharacter;
}

// Returns a copy read from whichever block holds the term.
std::vector<std::uint32_t> SearchTermGroup::characters(std::size_t index) const {
    const auto& lead = leads_[index];
    if (lead.wide()) {
        const auto* wide = wideTerm(extents_[index]);
        return {wide + 2, wide + 2 + wide[0]};
    }
    const auto* characters = shortCharacters(extents_[index]);
    return {characters, characters + lead.length};
}

std::vector<std::uint32_t> SearchTermGroup::initials(std::size_t index) const {
    const auto& lead = leads_[index];
    if (lead.wide()) {
        const auto* wide = wideTerm(extents_[index]);
        return {wide + 2 + wide[0], wide + 2 + wide[0] + wide[1]};
    }
    const auto* initials = shortCharacters(extents_[index]) + lead.length;
    return {initials, initials + lead.initialsLength};
}

// Collects the first characters and first initials of terms first to first + count - 1 into one
// mask.
std::uint64_t SearchTermGroup::leadMask(std::size_t first, std::size_t count) const {
    std::uint64_t mask = 0;
    for (std::size_t t = first; t < first + count; ++t) {
        if (const auto c = firstCharacter(t); c != noCharacter) mask |= searchCharacterBit(c);
        if (const auto c = firstInitial(t); c != noCharacter) mask |= searchCharacterBit(c);
    }
    return mask;
}

// A term whose characters and initials all fit the short form goes into block_ as characters
// followed by initials; any other goes into wideBlock_ with a header of the two counts.
SearchTermGroup::Term SearchTermGroup::add(const SearchCharacters& term) {
    Term entry;
    auto& lead = entry.lead;
    lead.mask = searchCharacterMask(term.characters);
    if (!term.characters.empty()) lead.firstCharacter = shortCharacter(term.characters.front());
    if (!term.initials.empty()) lead.firstInitial = shortCharacter(term.initials.front());
    // Staying below wideLength and wideCharacter means neither marker value can be mistaken for a
    // real length or character.
    const auto fits = [](const std::vector<std::uint32_t>& characters) {
        return characters.size() < wideLength &&
               std::all_of(characters.begin(), characters.end(), [](std::uint32_t c) { return c < wideCharacter; });
    };
    if (fits(term.characters) && fits(term.initials)) {
        lead.length = static_cast<std::uint16_t>(term.characters.size());
        lead.initialsLength = static_cast<std::uint16_t>(term.initials.size());
        entry.extent.start = static_cast<std::uint32_t>(block_.size());
        block_.insert(block_.end(), term.characters.begin(), term.characters.end());
        block_.insert(block_.end(), term.initials.begin(), term.initials.end());
    } else {
        // Length holds wideLength in place of a count; the real counts go in the two header slots.
        lead.length = wideLength;
        entry.extent.start = static_cast<std::uint32_t>(wideBlock_.size());
        wideBlock_.push_back(static_cast<std::uint32_t>(term.characters.size()));
        wideBlock_.push_back(static_cast<std::uint32_t>(term.initials.size()));
        wideBlock_.insert(wideBlock_.end(), term.characters.begin(), term.characters.end());
        wideBlock_.insert(wideBlock_.end(), term.initials.begin(), term.initials.end());
    }
    push(entry);
    return entry;
}

// Copies both blocks whole and shifts each extent by the size its block had before the copy.
// Entries that shared storage still share it afterwards. Returns the index of the first copied
// term.
std::size_t SearchTermGroup::append(const SearchTermGroup& other) {
    const auto first = leads_.size();
    const auto offset = static_cast<std::uint32_t>(block_.size());
    const auto wideOffset = static_cast<std::uint32_t>(wideBlock_.size());
    block_.insert(block_.end(), other.block_.begin(), other.block_.end());
    wideBlock_.insert(wideBlock_.end(), other.wideBlock_.begin(), other.wideBlock_.end());
    leads_.insert(leads_.end(), other.leads_.begin(), other.leads_.end());
    for (std::size_t t = 0; t < other.size(); ++t)
        extents_.push_back({other.extents_[t].start + (other.leads_[t].wide() ? wideOffset : offset)});
    return first;
}

// Copies only the storage of terms first to first + count - 1, so each copied entry gets its own
// copy even if it shared storage in `other`. Returns the index of the first one.
std::size_t SearchTermGroup::append(const SearchTermGroup& other, std::size_t first, std::size_t count) {
    const auto at = leads_.size();
    for (std::size_t t = first; t < first + count; ++t) {
        auto term = other.term(t);
        if (term.lead.wide()) {
            const auto* wide = other.wideTerm(term.extent);
            term.extent.start = static_cast<std::uint32_t>(wideBlock_.size());
            wideBlock_.insert(wideBlock_.end(), wide, wide + 2 + wide[0] + wide[1]);
        } else {
            const auto* characters = other.shortCharacters(term.extent);
            term.extent.start = static_cast<std::uint32_t>(block_.size());
            block_.insert(block_.end(), characters, characters + term.lead.length + term.lead.initialsLength);
        }
        push(term);
    }
    return at;
}

// Most names are made of code points that fold, lower-case and compose on
// their own: a text of such code points normalises to the concatenation of
// what each gives alone, trimmed. That holds for a code point that starts a
// character, composes with nothing before it and is not white space, whose
// result also starts with such a code point (so no composition or reordering
// reaches across), under a locale whose lower-casing ignores neighbours.
class SearchTermPreparer::CodePointFolds {
public:
    // The cache is tied to this locale, because folding and lower-casing depend on it.
    explicit CodePointFolds(std::string_view locale) : locale_(locale) {}

    // False when some code point of `text` is not one of those.
    bool normalize(std::string_view text, std::string& out) {
        // `out` is cleared first, so on a false result it holds only a partial result.
        out.clear();
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        const auto length = static_cast<std::int32_t>(text.size());
        for (std::int32_t offset = 0; offset < length;) {
            UChar32 c = 0;
            U8_NEXT(bytes, offset, length, c);
            if (c < 0) return false;
            // ASCII needs only A–Z lowered.
            if (c < 0x80) {
                out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
                continue;
            }
            const auto fold = lookUp(c);
            if (fold == contextual) return false;
            // `fold` packs the offset of the cached result in results_ and its byte length.
            out.append(results_, fold >> 8, fold & 0xFF);
        }
        // Only ASCII white space can reach `out`: computed() refuses any result containing white
        // space.
        const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        std::size_t begin = 0, end = out.size();
        while (begin < end && isSpace(out[begin])) ++begin;
        while (end > begin && isSpace(out[end - 1])) --end;
        // Erasing the end first keeps `begin` a valid index for the second erase.
        out.erase(end);
        out.erase(0, begin);
        return true;
    }

private:
    static constexpr std::uint32_t unknown = 0, contextual = 0xFFFFFFFF;

    // Canonical combining class 0, a decomposition that does not start with a mark, and an NFC
    // quick check of yes mean the code point neither attaches to nor composes with what precedes
    // it.
    static bool standsAlone(UChar32 c) {
        return u_getCombiningClass(c) == 0 && u_getIntPropertyValue(c, UCHAR_LEAD_CANONICAL_COMBINING_CLASS) == 0 &&
               u_getIntPropertyValue(c, UCHAR_NFC_QUICK_CHECK) == UNORM_YES && !u_isUWhiteSpace(c);
    }

    // Where the code point's result is in results_ (offset << 8 | length), or `contextual`.
    std::uint32_t lookUp(UChar32 c) {
        // Supplementary code points always take the full path. The basic plane is 256 blocks of
        // 256 slots, each block allocated the first time one of its code points is looked up.
        if (c >= 0x10000) return contextual;
        auto& block = blocks_[static_cast<std::size_t>(c) >> 8];
        if (!block) block = std::make_unique<std::array<std::uint32_t, 256>>();
        auto& fold = (*block)[static_cast<std::size_t>(c) & 0xFF];
        // `unknown` (0) marks a slot not yet computed.
        if (fold == unknown) fold = computed(c);
        return fold;
    }

    std::uint32_t computed(UChar32 c) {
        if (!standsAlone(c) || c == 0x3A3) return contextual;  // capital sigma: final or not
        char encoded[U8_MAX_LENGTH];
        std::int32_t size = 0;
        U8_APPEND_UNSAFE(encoded, size, c);
        const auto result = normalizedSearchText(std::string_view(encoded, static_cast<std::size_t>(size)), locale_);
        // The length has to fit the low 8 bits of the packed value.
        if (result.size() >= 256) return contextual;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(result.data());
        const auto length = static_cast<std::int32_t>(result.size());
        for (std::int32_t offset = 0; offset < length;) {
            UChar32 r = 0;
            U8_NEXT(bytes, offset, length, r);
            // offset == U8_LENGTH(r) holds only for the first code point decoded, so only the
            // result's first code point must stand alone; every one must be well formed and not
            // white space.
            if (r < 0 || u_isUWhiteSpace(r) || (offset == U8_LENGTH(r) && !standsAlone(r))) return contextual;
        }
        const auto at = static_cast<std::uint32_t>(results_.size());
        results_ += result;
        // Offset 300 with length 2 packs as 300 << 8 | 2 = 76802.
        return at << 8 | static_cast<std::uint32_t>(result.size());
    }

    std::string locale_;
    std::array<std::unique_ptr<std::array<std::uint32_t, 256>>, 256> blocks_;  // the basic plane
    std::string results_;
};

// An empty locale means the current one.
SearchTermPreparer::SearchTermPreparer(std::string_view locale)
    : locale_(locale.empty() ? TextServices::currentLocale() : std::string(locale)),
      turkic_(isTurkicLocale(locale_)) {
    const auto language = locale_.substr(0, locale_.find_first_of("-_"));
    // Turkic and Lithuanian lower-casing depends on neighbouring code points (the dotted and
    // dotless i), so those locales get no per-code-point cache and always take the full path.
    if (!turkic_ && language != "lt") folds_ = std::make_unique<CodePointFolds>(locale_);
}

SearchTermPreparer::~SearchTermPreparer() = default;

// ASCII terms go straight to normalizedTerm(), whose ASCII path is cheaper and handles the Turkic
// "I".
std::string SearchTermPreparer::normalized(std::string_view term) {
    if (folds_ && !isSimpleAscii(term)) {
        std::string out;
        if (folds_->normalize(term, out)) return out;
    }
    return normalizedTerm(term, locale_, turkic_);
}

// Memoised by raw text. distinct() keeps pointers to these entries, and beginGroup() is the only
// place the memo is cleared.
SearchTermPreparer::Prepared& SearchTermPreparer::prepared(std::string_view raw) {
    if (auto found = memo_.find(raw); found != memo_.end()) return found->second;
    Prepared made;
    made.normalized = normalized(raw);
    return memo_.emplace(std::string(raw), std::move(made)).first->second;
}

void SearchTermPreparer::beginGroup(const SearchTermGroup& group) {
    // Clearing bounds the memo's size. It happens at the start of a call, before that call gathers
    // pointers to entries.
    if (memo_.size() >= maxMemo) memo_.clear();
    // A new group bumps placement_, making every earlier placement stale. Calls on the same group
    // keep them, so a term already placed there shares its storage.
    if (&group != group_) {
        group_ = &group;
        ++placement_;
    }
}

// Fills `prepared` with one entry for each different normalised text, in first-seen order,
// skipping terms that normalise to nothing.
void SearchTermPreparer::distinct(const std::vector<std::string_view>& terms, std::vector<Prepared*>& prepared) {
    // Equal texts normalise equally: each is done once. Normalised texts are
    // composed (NFC), so canonically equivalent ones are equal bytewise.
    auto& seenRaw = seenRaw_;
    seenRaw.clear();
    prepared.clear();
    for (auto raw : terms) {
        if (std::find(seenRaw.begin(), seenRaw.end(), raw) != seenRaw.end()) continue;
        seenRaw.push_back(raw);
        auto& term = this->prepared(raw);
        if (term.normalized.empty()) continue;
        if (std::any_of(prepared.begin(), prepared.end(),
                        [&](const Prepared* seen) { return seen->normalized == term.normalized; }))
            continue;
        prepared.push_back(&term);
    }
}

// A term already placed in the current group is added again by reference to its storage; otherwise
// its characters are built in the reused characters_ and copied into the group.
void SearchTermPreparer::place(SearchTermGroup& group, Prepared& term) {
    if (term.placement == placement_) {
        group.addSharing(term.placed);
    } else {
        characters_.assign(term.normalized);
        term.placed = group.add(characters_);
        term.placement = placement_;
    }
}

void SearchTermPreparer::appendTerms(SearchTermGroup& group, const std::vector<std::string_view>& terms) {
    beginGroup(group);
    distinct(terms, distinct_);
    for (auto* term : distinct_) place(group, *term);
}

// Each text once, followed by its tokens; the token views point into the texts' strings.
void SearchTermPreparer::termsOf(const std::vector<std::string_view>& texts, std::vector<std::string_view>& terms) {
    terms.clear();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // A text given twice adds nothing the first did not.
        if (std::find(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(i), texts[i]) !=
            texts.begin() + static_cast<std::ptrdiff_t>(i))
            continue;
        terms.push_back(texts[i]);
        appendTokenViews(terms, texts[i]);
    }
}

void SearchTermPreparer::append(SearchTermGroup& group, const std::vector<std::string_view>& texts) {
    termsOf(texts, termsOfTexts_);
    appendTerms(group, termsOfTexts_);
}

// Lays out primary-only terms, then terms both primary and localized, then localized-only terms,
// so each normalised text is stored once. Run 0 (primary) and run 1 (localized) overlap on the
// shared terms, and run 2 is the metadata. With primary {a, b} and localized {b, c}, the layout is
// a b c, run 0 is {0, 2} and run 1 is {1, 2}.
std::array<SearchTermPreparer::Run, 3> SearchTermPreparer::appendGroups(SearchTermGroup& group,
                                                                        const std::vector<std::string_view>& primary,
                                                                        const std::vector<std::string_view>& localized,
                                                                        const std::vector<std::string_view>& metadata) {
    beginGroup(group);
    // Each term is normalised once, so terms of equal normalised text are one entry of the memo.
    auto& primaryTerms = distinct_;
    auto& localizedTerms = secondDistinct_;
    termsOf(primary, termsOfTexts_);
    distinct(termsOfTexts_, primaryTerms);
    termsOf(localized, termsOfTexts_);
    distinct(termsOfTexts_, localizedTerms);
    const auto in = [](const std::vector<Prepared*>& terms, const Prepared* term) {
        return std::any_of(terms.begin(), terms.end(),
                           [&](const Prepared* other) { return other->normalized == term->normalized; });
    };
    std::array<Run, 3> runs;
    runs[0].first = static_cast<std::uint32_t>(group.size());
    for (auto* term : primaryTerms)
        if (!in(localizedTerms, term)) place(group, *term);
    runs[1].first = static_cast<std::uint32_t>(group.size());
    for (auto* term : primaryTerms)
        if (in(localizedTerms, term)) place(group, *term);
    for (auto* term : localizedTerms)
        if (!in(primaryTerms, term)) place(group, *term);
    // Both lists are unique by normalised text, so the shared terms plus the localized-only ones
    // number exactly localizedTerms.size(). The counts must be taken before append(), which reuses
    // distinct_ (aliased by primaryTerms) and overwrites it.
    runs[0].count = static_cast<std::uint32_t>(primaryTerms.size());
    runs[1].count = static_cast<std::uint32_t>(localizedTerms.size());
    runs[2].first = static_cast<std::uint32_t>(group.size());
    append(group, metadata);
    runs[2].count = static_cast<std::uint32_t>(group.size()) - runs[2].first;
    return runs;
}

// A new preparer each call, so nothing memoised carries over between calls.
SearchTermGroup prepareSearchTerms(const std::vector<std::string>& terms, std::string_view locale) {
    SearchTermGroup group;
    SearchTermPreparer(locale).appendTerms(group, std::vector<std::string_view>(terms.begin(), terms.end()));
    return group;
}

void appendSearchTerms(SearchTermGroup& group, const std::vector<std::string_view>& texts, std::string_view locale) {
    SearchTermPreparer(locale).append(group, texts);
}

// A token with more characters absent from the group mask than its fuzzy allowance cannot match
// any term of the group, not even by edits, so the group can be skipped. Each absent bit stands
// for at least one missing character.
bool mayMatchWithEdits(const LaunchItemSearchQuery& query, std::uint64_t groupMask) {
    for (std::size_t k = 0; k < query.tokenMasks.size(); ++k)
        if (!atMostBits(query.tokenMasks[k] & ~groupMask, query.fuzzyAllowances[k])) return false;
    return true;
}

std::optional<LaunchItemSearchMatch> match(const LaunchItemSearchQuery& query, const SearchTermGroup& group,
                                           std::size_t first, std::size_t count, std::int64_t scoreOffset,
                                           bool allowsFuzzy, bool allowsSubstring) {
    // An empty range matches nothing, even for a query without tokens.
    if (count == 0) return std::nullopt;
    const auto* leads = group.leads() + first;
    const auto* extents = group.extents() + first;
    std::int64_t total = scoreOffset;
    for (std::size_t k = 0; k < query.preparedTokens.size(); ++k) {
        const auto& token = query.preparedTokens[k].characters;
        const auto tokenMask = k < query.tokenMasks.size() ? query.tokenMasks[k] : ~std::uint64_t{0};
        const auto tokenFirst = SearchTermGroup::shortCharacter(token.empty() ? SearchTermGroup::noCharacter : token.front());
        // Only a lower score than the best so far can change the result.
        constexpr std::int64_t none = std::numeric_limits<std::int64_t>::max();
        std::int64_t best = none;
        // Scanning stops once some term scores 0, since nothing can beat it.
        for (std::size_t t = 0; t < count && best > 0; ++t) {
            const auto score =
                searchScoreBelow(group, leads[t], extents[t], token, tokenFirst, tokenMask, allowsFuzzy, allowsSubstring, best);
            if (score && *score < best) best = *score;
        }
        // A token that no term of the range matches rejects the whole range.
        if (best == none) return std::nullopt;
        total += best;
    }
    // With no tokens the total is just scoreOffset.
    return LaunchItemSearchMatch{total};
}

std::optional<LaunchItemSearchMatch> match(const LaunchItemSearchQuery& query, const SearchTermGroup& preparedTerms,
                                           std::int64_t scoreOffset, bool allowsFuzzy, bool allowsSubstring) {
    return match(query, preparedTerms, 0, preparedTerms.size(), scoreOffset, allowsFuzzy, allowsSubstring);
}

std::optional<LaunchItemSearchMatch> match(const LaunchItemSearchQuery& query, const std::vector<std::string>& terms,
                                           std::int64_t scoreOffset, bool allowsFuzzy, bool allowsSubstring) {
    return match(query, prepareSearchTerms(terms), scoreOffset, allowsFuzzy, allowsSubstring);
}

}  // namespace tilio
