#include "Platform/Text/JsonNesting.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tilio {

namespace {

// The scan's state, fed only the bytes that can change it: quotes,
// backslashes and brackets. Inside a string a backslash escapes the byte
// after it, so a quote ends the string only after an even run of backslashes.
class Scan {
public:
    explicit Scan(std::size_t limit) : limit_(limit) {}

    // False once an array or object lies deeper than the limit.
    bool feed(char c, std::size_t at) {
        if (inString_) {
            if (at == escaped_) return true;
            if (c == '\\')
                escaped_ = at + 1;
            else if (c == '"')
                inString_ = false;
            return true;
        }
        switch (c) {
            case '"': inString_ = true; break;
            case '[':
            case '{':
                if (++depth_ > limit_) return false;
                break;
            case ']':
            case '}':
                // Unbalanced closers are the parser's to refuse.
                if (depth_ > 0) --depth_;
                break;
            default: break;  // a backslash outside strings: the parser's to refuse
        }
        return true;
    }

private:
    std::size_t limit_;
    std::size_t depth_ = 0;
    bool inString_ = false;
    std::size_t escaped_ = SIZE_MAX;  // the byte a backslash in a string escapes
};

}  // namespace

bool JsonNesting::isWithin(std::string_view text, std::size_t limit) {
    Scan scan(limit);
    const char* const bytes = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time, stopping only at the bytes that matter. Or-ing
    // in 0x20 folds '[' '\' ']' onto '{' '|' '}'; a '|' is fed and ignored.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i lowerCase = _mm_set1_epi8(0x20);
    const __m128i open = _mm_set1_epi8('{');
    const __m128i bar = _mm_set1_epi8('|');
    const __m128i close = _mm_set1_epi8('}');
    for (; i + 16 <= size; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i folded = _mm_or_si128(block, lowerCase);
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(folded, open)),
                         _mm_or_si128(_mm_cmpeq_epi8(folded, bar), _mm_cmpeq_epi8(folded, close)));
        for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0; mask &= mask - 1) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (!scan.feed(bytes[at], at)) return false;
        }
    }
#endif
    for (; i < size; ++i)
        if (!scan.feed(bytes[i], i)) return false;
    // An unterminated string is the parser's to refuse.
    return true;
}

}  // namespace tilio
