#include "PrivilegedHelper/MappedCodeCheck.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/FileDescriptor.hpp"

namespace tilio {

namespace {
constexpr std::string_view deletedSuffix = " (deleted)";
constexpr std::string_view memoryFilePrefix = "/memfd:";
// Any user may mount one where they can write, and it reports whatever owner it likes.
constexpr long fuseMagic = 0x65735546;

// The next field of `line` up to a space, taken off the front.
std::string_view takeField(std::string_view& line) {
    const auto end = std::min(line.find(' '), line.size());
    auto field = line.substr(0, end);
    line.remove_prefix(std::min(end + 1, line.size()));
    return field;
}

template <typename Number>
bool parseNumber(std::string_view text, Number& value, int base) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// Where the mount that holds `fd` is mounted, found by its id in the mount table of the namespace
// this thread walked in.
std::string mountPointOf(int fd) {
    const std::string unknown = "a mount not found in the mount table";
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) != 0 || !(info.stx_mask & STATX_MNT_ID)) return unknown;
    const auto table = AtomicFile::read("/proc/thread-self/mountinfo", 16 * 1024 * 1024);
    if (!table) return unknown;
    return MappedCodeCheck::mountPointIn(*table, info.stx_mnt_id).value_or(unknown);
}

struct WalkedPath {
    MappedCodeCheck::FileFacts facts;
    dev_t device = 0;
    ino_t inode = 0;
};

// A folder opened by walking down from the root, with the facts of every folder on the way.
struct OpenFolder {
    FileDescriptor fd;
    std::vector<MappedCodeCheck::Entry> chain;
};
// The folders opened during one check, by path: most libraries share a few.
using OpenFolders = std::map<std::string, OpenFolder>;

// The folder at `path`, each folder on the way opened from the one above without following a
// link, so that what is judged is what the path leads to.
Result<const OpenFolder*> openFolder(const std::string& path, OpenFolders& opened) {
    using Opened = Result<const OpenFolder*>;
    if (auto found = opened.find(path); found != opened.end()) return &found->second;
    OpenFolder folder;
    folder.fd.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!folder.fd || ::fstat(folder.fd.get(), &info) != 0) return Opened::failure(std::strerror(errno));
    folder.chain.push_back({"/", info.st_uid, info.st_mode});
    std::string walked;
    for (std::size_t start = 1; start < path.size();) {
        const auto end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        if (part == "." || part == "..") return Opened::failure("its path is not plain");
        FileDescriptor next(::openat(folder.fd.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next || ::fstat(next.get(), &info) != 0) return Opened::failure(std::strerror(errno));
        walked += "/" + part;
        folder.chain.push_back({walked, info.st_uid, info.st_mode});
        folder.fd = std::move(next);
    }
    return &opened.emplace(path, std::move(folder)).first->second;
}

