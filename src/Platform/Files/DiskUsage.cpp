/*
 * Adds up allocated bytes by walking a folder tree depth-first through descriptors. The item
 * itself is measured with lstat. Each subfolder counts its own blocks plus the sum of its entries,
 * computed recursively.
 */
#include "Platform/Files/DiskUsage.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Files/FileDescriptor.hpp"

namespace tilio {

namespace {

// st_blocks counts 512-byte units whatever the file system's block size.
std::int64_t blocksOf(const struct stat& info) { return static_cast<std::int64_t>(info.st_blocks) * 512; }

// Sums the entries of an open folder (not the folder itself).
std::int64_t sumFolder(int folderFd) {
    // fdopendir takes over the descriptor, so closedir below closes it; on failure it is closed
    // here.
    DIR* dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        return 0;
    }
    std::int64_t total = 0;
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        // DT_UNKNOWN entries are tried as folders; O_DIRECTORY with O_NOFOLLOW makes the open fail
        // for anything else, which is then measured by fstatat.
        if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) {
            int child = ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                struct stat info {};
                if (::fstat(child, &info) == 0) total += blocksOf(info);
                // The recursive call owns and closes `child`.
                total += sumFolder(child);
                continue;
            }
        }
        struct stat info {};
        if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0) total += blocksOf(info);
    }
    ::closedir(dir);
    return total;
}

}  // namespace

std::int64_t DiskUsage::allocatedByteCount(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    std::int64_t total = blocksOf(info);
    if (!S_ISDIR(info.st_mode)) return total;
    int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return total;
    return total + sumFolder(folder);
}

}  // namespace tilio
