/*
 * Finds the wallpaper image in Plasma's applets config text, a KDE-style INI file. It reads the
 * text line by line and gathers, per containment id, the plugin, wallpaperplugin and lastScreen
 * keys of the [Containments][id] group and Image of its [Wallpaper][org.kde.image][General]
 * subgroup, unescaping each value. It then chooses, among containments with an image that are not
 * panels and use the image wallpaper plugin or name none, the one with the lowest non-negative
 * lastScreen, breaking ties by lowest id. Text over maxBytes, or no such containment, gives none.
 */
#include "Models/PlasmaWallpaperSetting.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <map>
#include <tuple>
#include <vector>

namespace tilio {

namespace {

constexpr std::string_view imagePlugin = "org.kde.image";

// A trailing carriage return is also stripped, so CRLF files read like LF ones.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The whole text must be a number: "12" gives 12, while "", "12a" or "+1" give none, since
// from_chars accepts no leading '+'.
std::optional<long> number(std::string_view text) {
    long value = 0;
    const auto [last, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || last != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string unescaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char c = value[++i];
        switch (c) {
            case 's': out += ' '; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            // Exactly two hex digits are needed: "\x4f" adds that byte and skips both digits;
            // "\x4" or "\xg1" adds only 'x', and the following characters are copied as plain
            // text.
            case 'x': {
                unsigned byte = 0;
                const char* digits = value.data() + i + 1;
                const std::size_t length = std::min<std::size_t>(2, value.size() - i - 1);
                const auto [last, error] = std::from_chars(digits, digits + length, byte, 16);
                if (error != std::errc() || last != digits + 2) {
                    out += c;
                    break;
                }
                out += char(byte);
                i += 2;
                break;
            }
            // Any other escaped character, such as a backslash or '=', stands for itself.
            default: out += c;
        }
    }
    return out;
}

// "[a][b][c]" as its names; none when the line is not such a header. Options
// such as "[$i]" are left out.
std::optional<std::vector<std::string_view>> groupNames(std::string_view line) {
    std::vector<std::string_view> names;
    while (!line.empty()) {
        // Any text between or after bracketed names that does not open another bracket makes the
        // line no header: "[a]x" gives none.
        if (line.front() != '[') return std::nullopt;
        const std::size_t end = line.find(']');
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view name = line.substr(1, end - 1);
        if (!name.starts_with('$')) names.push_back(name);
        line = trimmed(line.substr(end + 1));
    }
    return names;
}

struct Containment {
    std::string plugin;
    std::string wallpaperPlugin;
    std::optional<long> lastScreen;
    std::string image;
};

}  // namespace

std::optional<std::string> PlasmaWallpaperSetting::image(std::string_view appletsrc) {
    if (appletsrc.size() > maxBytes) return std::nullopt;
    std::map<long, Containment> containments;
    Containment* current = nullptr;
    bool inImageSettings = false;
    while (!appletsrc.empty()) {
        // The last line may lack a newline: find gives npos, capped to the text's size.
        const std::size_t end = std::min(appletsrc.find('\n'), appletsrc.size());
        const std::string_view line = trimmed(appletsrc.substr(0, end));
        appletsrc.remove_prefix(std::min(end + 1, appletsrc.size()));
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Cleared at every header, so keys under an unrelated group are never credited to the
            // containment before it.
            current = nullptr;
            const auto names = groupNames(line);
            if (!names || names->size() < 2 || (*names)[0] != "Containments") continue;
            const auto id = number((*names)[1]);
            if (!id) continue;
            const std::vector<std::string_view> rest(names->begin() + 2, names->end());
            inImageSettings = rest == std::vector<std::string_view>{"Wallpaper", imagePlugin, "General"};
            // containments[*id] creates the entry on first sight, so both header forms of one id
            // fill one Containment; std::map keeps current valid as later ids are added.
            if (rest.empty() || inImageSettings) current = &containments[*id];
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!current || equals == std::string_view::npos) continue;
        std::string_view key = trimmed(line.substr(0, equals));
        if (const std::size_t options = key.find('['); options != std::string_view::npos) {
            // "Key[$e]" carries options; "Key[de]" is a translation, not the value itself.
            if (options + 1 >= key.size() || key[options + 1] != '$') continue;
            key = trimmed(key.substr(0, options));
        }
        const std::string value = unescaped(trimmed(line.substr(equals + 1)));
        if (inImageSettings) {
            // In the image subgroup only Image counts, so a plugin key there does not change the
            // containment's plugin.
            if (key == "Image") current->image = value;
        } else if (key == "plugin") {
            current->plugin = value;
        } else if (key == "wallpaperplugin") {
            current->wallpaperPlugin = value;
        } else if (key == "lastScreen") {
            // A lastScreen that is not a whole number becomes none and ranks like a missing
            // screen.
            current->lastScreen = number(value);
        }
    }

    const Containment* chosen = nullptr;
    std::tuple<long, long> chosenRank;
    for (const auto& [id, containment] : containments) {
        if (containment.image.empty() || containment.plugin == "org.kde.panel") continue;
        if (!containment.wallpaperPlugin.empty() && containment.wallpaperPlugin != imagePlugin) continue;
        // Example: containment 3 with lastScreen 0 and containment 1 with lastScreen 1 rank (0, 3)
        // and (1, 1), so 3 wins. A missing or negative screen ranks LONG_MAX, after every real
        // screen, and then by id.
        const long screen = containment.lastScreen && *containment.lastScreen >= 0 ? *containment.lastScreen : LONG_MAX;
        const std::tuple<long, long> rank{screen, id};
        if (!chosen || rank < chosenRank) {
            chosen = &containment;
            chosenRank = rank;
        }
    }
    if (!chosen) return std::nullopt;
    return chosen->image;
}

}  // namespace tilio
