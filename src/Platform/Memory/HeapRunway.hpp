#pragma once

#include <cstddef>

namespace tilio {

// Room at the top of the calling thread's malloc heap for a burst of about
// `bytes` of small allocations that stay (the items of a layout being
// decoded), laid on huge pages: the burst then faults in one or two large
// pages instead of hundreds of small ones, which on a virtual machine cost
// more than the work itself. Nothing changes for the program but where its
// blocks lie. When the heap holds that much free memory already, or cannot
// be arranged so, the runway does nothing.
// While it lives, the heap is not trimmed; free pages can be handed back
// afterwards (ProcessMemory::returnFreeMemory).
class HeapRunway {
public:
    explicit HeapRunway(std::size_t bytes);
    ~HeapRunway();
    HeapRunway(const HeapRunway&) = delete;
    HeapRunway& operator=(const HeapRunway&) = delete;

    // Where the huge pages begin and how much they span, for tests; null when none.
    const void* start() const { return start_; }
    std::size_t size() const { return size_; }

private:
    bool adjusted_ = false;
    void* plug_ = nullptr;
    void* start_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace tilio
