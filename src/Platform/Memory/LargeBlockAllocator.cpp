#include "Platform/Memory/LargeBlockAllocator.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace tilio {

namespace {
constexpr std::size_t hugePageBytes = largeBlockPageBytes;
}  // namespace

void* allocateLargeBlock(std::size_t bytes) {
    if (bytes < hugePageBytes) return ::operator new(bytes);
    const std::size_t size = largeBlockMappedBytes(bytes);
    if (size > (std::size_t{1} << 40)) throw std::bad_alloc();
    // One huge page more, so that the block can start on a huge page boundary; the rest is given back.
    void* mapping = ::mmap(nullptr, size + hugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapping);
    const auto aligned = (start + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
    if (aligned > start) ::munmap(mapping, aligned - start);
    if (const auto tail = start + hugePageBytes - aligned) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    auto* block = reinterpret_cast<void*>(aligned);
    // Without huge pages (not enabled, or none free) the block works the same with small ones.
    ::madvise(block, size, MADV_HUGEPAGE);
    return block;
}

void freeLargeBlock(void* block, std::size_t bytes) {
    if (!block) return;
    if (bytes < hugePageBytes) {
        ::operator delete(block);
        return;
    }
    ::munmap(block, largeBlockMappedBytes(bytes));
}

}  // namespace tilio
