/*
 * Turns a URL string into a local path. It checks the scheme in any letter case, accepts only an
 * empty or "localhost" host, cuts off any query or fragment, then percent-decodes the rest. A '%'
 * without two hex digits after it is copied literally.
 */
#pragma once

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

namespace tilio {

// The percent-decoded path of a "file://" URL with an empty or "localhost"
// host, without a trailing slash; none for any other URL.
inline std::optional<std::string> fileURLPath(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (url.size() < scheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return std::nullopt;
    url.remove_prefix(scheme.size());
    const auto slash = url.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto host = url.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    url.remove_prefix(slash);
    // The cut comes before decoding, so an encoded "%3F" still becomes a literal '?' in the path.
    if (const auto end = url.find_first_of("?#"); end != std::string_view::npos) url = url.substr(0, end);

    std::string path;
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size() && std::isxdigit(static_cast<unsigned char>(url[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(url[i + 2]))) {
            path += static_cast<char>(std::stoi(std::string(url.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            path += url[i];
        }
    }
    // An encoded "%00" would put a NUL into the path, so such URLs give none.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace tilio