// The facts of the file at `path` and of every folder above it.
Result<WalkedPath> walk(const std::string& path, OpenFolders& opened) {
    using Walked = Result<WalkedPath>;
    const auto slash = path.rfind('/');
    if (path.empty() || path.front() != '/') return Walked::failure("its path is not absolute");
    const std::string name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return Walked::failure("its path is not plain");
    auto folder = openFolder(slash == 0 ? "/" : path.substr(0, slash), opened);
    if (!folder) return folder.error();
    FileDescriptor file(::openat((*folder)->fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    struct statfs fileSystem {};
    if (!file || ::fstat(file.get(), &info) != 0 || ::fstatfs(file.get(), &fileSystem) != 0)
        return Walked::failure(std::strerror(errno));
    WalkedPath walked;
    walked.facts.file = {path, info.st_uid, info.st_mode};
    walked.facts.folders = (*folder)->chain;
    if (fileSystem.f_type == fuseMagic) walked.facts.fuseMount = mountPointOf(file.get());
    if (fileSystem.f_flags & ST_NOSUID) walked.facts.nosuidMount = mountPointOf(file.get());
    walked.device = info.st_dev;
    walked.inode = info.st_ino;
    return walked;
}

// One check of one process: the files checked so far and the folders opened.
struct CheckRun {
    std::string process;  // its folder in /proc
    std::pair<dev_t, ino_t> program;
    uid_t trustedUser;
    MappedCodeCheck::TrustedFiles* remembered;
    std::vector<std::pair<dev_t, ino_t>> checked;
    OpenFolders opened;

    // Why the file mapped at `mapping` must not run in the process, or nothing.
    std::optional<std::string> checkFile(const MappedCodeCheck::Mapping& mapping) {
        using Kind = MappedCodeCheck::Kind;
        const std::string path = MappedCodeCheck::pathOf(mapping);
        const std::string from = "it runs code from " + path;
        switch (MappedCodeCheck::kindOf(mapping)) {
        case Kind::noFile:
            return std::nullopt;
        case Kind::deleted:
            return from + ", which was deleted";
        case Kind::memoryFile:
            return "it runs code from a memory file (" + path.substr(1) + ")";
        case Kind::notAFile:
            return from + ", which is not a file";
        case Kind::file:
            break;
        }
        // The mapping itself where the kernel lets this process open it (root with the
        // capability it asks for); otherwise the file the map names by device and inode.
        std::pair<dev_t, ino_t> identity{mapping.device, mapping.inode};
        std::optional<std::tuple<dev_t, ino_t, std::int64_t>> version;
        FileDescriptor mapped(::open((process + "/map_files/" + mapping.range).c_str(), O_PATH | O_CLOEXEC));
        struct stat info {};
        struct statfs fileSystem {};
        if (mapped) {
            if (::fstat(mapped.get(), &info) != 0 || ::fstatfs(mapped.get(), &fileSystem) != 0)
                return from + ", which cannot be checked (" + std::strerror(errno) + ")";
            identity = {info.st_dev, info.st_ino};
            // A device number is taken again once its file system is gone (a loop device freed and
            // then given to a user's image), with whatever inodes and times that image's maker wrote.
            if (MappedCodeCheck::kernelTrusts(fileSystem.f_type, fileSystem.f_flags))
                version.emplace(info.st_dev, info.st_ino,
                                static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec);
        } else if (errno != EPERM && errno != EACCES) {
            return from + ", which cannot be checked (" + std::strerror(errno) + ")";
        }
        if (identity == program) return std::nullopt;
        if (std::find(checked.begin(), checked.end(), identity) != checked.end()) return std::nullopt;
        if (remembered && version) {
            std::lock_guard lock(remembered->mutex);
            if (remembered->files.contains(*version)) return std::nullopt;
        }

        auto walked = walk(path, opened);
        if (!walked) return from + ", which cannot be checked (" + walked.error().message + ")";
        if (std::pair{walked->device, walked->inode} != identity) return from + ", a path that now names another file";
        if (auto refusal = MappedCodeCheck::judge(walked->facts, trustedUser)) return from + ", " + *refusal;
        checked.push_back(identity);
        if (remembered && version) {
            std::lock_guard lock(remembered->mutex);
            // Bounded: more files than any program maps are forgotten together.
            if (remembered->files.size() >= 16384) remembered->files.clear();
            remembered->files.insert(*version);
        }
        return std::nullopt;
    }
};
}  // namespace

std::optional<MappedCodeCheck::Mapping> MappedCodeCheck::parseLine(std::string_view line) {
    Mapping mapping;
    const auto range = takeField(line);
    const auto dash = range.find('-');
    std::uint64_t start = 0, end = 0;
    if (dash == std::string_view::npos || !parseNumber(range.substr(0, dash), start, 16) ||
        !parseNumber(range.substr(dash + 1), end, 16))
        return std::nullopt;
    char name[2 * 16 + 2];
    char* written = std::to_chars(name, name + 16, start, 16).ptr;
    *written++ = '-';
    written = std::to_chars(written, written + 16, end, 16).ptr;
    mapping.range.assign(name, written);
    const auto permissions = takeField(line);
    const auto offset = takeField(line);
    const auto device = takeField(line);
    const auto inode = takeField(line);
    const auto colon = device.find(':');
    unsigned major = 0, minor = 0;
    unsigned long long offsetValue = 0, inodeValue = 0;
    if (permissions.size() != 4 || colon == std::string_view::npos ||
        !parseNumber(offset, offsetValue, 16) || !parseNumber(device.substr(0, colon), major, 16) ||
        !parseNumber(device.substr(colon + 1), minor, 16) || !parseNumber(inode, inodeValue, 10))
        return std::nullopt;
    mapping.executable = permissions[2] == 'x';
    mapping.device = makedev(major, minor);
    mapping.inode = static_cast<ino_t>(inodeValue);
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    // The kernel writes a newline in a name as "\012".
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (line.substr(at, 4) == "\\012") {
            mapping.name += '\n';
            at += 3;
        } else {
            mapping.name += line[at];
        }
    }
    return mapping;
}

