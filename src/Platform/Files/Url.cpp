/*
 * Checks URL text against the generic URL syntax and converts between file paths and "file:" URLs.
 * A 256-entry table built at compile time gives each byte a set of class bits, and the validators
 * and the encoder all look characters up in it. isValid peels the text from the outside in
 * (fragment, query, scheme, authority, path) and checks each piece with onlyAllowed, passing
 * bracketed hosts to validIpLiteral. filePath calls isValid before anything else, so text that
 * fails the syntax check never yields a path, and only then decodes the path with percentDecode.
 */
#include "Platform/Files/Url.hpp"

#include <array>
#include <cstdint>

namespace tilio {

namespace {

// Bit flags, so one table entry can hold several classes; digits are both unreserved and hex
// digits.
enum CharClass : std::uint8_t {
    unreserved = 1,  // ALPHA DIGIT - . _ ~
    subDelim = 2,    // ! $ & ' ( ) * + , ; =
    genDelim = 4,    // : / ? # [ ] @
    hexDigit = 8,
};

// Bytes that no loop marks keep class 0 and pass no mask, among them '%', space, '"' and every
// byte above 127.
constexpr std::array<std::uint8_t, 256> makeClasses() {
    std::array<std::uint8_t, 256> table{};
    for (int c = 'a'; c <= 'z'; ++c) table[c] |= unreserved;
    for (int c = 'A'; c <= 'Z'; ++c) table[c] |= unreserved;
    for (int c = '0'; c <= '9'; ++c) table[c] |= unreserved | hexDigit;
    for (int c = 'a'; c <= 'f'; ++c) table[c] |= hexDigit;
    for (int c = 'A'; c <= 'F'; ++c) table[c] |= hexDigit;
    for (char c : std::string_view("-._~")) table[static_cast<unsigned char>(c)] |= unreserved;
    for (char c : std::string_view("!$&'()*+,;=")) table[static_cast<unsigned char>(c)] |= subDelim;
    for (char c : std::string_view(":/?#[]@")) table[static_cast<unsigned char>(c)] |= genDelim;
    return table;
}
constexpr auto classes = makeClasses();

// The cast to unsigned char makes bytes above 127 index entries 128–255 instead of a negative
// position.
bool is(char c, std::uint8_t mask) { return classes[static_cast<unsigned char>(c)] & mask; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for anything but a hex digit, which percentDecode uses to leave a malformed escape as
// it stands.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Every character of `part` is allowed by `mask` (plus `extra`), or starts a percent escape.
bool onlyAllowed(std::string_view part, std::uint8_t mask, std::string_view extra = {}) {
    for (std::size_t i = 0; i < part.size(); ++i) {
        char c = part[i];
        if (c == '%') {
            // A '%' needs two hex digits after it: "%41" passes, while "%4" at the end and "%zz"
            // fail. The loop then skips both digits.
            if (i + 2 >= part.size() || !is(part[i + 1], hexDigit) || !is(part[i + 2], hexDigit)) return false;
            i += 2;
        } else if (!is(c, mask) && extra.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// Checks the text between "[" and "]". An IPvFuture literal like "v1.x" needs at least one hex
// digit between 'v' and the dot, because dot must be at least 2, and at least one character after
// the dot.
bool validIpLiteral(std::string_view inside) {
    if (inside.empty()) return false;
    if (inside.front() == 'v' || inside.front() == 'V') {  // IPvFuture
        std::size_t dot = inside.find('.');
        if (dot == std::string_view::npos || dot < 2 || dot + 1 >= inside.size()) return false;
        for (std::size_t i = 1; i < dot; ++i)
            if (!is(inside[i], hexDigit)) return false;
        for (char c : inside.substr(dot + 1))
            if (!is(c, unreserved | subDelim) && c != ':') return false;
        return true;
    }
    // IPv6: hex groups, colons, at most one "::", optionally an IPv4 tail.
    int groups = 0;
    bool doubleColon = false;
    std::size_t i = 0;
    // A leading "::" is consumed here so that the first group is never read as empty.
    if (inside.starts_with("::")) {
        doubleColon = true;
        i = 2;
    }
    while (i < inside.size()) {
        std::size_t end = inside.find(':', i);
        std::string_view group = inside.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
        // A dotted group is accepted only as the last group; one followed by a colon falls through
        // to the hex check below and fails on its '.'.
        if (group.find('.') != std::string_view::npos && end == std::string_view::npos) {
            int parts = 0;
            std::size_t j = 0;
            while (j <= group.size()) {
                std::size_t dot = group.find('.', j);
                std::string_view octet = group.substr(j, dot == std::string_view::npos ? std::string_view::npos : dot - j);
                if (octet.empty() || octet.size() > 3) return false;
                int value = 0;
                for (char c : octet) {
                    if (!isAsciiDigit(c)) return false;
                    value = value * 10 + (c - '0');
                }
                if (value > 255) return false;
                ++parts;
                if (dot == std::string_view::npos) break;
                j = dot + 1;
            }
            if (parts != 4) return false;
            groups += 2;
            i = inside.size();
            break;
        }
        // An empty group can only come from a stray colon, for example ":1" or "1:::2", so it is
        // rejected.
        if (group.empty() || group.size() > 4) return false;
        for (char c : group)
            if (!is(c, hexDigit)) return false;
        ++groups;
        if (end == std::string_view::npos) {
            i = inside.size();
            break;
        }
        // A "::" after a group takes the place of the compressed zeros. A second "::" fails, and a
        // "::" at the very end finishes the literal.
        if (end + 1 < inside.size() && inside[end + 1] == ':') {
            if (doubleColon) return false;
            doubleColon = true;
            i = end + 2;
            if (i == inside.size()) break;
        } else {
            // A single trailing colon, as in "1:", leaves a group missing.
            if (end + 1 == inside.size()) return false;
            i = end + 1;
        }
    }
    // With "::", fewer than 8 explicit groups are allowed: "::1" passes, but "1::2:3:4:5:6:7:8"
    // has 8 groups and fails. Without "::", exactly 8 are needed.
    return doubleColon ? groups < 8 : groups == 8;
}

bool validAuthority(std::string_view authority) {
    // The userinfo runs up to the last '@'. Any earlier '@' stays in the userinfo, and onlyAllowed
    // rejects it there.
    std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        if (!onlyAllowed(authority.substr(0, at), unreserved | subDelim, ":")) return false;
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    // After the closing ']' only ":port" may follow. The host is then cleared, so the reg-name
    // check at the end passes.
    if (!authority.empty() && authority.front() == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        if (!validIpLiteral(authority.substr(1, close - 1))) return false;
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
        }
        host = {};
    } else if (std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    for (char c : port)
        if (!isAsciiDigit(c)) return false;
    return onlyAllowed(host, unreserved | subDelim);
}

}  // namespace

bool Url::isValid(std::string_view text) {
    if (text.empty()) return false;
    std::string_view rest = text;

    // Fragment, then query: both may hold "/" and "?", never "#" or brackets.
    if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        // The fragment is split off first because it starts at the first '#' and may itself
        // contain '?'. A second '#' inside it is a general delimiter and fails.
        if (!onlyAllowed(rest.substr(hash + 1), unreserved | subDelim, ":@/?")) return false;
        rest = rest.substr(0, hash);
    }
    if (std::size_t question = rest.find('?'); question != std::string_view::npos) {
        // The query is searched only in what comes before the '#'.
        if (!onlyAllowed(rest.substr(question + 1), unreserved | subDelim, ":@/?")) return false;
        rest = rest.substr(0, question);
    }

    // A colon before the first "/" ends a scheme, which must be well-formed.
    std::size_t colon = rest.find(':');
    std::size_t slash = rest.find('/');
    // Only a colon that comes before any slash starts a scheme, so "a/b:c" is all path. A scheme
    // must start with a letter, so "1a:x" fails.
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
        std::string_view scheme = rest.substr(0, colon);
        if (scheme.empty() || !isAlpha(scheme.front())) return false;
        for (char c : scheme)
            if (!isAlpha(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
        rest = rest.substr(colon + 1);
    }

    // The authority runs up to the next slash. When there is no slash, everything left is
    // authority and the path is empty.
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        std::size_t end = rest.find('/');
        if (!validAuthority(rest.substr(0, end))) return false;
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    }
    // '#', '?', '[' and ']' are not allowed in the path.
    return onlyAllowed(rest, unreserved | subDelim, ":@/");
}

std::string Url::fileUrl(const std::filesystem::path& path, bool isDirectory) {
    std::error_code ec;
    std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path, ec);
    if (ec) absolute = std::filesystem::path("/") / path;
    const std::string& native = absolute.native();
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    url.reserve(url.size() + native.size() + 8);
    for (char c : native) {
        // Every other byte is escaped with uppercase hex digits, including '%', ';', space and
        // each UTF-8 byte: "My App" becomes "My%20App" and the byte 0xC3 becomes "%C3". Because
        // '%' itself becomes "%25", percentDecode gives back the original bytes.
        if (is(c, unreserved) || c == '/' || c == ':' || c == '@' || (is(c, subDelim) && c != ';')) {
            url += c;
        } else {
            auto byte = static_cast<unsigned char>(c);
            url += '%';
            url += hex[byte >> 4];
            url += hex[byte & 0xF];
        }
    }
    // The root path already ends with '/', so it does not get a second one.
    if (isDirectory && !url.ends_with('/')) url += '/';
    return url;
}

std::string Url::percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape is decoded only when both hex digits are valid: "%41" becomes 'A', while "%4g"
        // and a '%' at the end are copied as they are. "%2F" becomes '/' and "%00" becomes a NUL
        // byte.
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi << 4 | lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::optional<std::filesystem::path> Url::filePath(std::string_view urlText) {
    if (!isValid(urlText)) return std::nullopt;
    std::size_t colon = urlText.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view scheme = urlText.substr(0, colon);
    if (scheme.size() != 4) return std::nullopt;
    // OR-ing with 0x20 compares ASCII letters without regard to case, so "FILE:" matches.
    for (std::size_t i = 0; i < 4; ++i)
        if ((scheme[i] | 0x20) != "file"[i]) return std::nullopt;
    std::string_view rest = urlText.substr(colon + 1);
    // The query and fragment are dropped; they are not part of the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        std::size_t end = rest.find('/');
        std::string_view host = rest.substr(0, end);
        if (!host.empty() && host != "localhost") return std::nullopt;
        rest = end == std::string_view::npos ? std::string_view("/") : rest.substr(end);
    }
    // "file:/tmp" is accepted, but "file:tmp" is not, because the path must be absolute.
    if (!rest.starts_with('/')) return std::nullopt;
    std::string path = percentDecode(rest);
    // A NUL byte can only come from a "%00" escape.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return std::filesystem::path(path);
}

}  // namespace tilio
