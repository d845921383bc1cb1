#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "Platform/Result.hpp"

namespace tilio {

// Checks the code a process runs, file by file: every file mapped executable
// into it (its program, every library, plugin and module) must be the trusted
// program itself or a file that only root can change: owned by root, not
// writable by its group or others, on a file system the kernel trusts for
// privilege (not mounted nosuid, as removable media and users' images are, and
// not FUSE: their owners are whatever the media's maker wrote), and every
// folder above it owned by root and not writable by group or others.
// A sticky folder of root's (/tmp) may be writable by all: its entries can be
// renamed only by their owners, and the file itself must still be root's. A
// helper that is not root also trusts files of its own user, which it could
// change itself, on any mount. Memory without a file ([vdso], anonymous) is
// left alone; a deleted file, a memory file or a file that cannot be checked
// is refused. Each file is opened through /proc/<pid>/map_files where the
// kernel allows it (else known by the device and inode /proc/<pid>/maps
// shows), and its path is walked from the root one folder at a time without
// following links; the path must still name that same file. A file remembered
// as trusted by an earlier check is trusted again only while the mount it is
// mapped from is trusted.
class MappedCodeCheck {
public:
    // One line of /proc/<pid>/maps.
    struct Mapping {
        // "start-end" in hexadecimal without leading zeros, as /proc/<pid>/map_files names its entry
        // (the memory map writes at least eight digits: "00400000-0041f000" is "400000-41f000").
        std::string range;
        bool executable = false;
        dev_t device = 0;
        ino_t inode = 0;
        std::string name;  // a path, a pseudo name ("[vdso]") or empty for anonymous memory
    };
    enum class Kind {
        noFile,      // anonymous memory, [vdso], [vsyscall], …
        file,        // a path to check
        deleted,     // a file deleted since it was mapped; `pathOf` gives its former path
        memoryFile,  // a memfd
        notAFile,    // a pseudo file of the kernel ("anon_inode:…")
    };
    // The owner and mode (with the file type) of a file or folder.
    struct Entry {
        std::string path;
        uid_t owner = 0;
        mode_t mode = 0;
    };
    struct FileFacts {
        Entry file;
        std::vector<Entry> folders;  // from the root folder down to the file's own
        // Where the file's file system is mounted, when it is FUSE or when that mount is nosuid.
        std::optional<std::string> fuseMount;
        std::optional<std::string> nosuidMount;
    };

    // Files found trusted by earlier checks, by device, inode and change time: only root can
    // change such a file, and a change to its owner, mode or contents moves its change time.
    struct TrustedFiles {
        std::mutex mutex;
        std::set<std::tuple<dev_t, ino_t, std::int64_t>> files;
    };

    // `programDevice`, `programInode`: the trusted program, whose contents were checked apart.
    // `trustedUser`: the user the helper runs as. `remembered`: kept between checks, or none.
    // `processes`: where the processes' maps and map_files are read; tests give a folder of their own.
    MappedCodeCheck(dev_t programDevice, ino_t programInode, uid_t trustedUser, TrustedFiles* remembered = nullptr,
                    std::string processes = "/proc")
        : programDevice_(programDevice),
          programInode_(programInode),
          trustedUser_(trustedUser),
          remembered_(remembered),
          processes_(std::move(processes)) {}

    // Why process `pid` runs code it must not ("it runs code from …"), or success.
    Status check(pid_t pid) const;

    static std::optional<Mapping> parseLine(std::string_view line);
    static Kind kindOf(const Mapping& mapping);
    // The path a mapping names, without the kernel's " (deleted)".
    static std::string pathOf(const Mapping& mapping);
    // Why such a file is not one only root (or `trustedUser`) can change ("owned by user 1000",
    // "in a folder writable by others (/srv/plugins)"), or nothing.
    static std::optional<std::string> judge(const FileFacts& facts, uid_t trustedUser);
    // Whether the kernel grants privilege from the files of a mount of this file system type and
    // these flags (statfs's f_type and f_flags): only a file found trusted there is remembered.
    static bool kernelTrusts(long fileSystemType, unsigned long mountFlags);
    // Where the mount with id `mountId` is mounted, read from `mountTable` (as
    // /proc/<pid>/mountinfo writes it), or nothing when the table does not list it.
    static std::optional<std::string> mountPointIn(std::string_view mountTable, std::uint64_t mountId);

private:
    dev_t programDevice_;
    ino_t programInode_;
    uid_t trustedUser_;
    TrustedFiles* remembered_;
    std::string processes_;
};

}  // namespace tilio
