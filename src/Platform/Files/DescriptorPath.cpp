/*
 * Opens a folder by path so that no component may be a symbolic link. openDirectory first tries
 * openat2 with RESOLVE_NO_SYMLINKS, and otherwise walks the path one component at a time with
 * O_NOFOLLOW. A process-wide flag records once that openat2 cannot be used, so later calls skip
 * straight to the walk. openParent splits a path into its last component and opens the folder that
 * holds it through openDirectory.
 */
#include "Platform/Files/DescriptorPath.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace tilio {

namespace {

// Set once and never cleared; relaxed order is enough because a stale false only costs one more
// failed openat2 call.
std::atomic<bool> gOpenat2Missing{false};

int openat2NoSymlinks(const std::filesystem::path& path) {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    return static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
}

Result<FileDescriptor, int> openComponentWise(const std::filesystem::path& path) {
    // The walk starts at the root or at the working folder; O_PATH descriptors need no read
    // permission on the folders passed through.
    FileDescriptor current(::open(path.is_absolute() ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current) return errno;
    std::filesystem::path last;
    for (const auto& component : path.relative_path()) {
        if (component.empty()) continue;
        // With O_NOFOLLOW and O_DIRECTORY, a link in place of a folder makes the open fail instead
        // of being followed.
        FileDescriptor next(::openat(current.get(), component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return errno;
        current = std::move(next);
    }
    // Reopen the final folder readable; "." of an O_PATH descriptor is the folder itself.
    FileDescriptor readable(::openat(current.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable) return errno;
    return readable;
}

}  // namespace

Result<FileDescriptor, int> DescriptorPath::openDirectory(const std::filesystem::path& path, Walk walk) {
    if (path.empty()) return EINVAL;
    const auto normal = path.lexically_normal();
    if (walk == Walk::automatic && !gOpenat2Missing.load(std::memory_order_relaxed)) {
        int fd = openat2NoSymlinks(normal);
        if (fd >= 0) return FileDescriptor(fd);
        // ELOOP, ENOENT, ENOTDIR and the like are real answers about the path and go back to the
        // caller; only ENOSYS and EPERM mean openat2 itself cannot be used.
        if (errno != ENOSYS && errno != EPERM) return errno;
        // No openat2 (old kernel, or a filter that forbids it): walk by hand from now on.
        gOpenat2Missing.store(true, std::memory_order_relaxed);
    }
    return openComponentWise(normal);
}

Result<DescriptorPath::Parent, int> DescriptorPath::openParent(const std::filesystem::path& path, Walk walk) {
    auto normal = path.lexically_normal();
    // A trailing slash leaves an empty filename: "a/b/" becomes "a/b" with name "b". "/" has no
    // relative path, keeps the empty name and fails below.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    std::string name = normal.filename().string();
    if (name.empty() || name == "." || name == "..") return EINVAL;
    auto parentPath = normal.parent_path();
    // A bare name such as "notes" lies in the working folder.
    if (parentPath.empty()) parentPath = ".";
    auto folder = openDirectory(parentPath, walk);
    if (!folder) return folder.error();
    return Parent{std::move(folder).value(), std::move(name)};
}

std::string DescriptorPath::message(int error) {
    char buffer[256];
    return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace tilio
