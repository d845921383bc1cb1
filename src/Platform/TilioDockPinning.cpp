/*
 * Installs the program's desktop entry and adds it to GNOME's favourites through the gsettings
 * command. The gsettings side runs `gsettings get`, parses the printed GVariant string list with
 * takeString and parseEntries, and sorts the run into a list, no list or not known. append asks
 * again and rebuilds the printed list with one entry added before running `gsettings set`.
 * TilioDockPinning checks that the entry's Exec program still resolves and rewrites the entry when
 * it does not. It appends only when a list was read that lacks the entry name, while dataFolders
 * and entryIcon choose between the theme's icon name and an escaped file path.
 */
#include "Platform/TilioDockPinning.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/DesktopEntry.hpp"
#include "Platform/Files/UserFolders.hpp"
#include "Platform/Logger.hpp"
#include "Platform/Processes/CommandRunner.hpp"
#include "Platform/Processes/LaunchAtLogin.hpp"
#include "Platform/Processes/ToolMessageLog.hpp"
#include "Platform/Text/Utf8.hpp"

namespace tilio {

namespace {

constexpr const char* dockLog = "Dock";
constexpr const char* schema = "org.gnome.shell";
constexpr const char* favoritesKey = "favorite-apps";
// Cap on the bytes read from an existing entry: 1 << 20, that is 1 MiB.
constexpr std::size_t maxEntryBytes = 1 << 20;

// `name` as a command finds it: a path as it is, a bare name along $PATH.
std::optional<std::filesystem::path> findProgram(const std::string& name) {
    // Bare names go to CommandRunner::find; anything with a slash, even "./x", must be a regular
    // file the process may execute.
    if (name.find('/') == std::string::npos) return CommandRunner::find(name);
    std::error_code ec;
    // The error_code form makes a path that cannot be inspected count as not found instead of
    // throwing.
    const bool isProgram = std::filesystem::is_regular_file(name, ec) && ::access(name.c_str(), X_OK) == 0;
    return isProgram ? std::optional<std::filesystem::path>(name) : std::nullopt;
}

// Empty when gsettings is not found; ask() reads that as a desktop with no favourites list.
std::string gsettingsProgram() { return findProgram("gsettings").value_or(std::filesystem::path()).string(); }

// One string of a GVariant list as printed (`text`, quotes included) and as meant (`name`).
struct ListEntry {
    std::string text;
    std::string name;
};

// Reads a quoted GVariant string at the start of `rest`, decoding its escapes.
std::optional<ListEntry> takeString(std::string_view& rest) {
    // Both quote styles are accepted, and the string ends only at the same quote it opened with.
    if (rest.empty() || (rest.front() != '\'' && rest.front() != '"')) return std::nullopt;
    const char quote = rest.front();
    std::size_t i = 1;
    std::string name;
    while (i < rest.size() && rest[i] != quote) {
        if (rest[i] != '\\') {
            name += rest[i++];
            continue;
        }
        // A backslash as the last byte leaves the string unterminated.
        if (++i >= rest.size()) return std::nullopt;
        const char c = rest[i++];
        static constexpr std::string_view from = "abfnrtv", to = "\a\b\f\n\r\t\v";
        if (auto at = from.find(c); at != std::string_view::npos) {
            name += to[at];
        } else if (c == 'u' || c == 'U') {
            const std::size_t digits = c == 'u' ? 4 : 8;
            // Too few bytes left for the digits fails the string.
            if (rest.size() - i < digits) return std::nullopt;
            char32_t code = 0;
            for (std::size_t k = 0; k < digits; ++k) {
                const char h = rest[i++];
                const int value = h >= '0' && h <= '9'   ? h - '0'
                                  : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                  : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                         : -1;
                if (value < 0) return std::nullopt;
                code = code * 16 + static_cast<char32_t>(value);
            }
            // Refused because appendUtf8 encodes only scalar values; a surrogate or a value past
            // U+10FFFF would give ill-formed UTF-8.
            if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
            appendUtf8(name, code);
        } else {
            name += c;
        }
    }
    // Input ran out before the closing quote.
    if (i >= rest.size()) return std::nullopt;
    // text keeps the quotes and escapes exactly as printed (e.g. 'it\'s', whose name is it's), so
    // appendToList can write the other entries back unchanged.
    ListEntry entry{std::string(rest.substr(0, i + 1)), std::move(name)};
    rest.remove_prefix(i + 1);
    return entry;
}

// Accepts an optional @as prefix, then '[', quoted strings separated by commas, and ']'. A comma
// just before ']' or a missing comma between strings fails the whole parse, and bytes after ']'
// are not examined.
std::optional<std::vector<ListEntry>> parseEntries(std::string_view rest) {
    auto skipSpace = [&] {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\n' || rest.front() == '\t')) rest.remove_prefix(1);
    };
    skipSpace();
    if (rest.starts_with("@as")) rest.remove_prefix(3);
    skipSpace();
    if (!rest.starts_with('[')) return std::nullopt;
    rest.remove_prefix(1);
    std::vector<ListEntry> entries;
    for (;;) {
        skipSpace();
        if (rest.starts_with(']')) break;
        // Only entries after the first need a leading comma.
        if (!entries.empty()) {
            if (!rest.starts_with(',')) return std::nullopt;
            rest.remove_prefix(1);
            skipSpace();
        }
        auto entry = takeString(rest);
        if (!entry) return std::nullopt;
        entries.push_back(std::move(*entry));
    }
    return entries;
}

// The list `text` with `entry` added, its other entries byte for byte; none when `text` is no list.
std::optional<std::string> appendToList(const std::string& text, const std::string& entry) {
    // Parsing the printed text again, rather than reusing names, keeps each entry's printed form.
    auto entries = parseEntries(text);
    if (!entries) return std::nullopt;
    std::string list = "[";
    // Example: "['a.desktop']" with entry x.desktop gives "['a.desktop', 'x.desktop']"; "@as []"
    // gives "['x.desktop']".
    for (const auto& listed : *entries) list += listed.text + ", ";
    list += '\'';
    for (char c : entry) {
        if (c == '\'' || c == '\\') list += '\\';
        list += c;
    }
    return list + "']";
}

// True when the hicolor icon theme in `dataFolder` holds the program's icon, at any size.
bool hicolorHoldsIcon(const std::filesystem::path& dataFolder) {
    // A theme folder that cannot be listed, or an error partway through, ends the search with
    // false.
    std::error_code listing;
    // Each child is taken as a size folder, and the icon is looked for in its apps folder as
    // iconName with .svg or .png.
    for (std::filesystem::directory_iterator size(dataFolder / "icons" / "hicolor", listing), end;
         !listing && size != end; size.increment(listing)) {
        for (const char* extension : {".svg", ".png"}) {
            std::error_code ignored;
            const auto icon = size->path() / "apps" / (std::string(TilioDockPinning::iconName) + extension);
            if (std::filesystem::is_regular_file(icon, ignored)) return true;
        }
    }
    return false;
}

// Why a gsettings that did not succeed gave nothing to go by, with what it wrote on standard error;
// `late` follows the words for one ended at its deadline.
std::string failure(const std::string& program, const CommandOutput& ran, std::string_view late = {}) {
    // Deadline is checked before signal, and signal before status; for example status 2 with
    // something on stderr gives "<program> failed with status 2: <quoted stderr>".
    const std::string what = ran.endedAtDeadline ? program + " did not finish within its deadline" + std::string(late)
                             : ran.signal != 0   ? program + " was ended by signal " + std::to_string(ran.signal)
                                                 : program + " failed with status " + std::to_string(ran.terminationStatus);
    // When quoting stderr gives nothing, only the cause is returned.
    const std::string said = ToolMessageLog::quoted(ran.errorOutput);
    return said.empty() ? what : what + ": " + said;
}

bool listsTilio(const std::vector<std::string>& entries) {
    // Only an exact match on the entry name counts.
    return std::find(entries.begin(), entries.end(), TilioDockPinning::desktopEntryName) != entries.end();
}

}  // namespace

// Keeps only the decoded names and drops the printed forms.
std::optional<std::vector<std::string>> TilioDockPinning::GSettingsFavorites::parseList(const std::string& text) {
    auto entries = parseEntries(text);
    if (!entries) return std::nullopt;
    std::vector<std::string> names;
    for (auto& entry : *entries) names.push_back(std::move(entry.name));
    return names;
}

TilioDockPinning::FavoritesAnswer TilioDockPinning::GSettingsFavorites::ask(std::string& printed) const {
    const std::string program = gsettingsProgram();
    // No gsettings means this desktop is treated as keeping no favourites.
    if (program.empty()) return FavoritesAnswer::none();
    // The runner applies its own deadline and output cap, reported back through endedAtDeadline
    // and outputCut.
    auto ran = runner_.run(program, {"get", schema, favoritesKey});
    // The command could not be run, so nothing is known.
    if (!ran) return FavoritesAnswer::unknown(ran.error().message);
    // gsettings' own exit for no such schema or key: this desktop keeps no favourites list.
    if (!ran->endedAtDeadline && ran->signal == 0 && ran->terminationStatus == 1) return FavoritesAnswer::none();
    // Ended at the deadline it may have printed part of the list, or all of it and then hung:
    // either way no answer, as from a gsettings that crashed or failed otherwise.
    if (ran->endedAtDeadline || ran->signal != 0 || ran->terminationStatus != 0)
        return FavoritesAnswer::unknown(failure(program, *ran));
    // The start of a list may read as a whole one, and writing it back would drop the rest.
    if (ran->outputCut) return FavoritesAnswer::unknown(program + " printed more than is read: the list was cut");
    // A zero exit with output that does not parse is not known; the reason quotes stderr first,
    // else stdout.
    auto names = parseList(ran->output);
    if (!names) {
        std::string said = ToolMessageLog::quoted(ran->errorOutput);
        if (said.empty()) said = ToolMessageLog::quoted(ran->output);
        return FavoritesAnswer::unknown(program + " printed no list" + (said.empty() ? "" : ": " + said));
    }
    // Filled only on a list answer, so append rewrites exactly what was printed.
    printed = std::move(ran->output);
    return FavoritesAnswer::listing(std::move(*names));
}

TilioDockPinning::FavoritesAnswer TilioDockPinning::GSettingsFavorites::read() const {
    std::string printed;
    // The printed text is discarded; only append needs it.
    return ask(printed);
}

bool TilioDockPinning::GSettingsFavorites::append(const std::string& entry) {
    // Read again right before writing, so a change made meanwhile is kept.
    std::string printed;
    const auto current = ask(printed);
    // Anything but a list answer leaves the favourites untouched.
    auto list = current.kind == FavoritesAnswer::Kind::list ? appendToList(printed, entry) : std::nullopt;
    if (!list) {
        // The log tells a desktop without a list apart from one whose answer was not heard.
        Logger::shared().error(dockLog, "The desktop's favourites could not be read back to add Tilio: " +
                                            (current.kind == FavoritesAnswer::Kind::noList ? "it keeps none"
                                                                                            : current.why));
        return false;
    }
    const std::string program = gsettingsProgram();
    // The whole new list is passed as one argument, in the same text form parseEntries reads.
    auto ran = runner_.run(program, {"set", schema, favoritesKey, *list});
    // Success needs a normal exit with status 0; a run ended at its deadline is reported with a
    // note that the write may still take effect.
    if (ran && !ran->endedAtDeadline && ran->signal == 0 && ran->terminationStatus == 0) return true;
    Logger::shared().error(dockLog, "The desktop's favourites could not be changed: " +
                                        (ran ? failure(program, *ran, "; the change may still land later")
                                             : ran.error().message));
    return false;
}

TilioDockPinning::TilioDockPinning(std::filesystem::path applicationsFolder, std::filesystem::path program,
                                   std::shared_ptr<Favorites> favorites, std::string icon)
    : folder_(std::move(applicationsFolder)),
      program_(std::move(program)),
      favorites_(std::move(favorites)),
      icon_(std::move(icon)) {}

TilioDockPinning TilioDockPinning::standard(const std::filesystem::path& iconFile) {
    // dataFolders always returns at least one folder, the user's data home first, so front() names
    // the folder that holds applications.
    const auto folders = dataFolders();
    // One runner is shared by every GSettingsFavorites this makes and lives for the whole process.
    static ProcessCommandRunner runner;
    return TilioDockPinning(folders.front() / "applications", installedProgram(),
                            std::make_shared<GSettingsFavorites>(runner), entryIcon(iconFile, folders));
}

std::vector<std::filesystem::path> TilioDockPinning::dataFolders() {
    std::vector<std::filesystem::path> folders;
    // XDG_DATA_HOME counts only when set, non-empty and absolute; otherwise ~/.local/share is
    // used.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        folders.emplace_back(xdg);
    else
        folders.push_back(UserFolders::current().home() / ".local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An unset or empty XDG_DATA_DIRS uses the two standard folders.
    std::string_view rest = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::filesystem::path folder(rest.substr(0, colon));
        // Relative and empty segments are skipped; for example "/opt/share::rel:/usr/share" adds
        // /opt/share and /usr/share.
        if (folder.is_absolute()) folders.push_back(folder);
        // No colon left means this was the last segment.
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return folders;
}

std::string TilioDockPinning::entryIcon(const std::filesystem::path& iconFile,
                                        const std::vector<std::filesystem::path>& dataFolders) {
    // If any folder's theme holds the icon, the name is enough for the desktop to find it.
    for (const auto& folder : dataFolders)
        if (hicolorHoldsIcon(folder)) return iconName;
    std::error_code ec;
    const std::string path = iconFile.string();
    // Control bytes, such as a newline that would end the Icon= line, rule the path out.
    const auto control = [](char c) { return (c >= 0 && c < 0x20) || c == 0x7F; };
    const bool writable = iconFile.is_absolute() && std::filesystem::is_regular_file(iconFile, ec) &&
                          isValidUtf8(path) && std::none_of(path.begin(), path.end(), control);
    return writable ? DesktopEntry::escapedValue(path) : iconName;
}

std::filesystem::path TilioDockPinning::installedProgram(const std::filesystem::path& executableLink) {
    return LaunchAtLogin::installedProgram(executableLink);
}

Result<std::string> TilioDockPinning::entryText(const std::filesystem::path& program, const std::string& icon) {
    // The Exec quoting comes from DesktopEntry, and a path it cannot express fails the whole
    // entry.
    auto exec = DesktopEntry::execArgument(program);
    if (!exec) return Result<std::string>::failure(exec.error().message);
    // icon is inserted as given, so callers pass iconName or a value entryIcon has already
    // escaped.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tilio\n"
           "Comment=Full-screen application launcher\n"
           "Exec=" + *exec + "\n"
           "Icon=" + icon + "\n"
           "Categories=Utility;\n"
           "StartupNotify=false\n";
}

bool TilioDockPinning::hasLiveEntry() const {
    std::error_code ec;
    // A missing entry, one that is not a regular file, or one that cannot be read within 1 MiB is
    // not live, which makes pinTilioAppIfNeeded write it again.
    if (!std::filesystem::is_regular_file(entryPath(), ec)) return false;
    auto text = AtomicFile::read(entryPath(), maxEntryBytes);
    if (!text) return false;
    // Exec is parsed back from the entry text, so an edited entry is judged by what it would run.
    auto program = DesktopEntry::execProgram(*text);
    // The Exec program must still resolve: a bare name along $PATH, or a path to an executable
    // regular file.
    return program && findProgram(program->string());
}

TilioDockPinning::FavoritesAnswer TilioDockPinning::readFavorites() const {
    // Without a favourites object the answer is no list, so append is never called through a null
    // pointer.
    return favorites_ ? favorites_->read() : FavoritesAnswer::none();
}

bool TilioDockPinning::isTilioAppPinned() const {
    if (!hasLiveEntry()) return false;
    const auto answer = readFavorites();
    switch (answer.kind) {
        case FavoritesAnswer::Kind::list: return listsTilio(answer.entries);
        // On a desktop without a favourites list, the live entry alone counts as pinned.
        case FavoritesAnswer::Kind::noList: return true;
        // A pinned icon it could not see is not claimed.
        case FavoritesAnswer::Kind::notKnown: return false;
    }
    return false;
}

void TilioDockPinning::pinTilioAppIfNeeded() {
    // A missing entry, or one whose program is gone (an upgrade replaced the file), is written anew.
    if (!hasLiveEntry()) {
        // The text is built from program_ and icon_, both chosen at construction.
        auto text = entryText(program_, icon_);
        if (!text) {
            Logger::shared().error(dockLog, "The desktop entry could not be installed: " + text.error().message);
            return;
        }
        // Written at mode 0644 over any stale entry at the same path.
        auto written = AtomicFile::write(entryPath(), *text, true, 0644);
        if (!written) {
            Logger::shared().error(dockLog, "The desktop entry could not be installed: " + written.error().message);
            return;
        }
    }
    const auto answer = readFavorites();
    // A list that could not be read is never written; the entry just installed stays in place.
    if (answer.kind == FavoritesAnswer::Kind::notKnown) {
        Logger::shared().error(dockLog, "Tilio was not added to the desktop's favourites, which could not be read: " +
                                            answer.why);
        return;
    }
    // append logs its own failures. A no-list answer ends here with only the entry installed.
    if (answer.kind == FavoritesAnswer::Kind::list && !listsTilio(answer.entries)) favorites_->append(desktopEntryName);
}

}  // namespace tilio
