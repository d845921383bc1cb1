/*
 * Builds an identity from stat: device and inode name the file, while size and nanosecond
 * modification time tell whether it was written.
 */
#include "Platform/Files/FileIdentity.hpp"

#include <sys/stat.h>

namespace tilio {

std::optional<FileIdentity> FileIdentity::of(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino, info.st_size,
                        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

}  // namespace tilio
