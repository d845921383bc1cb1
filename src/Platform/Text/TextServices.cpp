/*
 * Implements TextServices' Unicode operations on UTF-8 strings using ICU: finding the locale from
 * the environment, folding for case, width and diacritics, locale-aware lowercasing, whitespace
 * trimming, grapheme segmentation, NFC/NFD normalization, and collation-based comparison and sort
 * keys. Most operations first check whether the text is pure ASCII and, if so, skip ICU. Locales,
 * collators and the character break iterator live in a per-thread cache and are rebuilt only when
 * the requested tag changes, so those objects are never shared between threads. When ICU reports a
 * failure, the functions fall back, for example to the unchanged input, the root locale or byte
 * comparison, rather than return errors.
 */
#include "Platform/Text/TextServices.hpp"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace tilio {

namespace {

// Used when the environment gives no locale or one that cannot be turned into a usable language
// tag.
constexpr std::string_view fallbackLocale = "en-US";

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Changes only A to Z. Other bytes, including UTF-8 sequences, are left as they are.
void asciiLower(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// An empty locale means the environment's locale. storage owns that string so the returned view
// stays valid for the caller's scope.
std::string_view effectiveLocale(std::string_view locale, std::string& storage) {
    if (!locale.empty()) return locale;
    storage = TextServices::currentLocale();
    return storage;
}

// Turkish and Azerbaijani map I to dotless ı and İ to i.
bool isTurkic(std::string_view locale) {
    // Takes the language subtag before the first '-' or '_'. For example, "tr_TR" gives "tr" and
    // "az-Latn-AZ" gives "az".
    std::string_view language = locale.substr(0, locale.find_first_of("-_"));
    return language == "tr" || language == "az";
}

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

const icu::Normalizer2& nfcNormalizer() {
    UErrorCode status = U_ZERO_ERROR;
    static const icu::Normalizer2* instance = icu::Normalizer2::getNFCInstance(status);
    return *instance;
}

const icu::Normalizer2& nfdNormalizer() {
    UErrorCode status = U_ZERO_ERROR;
    static const icu::Normalizer2* instance = icu::Normalizer2::getNFDInstance(status);
    return *instance;
}

const icu::Normalizer2& nfkdNormalizer() {
    UErrorCode status = U_ZERO_ERROR;
    static const icu::Normalizer2* instance = icu::Normalizer2::getNFKDInstance(status);
    return *instance;
}

// If normalization fails, the text is returned unchanged instead of an error.
icu::UnicodeString normalized(const icu::Normalizer2& normalizer, const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = normalizer.normalize(text, status);
    return U_SUCCESS(status) ? out : text;
}

std::string normalizedUtf8(const icu::Normalizer2& normalizer, std::string_view text) {
    // Pure ASCII is already in every normal form, so it is returned without calling ICU.
    if (isAscii(text)) return std::string(text);
    std::string out;
    // The input length is given as a capacity hint, since normalization changes UTF-8 length only
    // a little.
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    normalizer.normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr,
                             status);
    return U_SUCCESS(status) ? out : std::string(text);
}

// Full-width forms become their ordinary characters and half-width kana and
// Hangul their usual forms: the characters whose compatibility mapping is
// tagged <wide> or <narrow>.
icu::UnicodeString widthFolded(const icu::UnicodeString& text) {
    // Such characters exist only at U+3000 and in U+FF01...U+FFEE.
    const char16_t* units = text.getBuffer();
    // A cheap scan that returns the text untouched when it contains no candidate code unit.
    if (std::none_of(units, units + text.length(),
                     [](char16_t u) { return u == 0x3000 || (u >= 0xFF01 && u <= 0xFFEE); }))
        return text;
    icu::UnicodeString out;
    icu::UnicodeString mapping;
    // Steps through code points, one or two units each. For example, U+FF21 (full-width A) has a
    // wide mapping to U+0041 and is replaced by "A".
    for (int32_t i = 0; i < text.length();) {
        UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        auto type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
        if ((type == U_DT_WIDE || type == U_DT_NARROW) && nfkdNormalizer().getRawDecomposition(c, mapping))
            out.append(mapping);
        else
            out.append(c);
    }
    return out;
}

// Expects decomposed input. For example, NFD "é" is e plus U+0301, and dropping the mark leaves
// "e". The output is never longer than the input, so a buffer of the input length is enough.
icu::UnicodeString withoutNonspacingMarks(const icu::UnicodeString& text) {
    const int32_t length = text.length();
    const char16_t* in = text.getBuffer();
    icu::UnicodeString out;
    char16_t* buffer = out.getBuffer(length);
    if (!buffer) return text;
    int32_t kept = 0;
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U16_NEXT(in, i, length, c);
        // No nonspacing mark lies below U+0300, so that test skips the property lookup for most
        // Latin text. Every unit of a kept code point is copied.
        if (c < 0x300 || u_charType(c) != U_NON_SPACING_MARK)
            for (int32_t k = start; k < i; ++k) buffer[kept++] = in[k];
    }
    out.releaseBuffer(kept);
    return out;
}

