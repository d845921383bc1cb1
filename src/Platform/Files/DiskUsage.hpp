#pragma once

#include <cstdint>
#include <filesystem>

namespace tilio {

// Space on disk by allocated blocks (st_blocks * 512). A folder counts with
// every entry of its tree, folders included; every name of a hard-linked
// file counts. Links are never followed; unreadable entries count 0.
class DiskUsage {
public:
    static std::int64_t allocatedByteCount(const std::filesystem::path& path);
};

}  // namespace tilio
