#include "Platform/ScratchArena.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace tilio {

namespace {
constexpr std::size_t hugePageBytes = std::size_t{2} << 20;

std::size_t roundUp(std::size_t value, std::size_t multiple) { return (value + multiple - 1) / multiple * multiple; }
}  // namespace

ScratchArena::ScratchArena(std::size_t capacity) {
    if (capacity == 0 || capacity > (std::size_t{1} << 40)) return;
    capacity_ = roundUp(capacity, hugePageBytes);
    // One huge page more, so that the arena can start on a huge page boundary.
    mappingBytes_ = capacity_ + hugePageBytes;
    void* mapping = ::mmap(nullptr, mappingBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                           -1, 0);
    if (mapping == MAP_FAILED) {
        capacity_ = 0;
        return;
    }
    mapping_ = mapping;
    base_ = reinterpret_cast<char*>(roundUp(reinterpret_cast<std::uintptr_t>(mapping), hugePageBytes));
    // Without huge pages (not enabled, or none free) the arena works the same with small ones.
    ::madvise(base_, capacity_, MADV_HUGEPAGE);
}

ScratchArena::~ScratchArena() {
    if (mapping_) ::munmap(mapping_, mappingBytes_);
}

void* ScratchArena::allocate(std::size_t bytes, std::size_t alignment) {
    if (!base_ || alignment == 0 || alignment > 4096 || (alignment & (alignment - 1)) != 0) return nullptr;
    const std::size_t start = roundUp(used_, alignment);
    if (start > capacity_ || bytes > capacity_ - start) return nullptr;
    used_ = start + bytes;
    return base_ + start;
}

}  // namespace tilio