// ICU objects that are costly to make and not safe to share: one set per thread.
struct ThreadCache {
    // localeTag and collatorTag record which tag the cached locale and collator were built for.
    // characters is the root-locale grapheme iterator.
    std::string localeTag;
    icu::Locale locale;
    std::string collatorTag;
    std::unique_ptr<icu::Collator> collator;
    std::unique_ptr<icu::BreakIterator> characters;
    std::string environment;  // the raw locale text currentLocale() last saw
    // The tag that was converted from environment, so a repeated raw value skips the conversion.
    std::string environmentTag;
};

ThreadCache& threadCache() {
    thread_local ThreadCache cache;
    return cache;
}

const icu::Locale& icuLocale(std::string_view tag) {
    ThreadCache& cache = threadCache();
    // The empty check also forces a rebuild on the first call, when the default-constructed locale
    // belongs to no tag.
    if (cache.localeTag != tag || cache.localeTag.empty()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale locale = icu::Locale::forLanguageTag(icu::StringPiece(tag.data(), static_cast<int32_t>(tag.size())),
                                                         status);
        // A tag ICU rejects falls back to the root locale, so callers always get a usable locale.
        cache.locale = U_SUCCESS(status) && !locale.isBogus() ? locale : icu::Locale::getRoot();
        cache.localeTag = std::string(tag);
    }
    return cache.locale;
}

icu::Collator& collator(std::string_view tag) {
    ThreadCache& cache = threadCache();
    // Rebuilt only when the tag differs from the one the cached collator was made for. If the
    // locale's collator cannot be made, the root collator is used.
    if (!cache.collator || cache.collatorTag != tag) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icuLocale(tag), status));
        if (U_FAILURE(status) || !made) {
            status = U_ZERO_ERROR;
            made.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        }
        made->setStrength(icu::Collator::TERTIARY);
        // Numeric collation orders digit runs by value, so "file2" sorts before "file10".
        // Normalization mode lets composed and decomposed text compare as equal.
        made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        made->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
        cache.collator = std::move(made);
        cache.collatorTag = std::string(tag);
    }
    return *cache.collator;
}

icu::Collator& collator() { return collator(TextServices::currentLocale()); }

// Grapheme boundaries do not depend on locale, so one root-locale iterator is made per thread and
// reused.
icu::BreakIterator& characterBreaks() {
    ThreadCache& cache = threadCache();
    if (!cache.characters) {
        UErrorCode status = U_ZERO_ERROR;
        cache.characters.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    }
    return *cache.characters;
}

