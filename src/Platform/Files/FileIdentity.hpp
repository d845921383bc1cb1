#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tilio {

// Which file a path names and how it was last written: equal identities taken
// at two times mean the file was neither replaced nor, as far as its size and
// time tell, written in between.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;

    // None when nothing is there (or it cannot be looked at). Follows links.
    static std::optional<FileIdentity> of(const std::filesystem::path& file);
};

}  // namespace tilio
