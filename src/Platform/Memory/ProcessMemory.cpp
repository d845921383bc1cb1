#include "Platform/Memory/ProcessMemory.hpp"

#include <malloc.h>

namespace tilio {

namespace {
constexpr int arenaCount = 2;
constexpr int ownMappingBytes = 128 * 1024;
constexpr int trimThresholdBytes = 128 * 1024;
}  // namespace

void ProcessMemory::configureAllocator() {
    mallopt(M_ARENA_MAX, arenaCount);
    // Setting the threshold also stops glibc from raising it after the first large free.
    restoreMappingThreshold();
}

void ProcessMemory::returnFreeMemory() { malloc_trim(0); }

void ProcessMemory::restoreMappingThreshold() { mallopt(M_MMAP_THRESHOLD, ownMappingBytes); }

void ProcessMemory::restoreTrimThreshold() { mallopt(M_TRIM_THRESHOLD, trimThresholdBytes); }

}  // namespace tilio
