#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tilio {

// URL text as the layout stores it: file URLs made from paths and back, and
// the syntax check a stored URL must pass to be read.
class Url {
public:
    // "file:///Applications/My%20App.app/": absolute path, percent-encoded UTF-8,
    // a trailing "/" for a folder (bundles are folders). Relative paths are made
    // absolute against the working folder.
    static std::string fileUrl(const std::filesystem::path& path, bool isDirectory);

    // The path of a "file:" URL with an empty or "localhost" host, percent
    // escapes decoded; none for any other URL or a path holding a NUL byte.
    // The trailing "/" of a folder URL is dropped.
    static std::optional<std::filesystem::path> filePath(std::string_view urlText);

    // True when the text is a URL reference by the generic syntax: only URL
    // characters, well-formed percent escapes, a valid scheme when one is
    // given, a well-formed authority. The empty text is not a URL.
    static bool isValid(std::string_view text);

    static std::string percentDecode(std::string_view text);
};

}  // namespace tilio
