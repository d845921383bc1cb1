#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Result.hpp"

namespace tilio {

// The program's own freedesktop desktop entries: a [Desktop Entry] group of
// key=value lines whose Exec starts the program by its quoted path. Values are
// written with the file's string escapes, so no character of a value starts
// another line or key; a path the format cannot hold (a control character
// other than a line break or tab, bytes that are not UTF-8) is refused.
class DesktopEntry {
public:
    // `program` as the first argument of Exec, quoted and escaped as written in
    // the file; refused when the format cannot hold the path.
    static Result<std::string> execArgument(const std::filesystem::path& program);
    // A string value as written in the file.
    static std::string escapedValue(std::string_view value);

    // The value of `key` in the [Desktop Entry] group, as written.
    static std::optional<std::string_view> value(std::string_view text, std::string_view key);
    // The program the Exec key of the [Desktop Entry] group names.
    static std::optional<std::filesystem::path> execProgram(std::string_view text);
};

}  // namespace tilio
