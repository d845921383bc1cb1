#pragma once

#include <cstddef>

namespace tilio {

// Storage for a few large, long-lived arrays (the search terms of a whole
// layout): blocks of 2 MiB or more are mappings of their own advised for huge
// pages, so that filling one faults in a few large pages instead of one small
// page at a time. Smaller blocks come from the ordinary heap.
void* allocateLargeBlock(std::size_t bytes);
void freeLargeBlock(void* block, std::size_t bytes);

inline constexpr std::size_t largeBlockPageBytes = std::size_t{2} << 20;
// What a mapped block of `bytes` really spans: whole huge pages.
constexpr std::size_t largeBlockMappedBytes(std::size_t bytes) {
    return (bytes + largeBlockPageBytes - 1) / largeBlockPageBytes * largeBlockPageBytes;
}

template <class T>
struct LargeBlockAllocator {
    using value_type = T;

    LargeBlockAllocator() = default;
    template <class U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) {}

    T* allocate(std::size_t count) { return static_cast<T*>(allocateLargeBlock(count * sizeof(T))); }
    void deallocate(T* block, std::size_t count) { freeLargeBlock(block, count * sizeof(T)); }

    friend bool operator==(const LargeBlockAllocator&, const LargeBlockAllocator&) { return true; }
};

}  // namespace tilio