MappedCodeCheck::Kind MappedCodeCheck::kindOf(const Mapping& mapping) {
    const std::string& name = mapping.name;
    if (name.empty() || name.front() == '[') return Kind::noFile;
    if (name.front() != '/') return Kind::notAFile;
    if (name.starts_with(memoryFilePrefix)) return Kind::memoryFile;
    if (name.ends_with(deletedSuffix)) return Kind::deleted;
    return Kind::file;
}

std::string MappedCodeCheck::pathOf(const Mapping& mapping) {
    const std::string& name = mapping.name;
    return name.ends_with(deletedSuffix) ? name.substr(0, name.size() - deletedSuffix.size()) : name;
}

std::optional<std::string> MappedCodeCheck::judge(const FileFacts& facts, uid_t trustedUser) {
    auto trusted = [&](uid_t owner) { return owner == 0 || owner == trustedUser; };
    const Entry& file = facts.file;
    if (!S_ISREG(file.mode)) return "which is not a regular file";
    if (!trusted(file.owner)) return "owned by user " + std::to_string(file.owner);
    if (file.mode & S_IWGRP) return std::string("writable by its group");
    if (file.mode & S_IWOTH) return std::string("writable by others");
    // The owner a file claims there is whatever the media's maker wrote; a helper's own user's file
    // is trusted for being that user's, which the helper could change itself anyway.
    if (trustedUser == 0 || file.owner != trustedUser) {
        if (facts.fuseMount) return "on a file system a user may have mounted (FUSE, " + *facts.fuseMount + ")";
        if (facts.nosuidMount) return "on a file system mounted nosuid (" + *facts.nosuidMount + ")";
    }
    for (const Entry& folder : facts.folders) {
        if (!S_ISDIR(folder.mode)) return "in " + folder.path + ", which is not a folder";
        if (!trusted(folder.owner))
            return "in a folder owned by user " + std::to_string(folder.owner) + " (" + folder.path + ")";
        // Only their owners can rename or remove the entries of a sticky folder.
        if (folder.mode & S_ISVTX) continue;
        if (folder.mode & S_IWGRP) return "in a folder writable by its group (" + folder.path + ")";
        if (folder.mode & S_IWOTH) return "in a folder writable by others (" + folder.path + ")";
    }
    return std::nullopt;
}

bool MappedCodeCheck::kernelTrusts(long fileSystemType, unsigned long mountFlags) {
    return fileSystemType != fuseMagic && !(mountFlags & ST_NOSUID);
}

std::optional<std::string> MappedCodeCheck::mountPointIn(std::string_view mountTable, std::uint64_t mountId) {
    const std::string id = std::to_string(mountId) + " ";
    while (!mountTable.empty()) {
        const auto end = std::min(mountTable.find('\n'), mountTable.size());
        std::string_view line = mountTable.substr(0, end);
        mountTable.remove_prefix(std::min(end + 1, mountTable.size()));
        if (!line.starts_with(id)) continue;
        // The mount id, its parent's, the device and the root within its file system come first.
        for (int field = 0; field < 4; ++field) takeField(line);
        const auto escaped = takeField(line);
        // The kernel writes a space, tab, newline or backslash in it as three octal digits.
        std::string point;
        for (std::size_t at = 0; at < escaped.size(); ++at) {
            unsigned code = 0;
            if (escaped[at] == '\\' && at + 3 < escaped.size() && parseNumber(escaped.substr(at + 1, 3), code, 8)) {
                point += static_cast<char>(code);
                at += 3;
            } else {
                point += escaped[at];
            }
        }
        return point;
    }
    return std::nullopt;
}

Status MappedCodeCheck::check(pid_t pid) const {
    const std::string process = processes_ + "/" + std::to_string(pid);
    auto maps = AtomicFile::read(process + "/maps", 64 * 1024 * 1024);
    if (!maps) return Status::failure("its memory map cannot be read");
    CheckRun run{process, {programDevice_, programInode_}, trustedUser_, remembered_, {}, {}};
    std::string_view text = *maps;
    while (!text.empty()) {
        const auto end = std::min(text.find('\n'), text.size());
        const auto line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const auto mapping = parseLine(line);
        if (!mapping) return Status::failure("its memory map cannot be read");
        if (!mapping->executable || kindOf(*mapping) == Kind::noFile) continue;
        if (auto refusal = run.checkFile(*mapping)) return Status::failure(*refusal);
    }
    return {};
}

}  // namespace tilio