std::string languageTagFromPosix(std::string raw) {
    // Removes the codeset and modifier. For example, "de_DE.UTF-8@euro" becomes "de_DE" and then
    // the tag "de-DE".
    if (auto at = raw.find_first_of(".@"); at != std::string::npos) raw.resize(at);
    if (raw.empty() || raw == "C" || raw == "POSIX") return std::string(fallbackLocale);
    icu::Locale locale(raw.c_str());
    if (locale.isBogus() || std::string_view(locale.getLanguage()).empty()) return std::string(fallbackLocale);
    UErrorCode status = U_ZERO_ERROR;
    std::string tag = locale.toLanguageTag<std::string>(status);
    // A locale with no language, or one ICU can only express as "und", falls back to en-US.
    if (U_FAILURE(status) || tag.empty() || tag == "und") return std::string(fallbackLocale);
    return tag;
}

}  // namespace

std::string TextServices::currentLocale() {
    std::string raw;
    // The first non-empty variable wins, in this order. If none is set, raw stays empty and
    // becomes the fallback tag.
    for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            raw = value;
            break;
        }
    }
    ThreadCache& cache = threadCache();
    // The tag is recomputed only when the raw environment text differs from the one last seen on
    // this thread.
    if (cache.environmentTag.empty() || cache.environment != raw) {
        cache.environmentTag = languageTagFromPosix(raw);
        cache.environment = std::move(raw);
    }
    return cache.environmentTag;
}

std::string TextServices::fold(std::string_view text, FoldOptions options, std::string_view locale) {
    std::string localeStorage;
    // The locale only matters for case folding, so a Turkic locale without caseInsensitive takes
    // the ordinary path.
    bool turkic = options.caseInsensitive && isTurkic(effectiveLocale(locale, localeStorage));
    // The ASCII shortcut is taken unless Turkic folding must turn 'I' into dotless ı, which is not
    // ASCII.
    if (isAscii(text) && !(turkic && text.find('I') != std::string_view::npos)) {
        std::string out(text);
        if (options.caseInsensitive) asciiLower(out);
        return out;
    }
    icu::UnicodeString s = fromUtf8(text);
    if (options.widthInsensitive) s = widthFolded(s);
    if (options.caseInsensitive) {
        // Composed first, so that a decomposed İ folds as one letter.
        s = normalized(nfcNormalizer(), s);
        s.foldCase(turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
    }
    // Marks are removed after decomposition and the result is recomposed. For example, "Café"
    // folded for case and diacritics becomes "cafe".
    if (options.diacriticInsensitive) s = withoutNonspacingMarks(normalized(nfdNormalizer(), s));
    return toUtf8(normalized(nfcNormalizer(), s));
}

std::string TextServices::lowercased(std::string_view text, std::string_view locale) {
    std::string localeStorage;
    std::string_view tag = effectiveLocale(locale, localeStorage);
    // In Turkish and Azerbaijani, 'I' lowercases to dotless ı, so ASCII text in those locales
    // still goes through ICU.
    if (isAscii(text) && !isTurkic(tag)) {
        std::string out(text);
        asciiLower(out);
        return out;
    }
    icu::UnicodeString s = fromUtf8(text);
    s.toLower(icuLocale(tag));
    return toUtf8(s);
}

// Strips Unicode White_Space from both ends. For example, U+00A0 + "hi" + U+3000 gives "hi". An
// invalid UTF-8 sequence counts as non-space and stops the scan, so it is kept.
std::string TextServices::trimmed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        // The backward step is bounded by start, so it never reads into the part already trimmed
        // from the front.
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

std::vector<std::string> TextServices::graphemeClusters(std::string_view text) {
    std::vector<std::string> clusters;
    std::uint32_t start = 0;
    // Slices the text between consecutive end offsets, so the clusters joined together give back
    // the input.
    for (auto end : graphemeEnds(text)) {
        clusters.emplace_back(text.substr(start, end - start));
        start = end;
    }
    return clusters;
}

// Returns the byte offset where each cluster ends, so the last offset equals the text size. Empty
// text gives no offsets.
std::vector<std::uint32_t> TextServices::graphemeEnds(std::string_view text) {
    std::vector<std::uint32_t> ends;
    if (text.empty()) return ends;
    UErrorCode status = U_ZERO_ERROR;
    // A UTF-8 UText makes the iterator report byte offsets into text directly, with no UTF-16
    // copy.
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    icu::BreakIterator& breaks = characterBreaks();
    breaks.setText(ut, status);
    if (U_FAILURE(status)) {
        utext_close(ut);
        // If ICU cannot take the text, the whole text is treated as a single cluster.
        ends.push_back(static_cast<std::uint32_t>(text.size()));
        return ends;
    }
    breaks.first();
    for (int32_t end = breaks.next(); end != icu::BreakIterator::DONE; end = breaks.next())
        ends.push_back(static_cast<std::uint32_t>(end));
    utext_close(ut);
    return ends;
}

std::size_t TextServices::graphemeCount(std::string_view text) {
    // In ASCII every character is its own cluster except CR LF, which forms one. For example,
    // "a\r\nb" gives 4 - 1 = 3.
    if (isAscii(text)) {
        std::size_t pairs = 0;
        for (std::size_t i = 1; i < text.size(); ++i)
            if (text[i - 1] == '\r' && text[i] == '\n') ++pairs;
        return text.size() - pairs;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    icu::BreakIterator& breaks = characterBreaks();
    breaks.setText(ut, status);
    std::size_t count = 0;
    // If the iterator cannot take the text, the count stays 0.
    if (U_SUCCESS(status)) {
        breaks.first();
        while (breaks.next() != icu::BreakIterator::DONE) ++count;
    }
    utext_close(ut);
    return count;
}

std::string TextServices::nfc(std::string_view text) { return normalizedUtf8(nfcNormalizer(), text); }

std::string TextServices::nfd(std::string_view text) { return normalizedUtf8(nfdNormalizer(), text); }

bool TextServices::canonicallyEqual(std::string_view a, std::string_view b) {
    // Identical bytes are equal. Two different ASCII strings never are, because ASCII is its own
    // normal form. Otherwise the NFD forms are compared, so U+00E9 equals "e" followed by U+0301.
    if (a == b) return true;
    if (isAscii(a) && isAscii(b)) return false;
    return nfd(a) == nfd(b);
}

// Uses the current environment locale's collator and returns -1, 0 or 1. If ICU fails, plain byte
// comparison is used.
int TextServices::localizedStandardCompare(std::string_view a, std::string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result =
        collator().compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                               icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status)) return a < b ? -1 : a == b ? 0 : 1;
    return result == UCOL_LESS ? -1 : result == UCOL_EQUAL ? 0 : 1;
}

