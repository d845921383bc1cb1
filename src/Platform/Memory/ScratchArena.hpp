#pragma once

#include <cstddef>

namespace tilio {

// Memory for one short piece of work that touches much fresh memory at once,
// such as reading and parsing a file: one large block in huge pages (see
// allocateLargeBlock), so that the kernel backs it with a few large pages
// rather than faulting in one small page at a time. Blocks are handed out in
// order, zero-filled, and all given back when the arena is destroyed. Only
// address space is taken up front; untouched parts cost no memory.
class ScratchArena {
public:
    // Reserves `capacity` bytes; ok() is false when that failed.
    explicit ScratchArena(std::size_t capacity);
    ~ScratchArena();
    ScratchArena(const ScratchArena&) = delete;
    ScratchArena& operator=(const ScratchArena&) = delete;

    bool ok() const { return base_ != nullptr; }
    // `bytes` zero-filled bytes aligned to `alignment` (at most a page), or
    // nullptr when the arena has no room left.
    void* allocate(std::size_t bytes, std::size_t alignment = 64);
    template <class T>
    T* allocate(std::size_t count) {
        return count > remaining() / sizeof(T) ? nullptr : static_cast<T*>(allocate(count * sizeof(T)));
    }
    std::size_t remaining() const { return capacity_ - used_; }

private:
    char* base_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
};

}  // namespace tilio
