#include "Platform/Memory/ScratchArena.hpp"

#include <new>

#include "Platform/Memory/LargeBlockAllocator.hpp"

namespace tilio {

namespace {
std::size_t roundUp(std::size_t value, std::size_t multiple) { return (value + multiple - 1) / multiple * multiple; }
}  // namespace

ScratchArena::ScratchArena(std::size_t capacity) {
    if (capacity == 0 || capacity > (std::size_t{1} << 40)) return;
    // Whole huge pages: a large block is a fresh mapping of its own, so it reads as zeros.
    const std::size_t size = largeBlockMappedBytes(capacity);
    try {
        base_ = static_cast<char*>(allocateLargeBlock(size));
        capacity_ = size;
    } catch (const std::bad_alloc&) {
        base_ = nullptr;
    }
}

ScratchArena::~ScratchArena() {
    if (base_) freeLargeBlock(base_, capacity_);
}

void* ScratchArena::allocate(std::size_t bytes, std::size_t alignment) {
    if (!base_ || alignment == 0 || alignment > 4096 || (alignment & (alignment - 1)) != 0) return nullptr;
    const std::size_t start = roundUp(used_, alignment);
    if (start > capacity_ || bytes > capacity_ - start) return nullptr;
    used_ = start + bytes;
    return base_ + start;
}

}  // namespace tilio
