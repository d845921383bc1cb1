#include "Platform/Memory/HeapRunway.hpp"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "Platform/Memory/LargeBlockAllocator.hpp"
#include "Platform/Memory/ProcessMemory.hpp"

namespace tilio {

namespace {
constexpr std::size_t smallestRunway = largeBlockPageBytes / 4;
constexpr std::size_t largestRunway = std::size_t{16} << 20;
// Room below the aligned start for the block headers the allocator writes.
constexpr std::size_t headerRoom = 64;
}  // namespace

// The allocator carves a large request out of the top of the heap and gives
// it back there when freed; a block kept in front of the first huge page
// (the plug) makes the allocations that follow start on it.
HeapRunway::HeapRunway(std::size_t bytes) {
    if (bytes < smallestRunway || bytes > largestRunway) return;
    // Free memory the heap holds already (a layout loaded before and let go)
    // is reused without fresh pages at all.
    if (mallinfo2().fordblks >= bytes) return;
    const std::size_t span = largeBlockMappedBytes(bytes);
    const std::size_t request = span + largeBlockPageBytes + headerRoom;
    // Large requests come from the heap, not mappings of their own, while the runway is laid;
    // the heap keeps its top until the runway ends.
    adjusted_ = true;
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * (request + largeBlockPageBytes)));
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(request + largeBlockPageBytes));
    if (void* block = std::malloc(request)) {
        const auto first = reinterpret_cast<std::uintptr_t>(block);
        const auto aligned = (first + headerRoom + largeBlockPageBytes - 1) / largeBlockPageBytes * largeBlockPageBytes;
        std::free(block);
        // Once freed, the block is the top of the heap again; the plug takes its part below `aligned`.
        if (::madvise(reinterpret_cast<void*>(aligned), span, MADV_HUGEPAGE) == 0) {
            plug_ = std::malloc(aligned - first - sizeof(std::size_t));
            if (plug_ == block) {
                start_ = reinterpret_cast<void*>(aligned);
                size_ = span;
            }
        }
    }
    ProcessMemory::restoreMappingThreshold();
}

HeapRunway::~HeapRunway() {
    // Blocks that later come and go in the same place get small pages again, as elsewhere in the heap.
    if (size_) ::madvise(start_, size_, MADV_NOHUGEPAGE);
    std::free(plug_);
    if (adjusted_) ProcessMemory::restoreTrimThreshold();
}

}  // namespace tilio
