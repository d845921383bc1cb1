#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tilio {

// Hands back to the system the pages of finished, never again written
// buffers (tile pictures) that hold only zero bytes but became resident
// anyway, for example by being read: on some kernels a read of untouched
// memory commits a page. Such a page reads back as zeros afterwards, so the
// buffer's contents stay the same. Only pages wholly inside the buffer, in
// private anonymous memory of this process, are touched; pages not resident
// are not read. Construct it where the buffers may not change meanwhile (it
// reads this process's mappings once); main thread use only.
class BlankPageRelease {
public:
    BlankPageRelease();

    // Bytes handed back from [data, data + bytes).
    std::size_t release(const void* data, std::size_t bytes);

private:
    bool isPrivateAnonymous(std::uintptr_t begin, std::uintptr_t end) const;

    std::size_t pageSize_;
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> anonymous_;  // sorted, [begin, end)
};

}  // namespace tilio
