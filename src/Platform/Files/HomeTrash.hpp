#pragma once

#include <sys/types.h>

#include <cerrno>

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Result.hpp"
#include "Platform/Scheduling/Clock.hpp"

namespace tilio {

struct HomeTrashOwner {
    uid_t uid = 0;
    gid_t gid = 0;
};

struct HomeTrashOptions {
    // Folders and .trashinfo files the trash creates are given to this owner.
    std::optional<HomeTrashOwner> owner;
    // Deletion dates come from this clock (the system clock when none).
    const Clock* clock = nullptr;
};

// The freedesktop home trash of one home folder: <trash>/files/<name> holds
// the item, <trash>/info/<name>.trashinfo where it came from and when, so any
// file manager can restore it.
//
// A move reserves its name before it moves anything (the .trashinfo is
// created with O_EXCL) and renames with RENAME_NOREPLACE, so two moves never
// overwrite each other or anything already in the Trash. Across file systems
// it copies (links stay links) and then deletes the original. Below the home
// folder every component of the trash folder is opened without following
// symbolic links, and the item is acted on through its parent's descriptor,
// so a privileged caller can use it on a user's home.
class HomeTrash {
public:
    using Owner = HomeTrashOwner;
    using Options = HomeTrashOptions;

    struct MoveError {
        std::string message;
        int code = 0;  // errno, ECANCELED when stopped
        bool cancelled() const { return code == ECANCELED; }
    };

    // `relativeFolder` is the trash folder below `home`.
    HomeTrash(std::filesystem::path home, std::filesystem::path relativeFolder = ".local/share/Trash",
              Options options = {});
    // $XDG_DATA_HOME/Trash when that variable names a folder inside `home`,
    // else ~/.local/share/Trash.
    static HomeTrash forHome(const std::filesystem::path& home, Options options = {});

    std::filesystem::path folder() const { return home_ / relative_; }
    std::filesystem::path filesFolder() const { return folder() / "files"; }
    std::filesystem::path infoFolder() const { return folder() / "info"; }

    // Creates whatever is missing of the trash folder, files/ and info/, each
    // with mode 0700 (and the owner, when one is set).
    Status ensureFolders() const;

    // Moves the item at `item` (its last component is never followed) and
    // returns where it now lies. Once `stop` is requested a move that has not
    // renamed yet stops, leaving the item where it was.
    Result<std::filesystem::path, MoveError> moveToTrash(const std::filesystem::path& item,
                                                         std::stop_token stop = {}) const;
    // The same for the entry `name` of the open folder `parentFd`;
    // `originalPath` is what the .trashinfo records.
    Result<std::filesystem::path, MoveError> moveToTrashAt(int parentFd, const std::string& name,
                                                           const std::filesystem::path& originalPath,
                                                           std::stop_token stop = {}) const;

    // The longest name in files/ whose record "<name>.trashinfo" still fits a file name.
    static constexpr std::size_t maxTrashNameBytes = 255 - 10;

    // The name tried at `attempt` (1, 2, ...): "Name.app", "Name 2.app", "Name 3.app";
    // a longer name than files/ can take is shortened, keeping its extension.
    static std::string candidateName(const std::string& name, int attempt);
    // Percent-encodes everything but unreserved characters and "/".
    static std::string percentEncodedPath(const std::string& path);
    static std::string trashInfoText(const std::filesystem::path& originalPath, Clock::WallTime deletionDate);

private:
    struct Folders {
        FileDescriptor files;
        FileDescriptor info;
    };
    Result<Folders, MoveError> openFolders() const;

    std::filesystem::path home_;
    std::filesystem::path relative_;
    Options options_;
};

}  // namespace tilio
