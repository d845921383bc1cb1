/*
 * Writes and reads desktop entry values in two layers, the file's string escapes over Exec's own
 * quoting. execArgument quotes a program path for Exec and then passes the result through
 * escapedValue. execProgram undoes the same steps in reverse order: first the string escapes, then
 * the quotes, then the doubled percent signs. A path written by execArgument therefore reads back
 * unchanged.
 */
#include "Platform/Files/DesktopEntry.hpp"

#include "Platform/Text/Utf8.hpp"

namespace tilio {

// Only line break, tab, carriage return and backslash change: a backslash becomes two backslashes
// and a line break becomes backslash-n; every other byte passes as it is.
std::string DesktopEntry::escapedValue(std::string_view value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (char c : value) {
        switch (c) {
            case '\n': escaped += "\\n"; break;
            case '\t': escaped += "\\t"; break;
            case '\r': escaped += "\\r"; break;
            case '\\': escaped += "\\\\"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

Result<std::string> DesktopEntry::execArgument(const std::filesystem::path& program) {
    const std::string path = program.string();
    // Line break, tab and carriage return are allowed because escapedValue turns them into
    // two-character escapes; other control bytes and DEL have no escape.
    for (unsigned char c : path)
        if ((c < 0x20 && c != '\n' && c != '\t' && c != '\r') || c == 0x7F)
            return Result<std::string>::failure("The program's path " + path +
                                                " holds a control character that a desktop entry cannot hold.");
    if (!isValidUtf8(path))
        return Result<std::string>::failure("The program's path " + path +
                                            " is not UTF-8 text, which a desktop entry must be.");
    // Exec's own quoting first (quote, backtick, dollar and backslash escaped inside
    // quotes, a percent sign doubled), then the escapes of a string value.
    std::string quoted = "\"";
    // For example /opt/a$b%c becomes "/opt/a\$b%%c" here, and escapedValue then doubles that
    // backslash.
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return escapedValue(quoted + "\"");
}

std::optional<std::string_view> DesktopEntry::value(std::string_view text, std::string_view key) {
    bool inGroup = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a line break; then the rest of the text is consumed.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.starts_with('[')) {
            // Each group header switches the search on or off, so keys of other groups are
            // skipped.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup || !line.starts_with(key)) continue;
        line.remove_prefix(key.size());
        while (line.starts_with(' ')) line.remove_prefix(1);
        // A longer key that merely starts with `key`, such as a localized Exec[de], fails here and
        // is skipped.
        if (!line.starts_with('=')) continue;
        line.remove_prefix(1);
        while (line.starts_with(' ')) line.remove_prefix(1);
        // The view points into `text` and stays valid only as long as `text` does.
        return line;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> DesktopEntry::execProgram(std::string_view text) {
    auto written = value(text, "Exec");
    if (!written) return std::nullopt;
    // The string escapes of the file first, then the quoting of Exec.
    std::string exec;
    for (std::size_t i = 0; i < written->size(); ++i) {
        const char c = (*written)[i];
        // A lone backslash at the very end is kept literally.
        if (c != '\\' || i + 1 == written->size()) {
            exec += c;
            continue;
        }
        switch (const char next = (*written)[++i]) {
            case 's': exec += ' '; break;
            case 'n': exec += '\n'; break;
            case 't': exec += '\t'; break;
            case 'r': exec += '\r'; break;
            case '\\': exec += '\\'; break;
            // Unknown escapes keep their backslash, so Exec's own quoting, such as
            // backslash-quote, survives to the next step.
            default: exec += '\\'; exec += next;
        }
    }
    std::string program;
    std::size_t i = 0;
    // A quoted program ends at the closing quote, and one with no closing quote yields none; an
    // unquoted one ends at the first space or tab.
    if (exec.starts_with('"')) {
        for (i = 1; i < exec.size() && exec[i] != '"'; ++i) {
            // Inside quotes a backslash takes the next character literally.
            if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
            program += exec[i];
        }
        if (i == exec.size()) return std::nullopt;
    } else {
        while (i < exec.size() && exec[i] != ' ' && exec[i] != '\t') program += exec[i++];
    }
    std::string literal;
    // Undoes the doubled percent sign: /opt/a$b%%c becomes /opt/a$b%c, which completes the round
    // trip of the example above.
    for (std::size_t k = 0; k < program.size(); ++k) {
        if (program[k] == '%' && k + 1 < program.size() && program[k + 1] == '%') ++k;
        literal += program[k];
    }
    if (literal.empty()) return std::nullopt;
    return std::filesystem::path(literal);
}

}  // namespace tilio