std::string TextServices::localizedStandardSortKey(std::string_view text) {
    return localizedStandardSortKey(text, currentLocale());
}

// Byte-wise comparison of two keys from the same locale gives the same order as the collator.
std::string TextServices::localizedStandardSortKey(std::string_view text, std::string_view locale) {
    icu::Collator& c = collator(locale);
    // Scratch space kept between calls: names are many and short.
    thread_local std::vector<char16_t> units;
    thread_local std::vector<uint8_t> key;
    // One extra unit leaves room for a terminating zero.
    units.resize(text.size() + 1);  // a UTF-8 byte never makes more than one UTF-16 unit
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    // Invalid UTF-8 becomes U+FFFD. If conversion still fails, the key is built from empty text.
    u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &length, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) length = 0;
    // Starts at four bytes per input byte with a floor of 64. A 10-byte name gets 64 bytes.
    if (key.size() < std::max<std::size_t>(64, text.size() * 4)) key.resize(std::max<std::size_t>(64, text.size() * 4));
    for (int attempt = 0; attempt < 2; ++attempt) {
        // getSortKey returns the size it needs, including the trailing zero. If the buffer was too
        // small, it is grown to that size and the call runs once more.
        int32_t needed = c.getSortKey(units.data(), length, key.data(), static_cast<int32_t>(key.size()));
        if (needed <= 0) return {};
        if (static_cast<std::size_t>(needed) <= key.size())  // without the terminating zero
            return std::string(reinterpret_cast<const char*>(key.data()), static_cast<std::size_t>(needed) - 1);
        key.resize(static_cast<std::size_t>(needed));
    }
    return {};
}

}  // namespace tilio
