/*
 * Existence is checked with stat, and for each existing folder canList reads the whole listing; a
 * folder counts as readable only when the reading ends without an error, not merely when opendir
 * succeeds.
 */
#include "Services/FullDiskAccess.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

namespace tilio {

namespace {
bool canList(const std::filesystem::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    errno = 0;
    while (::readdir(dir)) {
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    return complete;
}
}  // namespace

bool detectFullDiskAccess(const UserFolders& folders) {
    bool anyExists = false;
    for (const char* name : {"Mail", "Messages", "Safari"}) {
        const auto folder = folders.library() / name;
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0) continue;
        anyExists = true;
        if (canList(folder)) return true;
    }
    return !anyExists;
}

}  // namespace tilio
