/*
 * Deletes a tree depth-first through descriptors. remove opens the parent folder without following
 * links and hands over to removeAt, which checks the name and passes the entry to a TreeRemover.
 * The remover unlinks non-folders. For a folder it opens it, confirms it is still the one
 * examined, lists every name, deletes each child, and only then removes the folder. Every failure
 * is appended to the shared Report while the walk goes on, and an entry already missing counts as
 * deleted.
 */
#include "Platform/Files/FileRemover.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

namespace tilio {

namespace {

class TreeRemover {
public:
    explicit TreeRemover(FileRemover::Report& report) : report_(report) {}

    // Deletes `name` in `parentFd`; false when something of it remains.
    bool removeEntry(int parentFd, const std::string& name, const std::filesystem::path& path, dev_t device,
                     const struct stat& info) {
        if (!S_ISDIR(info.st_mode)) return unlink(parentFd, name, path, 0);
        // `device` is that of the top item and is passed down unchanged, so the whole walk stays
        // on one file system.
        if (info.st_dev != device) return fail(path, EXDEV, "The folder lies on another file system.");

        FileDescriptor folder(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder) {
            // The folder vanished between the stat and the open, so nothing of it remains.
            if (errno == ENOENT) return true;
            return fail(path, errno);
        }
        struct stat opened {};
        // The entry may have been swapped for another folder since it was examined.
        if (::fstat(folder.get(), &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino)
            return fail(path, EAGAIN, "The folder changed while it was being deleted.");

        bool childrenRemoved = true;
        // All names are read before any is deleted, so the deletions do not disturb the listing.
        auto children = listNames(folder.get(), path);
        if (!children) {
            childrenRemoved = false;
        } else {
            for (const auto& child : *children) {
                struct stat childInfo {};
                if (::fstatat(folder.get(), child.c_str(), &childInfo, AT_SYMLINK_NOFOLLOW) != 0) {
                    // fail runs before the && so every failure is reported; with the operands
                    // reversed, it would be skipped once an earlier child had failed.
                    if (errno != ENOENT) childrenRemoved = fail(path / child, errno) && childrenRemoved;
                    continue;
                }
                // Same order: each child is still attempted after an earlier one failed.
                childrenRemoved = removeEntry(folder.get(), child, path / child, device, childInfo) && childrenRemoved;
            }
        }
        folder.reset();
        // A folder whose contents could not all go is reported through them alone.
        if (!childrenRemoved) return false;
        return unlink(parentFd, name, path, AT_REMOVEDIR);
    }

private:
    std::optional<std::vector<std::string>> listNames(int folderFd, const std::filesystem::path& path) {
        // closedir closes the descriptor it was given, while the folder's own descriptor is still
        // needed for fstatat and unlinkat, so a copy is listed.
        int listFd = ::dup(folderFd);
        if (listFd < 0) {
            fail(path, errno);
            return std::nullopt;
        }
        DIR* dir = ::fdopendir(listFd);
        if (!dir) {
            ::close(listFd);
            fail(path, errno);
            return std::nullopt;
        }
        std::vector<std::string> names;
        // readdir returns null both at the end and on error; only a changed errno tells the two
        // apart.
        errno = 0;
        while (dirent* entry = ::readdir(dir)) {
            std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        int error = errno;
        ::closedir(dir);
        if (error != 0) {
            fail(path, error);
            return std::nullopt;
        }
        return names;
    }

    bool unlink(int parentFd, const std::string& name, const std::filesystem::path& path, int flags) {
        // An entry that is already gone counts as removed.
        if (::unlinkat(parentFd, name.c_str(), flags) == 0 || errno == ENOENT) return true;
        return fail(path, errno);
    }

    bool fail(const std::filesystem::path& path, int code, std::string message = {}) {
        if (message.empty()) message = DescriptorPath::message(code);
        report_.failures.push_back({path, std::move(message), code});
        return false;
    }

    FileRemover::Report& report_;
};

}  // namespace

FileRemover::Report FileRemover::remove(const std::filesystem::path& path, DescriptorPath::Walk walk) {
    Report report;
    auto parent = DescriptorPath::openParent(path, walk);
    if (!parent) {
        // A missing parent means there is nothing to delete: the report has no failure and existed
        // stays false.
        if (parent.error() != ENOENT)
            report.failures.push_back({path, DescriptorPath::message(parent.error()), parent.error()});
        return report;
    }
    return removeAt(parent->folder.get(), parent->name, path);
}

FileRemover::Report FileRemover::removeAt(int parentFd, const std::string& name, const std::filesystem::path& displayPath) {
    Report report;
    // The name must be one entry of the folder, never a path that leads elsewhere.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        report.failures.push_back({displayPath, DescriptorPath::message(EINVAL), EINVAL});
        return report;
    }
    struct stat info {};
    if (::fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) report.failures.push_back({displayPath, DescriptorPath::message(errno), errno});
        return report;
    }
    report.existed = true;
    // The top entry's device bounds the walk; the results land in `report`, so the return value is
    // not needed.
    TreeRemover(report).removeEntry(parentFd, name, displayPath, info.st_dev, info);
    return report;
}

}  // namespace tilio
