#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Result.hpp"

namespace tilio {

class CommandRunner;

// The program's place among the desktop's launcher favourites. Pinned means
// the program's desktop entry is installed for the user, its Exec names a
// program that exists and, where the desktop keeps a favourites list, it is
// listed there; pinning installs (or repairs) the entry and appends it to that
// list. A favourites list the desktop did not tell leaves the program unpinned
// and is never written. Failures leave the program unpinned and are logged.
class TilioDockPinning {
public:
    static constexpr const char* desktopEntryName = "com.brenvik.Tilio.desktop";
    // The program's icon in the desktop's icon theme, as the installed entries name it.
    static constexpr const char* iconName = "com.brenvik.Tilio";

    // What the desktop answered when asked for its favourites list.
    struct FavoritesAnswer {
        enum class Kind {
            list,      // `entries`
            noList,    // this desktop keeps none
            notKnown,  // no answer was heard (`why`): never taken for "no list"
        };
        Kind kind = Kind::noList;
        std::vector<std::string> entries;  // by desktop entry name
        std::string why;

        static FavoritesAnswer listing(std::vector<std::string> entries) {
            return {Kind::list, std::move(entries), {}};
        }
        static FavoritesAnswer none() { return {}; }
        static FavoritesAnswer unknown(std::string why) { return {Kind::notKnown, {}, std::move(why)}; }
    };

    // The desktop's favourites list.
    class Favorites {
    public:
        virtual ~Favorites() = default;
        virtual FavoritesAnswer read() const = 0;
        // Adds `entry` at the end, leaving every other entry as the desktop wrote it.
        virtual bool append(const std::string& entry) = 0;
    };

    // GNOME's "favorite-apps" through the gsettings command.
    class GSettingsFavorites final : public Favorites {
    public:
        explicit GSettingsFavorites(CommandRunner& runner) : runner_(runner) {}
        // No list when gsettings is not on $PATH or exits with status 1 (no such schema or
        // key). Not known, with the reason (at most 4 KiB of what gsettings wrote on standard
        // error where it wrote something), when it cannot be started, is ended by a signal or
        // at the runner's deadline, fails otherwise, prints more than the runner reads, or
        // prints no list on standard output.
        FavoritesAnswer read() const override;
        // Reads the list again first, and writes nothing unless that read is a list.
        bool append(const std::string& entry) override;
        // "['a.desktop', 'b.desktop']" or "@as []", escapes decoded; none for anything else.
        static std::optional<std::vector<std::string>> parseList(const std::string& text);

    private:
        // The answer, with the list as gsettings printed it into `printed`.
        FavoritesAnswer ask(std::string& printed) const;

        CommandRunner& runner_;
    };

    // An entry it writes names `icon` (entryIcon()).
    TilioDockPinning(std::filesystem::path applicationsFolder, std::filesystem::path program,
                     std::shared_ptr<Favorites> favorites, std::string icon = iconName);
    // $XDG_DATA_HOME/applications (else ~/.local/share/applications of
    // UserFolders::current()), the running program, GNOME's favourites, and
    // the icon the desktop finds for the program, else `iconFile`.
    static TilioDockPinning standard(const std::filesystem::path& iconFile);

    std::filesystem::path entryPath() const { return folder_ / desktopEntryName; }
    bool isTilioAppPinned() const;
    void pinTilioAppIfNeeded();

    // The entry for `program`; refused when its path cannot be written into one.
    static Result<std::string> entryText(const std::filesystem::path& program, const std::string& icon = iconName);
    // The Icon an entry names: the theme's icon when the hicolor theme in one
    // of `dataFolders` holds it, as for an installed program; else the path of
    // `iconFile`, the program's own picture, as for a program run from its
    // build folder (the theme's name when the path cannot be written).
    static std::string entryIcon(const std::filesystem::path& iconFile,
                                 const std::vector<std::filesystem::path>& dataFolders);
    // Where the desktop looks for icon themes and entries: $XDG_DATA_HOME (else
    // ~/.local/share of UserFolders::current()), then $XDG_DATA_DIRS (else
    // /usr/local/share and /usr/share).
    static std::vector<std::filesystem::path> dataFolders();
    // Where the program that `executableLink` shows was installed: after the
    // file was replaced or removed the kernel adds " (deleted)", which is dropped.
    static std::filesystem::path installedProgram(const std::filesystem::path& executableLink = "/proc/self/exe");

private:
    bool hasLiveEntry() const;
    FavoritesAnswer readFavorites() const;

    std::filesystem::path folder_;
    std::filesystem::path program_;
    std::shared_ptr<Favorites> favorites_;
    std::string icon_;
};

}  // namespace tilio
