/*
 * Finds the pages of a buffer that are resident but hold only zero bytes, and drops them with
 * madvise. The constructor reads this process's private, writable, anonymous mappings (the heap
 * included) from /proc/self/maps once and sorts them. release rounds the buffer inward to whole
 * pages and refuses a range that is not wholly inside one recorded mapping. It then asks mincore
 * which pages are resident, scans only those, and groups consecutive blank pages into runs so that
 * each run costs one madvise call.
 */
#include "Platform/Memory/BlankPageRelease.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace tilio {

namespace {
// Compares the page with a static block of zeros, 512 bytes at a time; the last comparison is
// shortened, so a size that is not a multiple of 512 still works.
bool isZero(const unsigned char* page, std::size_t size) {
    static const unsigned char zeros[512] = {};
    for (std::size_t at = 0; at < size; at += sizeof zeros)
        if (std::memcmp(page + at, zeros, std::min(sizeof zeros, size - at)) != 0) return false;
    return true;
}
}  // namespace

BlankPageRelease::BlankPageRelease() : pageSize_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    // "begin-end perms offset dev inode [path]": private writable memory without a file behind it.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, path;
        unsigned long inode = 0;
        fields >> range >> perms >> offset >> device >> inode;
        std::getline(fields >> std::ws, path);
        // Keeps only lines whose permissions have r, w and p in the first, second and fourth
        // places and whose inode is 0; read-only, shared or file-backed mappings are skipped.
        if (perms.size() < 4 || perms[0] != 'r' || perms[1] != 'w' || perms[3] != 'p' || inode != 0) continue;
        if (!path.empty() && path != "[heap]") continue;
        const auto dash = range.find('-');
        if (dash == std::string::npos) continue;
        anonymous_.emplace_back(std::stoull(range.substr(0, dash), nullptr, 16),
                                std::stoull(range.substr(dash + 1), nullptr, 16));
    }
    std::sort(anonymous_.begin(), anonymous_.end());
}

bool BlankPageRelease::isPrivateAnonymous(std::uintptr_t begin, std::uintptr_t end) const {
    // upper_bound with UINTPTR_MAX finds the first mapping that starts after `begin`, so the one
    // before it is the only candidate. The range must also end inside that same mapping, so a
    // range spanning two adjacent mappings is refused.
    auto it = std::upper_bound(anonymous_.begin(), anonymous_.end(), std::make_pair(begin, UINTPTR_MAX));
    if (it == anonymous_.begin()) return false;
    --it;
    return it->first <= begin && end <= it->second;
}

std::size_t BlankPageRelease::release(const void* data, std::size_t bytes) {
    if (!data || bytes < pageSize_) return 0;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // With 4096-byte pages, data at 0x1100 and 0x3000 bytes, begin rounds up to 0x2000 and end
    // rounds down from 0x4100 to 0x4000; only those two whole pages are examined.
    const std::uintptr_t begin = (start + pageSize_ - 1) / pageSize_ * pageSize_;
    const std::uintptr_t end = (start + bytes) / pageSize_ * pageSize_;
    if (end <= begin || !isPrivateAnonymous(begin, end)) return 0;
    const std::size_t count = (end - begin) / pageSize_;
    std::vector<unsigned char> resident(count);
    if (mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()) != 0) return 0;
    std::size_t released = 0;
    std::size_t run = 0;  // blank pages waiting, ending before page `i`
    auto flush = [&](std::size_t i) {
        if (run == 0) return;
        void* first = reinterpret_cast<void*>(begin + (i - run) * pageSize_);
        // Only runs that madvise accepted count toward the result.
        if (madvise(first, run * pageSize_, MADV_DONTNEED) == 0) released += run * pageSize_;
        run = 0;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const auto* page = reinterpret_cast<const unsigned char*>(begin + i * pageSize_);
        if ((resident[i] & 1) && isZero(page, pageSize_)) {
            ++run;
        } else {
            flush(i);
        }
    }
    // Ends a run of blank pages that reaches the last page.
    flush(count);
    return released;
}

}  // namespace tilio
