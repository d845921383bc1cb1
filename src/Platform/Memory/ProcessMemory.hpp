#pragma once

namespace tilio {

// How the program keeps its resident memory small: the allocator's set-up at
// start, and handing memory it freed back to the system.
class ProcessMemory {
public:
    // Call first in main, before any thread starts. Worker threads share two
    // allocation arenas instead of one each, and blocks of 128 KiB or more
    // (bitmaps) are mapped on their own, so freeing one returns it at once
    // rather than leaving a hole in the heap.
    static void configureAllocator();
    // Returns the free pages of every arena to the system.
    static void returnFreeMemory();
    // Put back the thresholds configureAllocator() sets (and glibc's default
    // trim threshold) after a piece of work changed them for a while.
    static void restoreMappingThreshold();
    static void restoreTrimThreshold();
};

}  // namespace tilio
