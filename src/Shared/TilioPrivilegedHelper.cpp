/*
 * Orders version texts by walking both at once, comparing digit runs by numeric value and every
 * other character one by one as an unsigned byte.
 */
#include "Shared/TilioPrivilegedHelper.hpp"

#include <cctype>

namespace tilio {

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Compares two runs of digits by value, whatever their length.
std::strong_ordering compareDigitRuns(std::string_view a, std::string_view b) {
    while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
    while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
    // Leading zeros are dropped, keeping at least one digit, so "007" and "7" compare equal. Then
    // the longer run is the larger number, and runs of equal length compare as text, which matches
    // numeric order for digits.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
}
}  // namespace

std::strong_ordering TilioPrivilegedHelper::compareVersions(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t iEnd = i, jEnd = j;
            while (iEnd < a.size() && isDigit(a[iEnd])) ++iEnd;
            while (jEnd < b.size() && isDigit(b[jEnd])) ++jEnd;
            // Example, "1.10" against "1.9": the runs 1 and 1 tie, the dots match, and then 10
            // beats 9 because it has more digits.
            if (auto order = compareDigitRuns(a.substr(i, iEnd - i), b.substr(j, jEnd - j)); order != 0) return order;
            i = iEnd;
            j = jEnd;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) <=> static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // When one text runs out, the text with characters left is newer: "1.1" against "1.1.1" leaves
    // 0 and 2 characters, so "1.1" is older. Texts that differ only in leading zeros of a run
    // compare equal.
    return (a.size() - i) <=> (b.size() - j);
}

}  // namespace tilio
