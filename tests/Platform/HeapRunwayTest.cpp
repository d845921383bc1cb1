/*
 * Checks HeapRunway, which for a requested byte count sets aside a region, given by start() and
 * size(), from which small allocations made while it lives are served. It lays nothing when the
 * size is out of range or when the heap already holds enough free memory. mappingFlags reads
 * /proc/self/smaps to see the kernel's flags for that region.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Memory/HeapRunway.hpp"

using namespace tilio;

namespace {
// The VmFlags line of the mapping that holds `address`, from /proc/self/smaps.
std::string mappingFlags(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream header(line);
        // A mapping header reads start-end in hex, then a device field whose colon comes after the
        // first space; field lines such as Rss: have their colon before it, so they never reset
        // inside. The VmFlags line after the matching header is returned, or an empty string if
        // there is none.
        if (header >> std::hex >> start >> dash >> end && dash == '-' && line.find(':') > line.find(' '))
            inside = start <= at && at < end;
        else if (inside && line.rfind("VmFlags:", 0) == 0)
            return line;
    }
    return {};
}
}  // namespace

TEST(HeapRunway, SmallBlocksMadeWhileItLivesLieOnHugePagesAndOutliveIt) {
    constexpr int count = 2000;
    constexpr std::size_t blockBytes = 296;
    std::vector<std::unique_ptr<char[]>> blocks;
    blocks.reserve(count);
    const char* start = nullptr;
    std::size_t size = 0;
    // fordblks is the free space malloc already holds. If it covers the whole burst, the blocks
    // could come from there instead of the runway.
    if (mallinfo2().fordblks >= count * blockBytes) GTEST_SKIP() << "earlier tests left free memory to reuse";
    {
        HeapRunway runway(count * blockBytes);
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "the sanitizer's allocator keeps no heap the runway can arrange";
#endif
        ASSERT_NE(runway.start(), nullptr);
        start = static_cast<const char*>(runway.start());
        size = runway.size();
        EXPECT_GE(size, count * blockBytes);
        // 2u << 20 is 2 MiB, a huge page's size. The hg flag in VmFlags marks the range as advised
        // for huge pages.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(start) % (2u << 20), 0u);
        EXPECT_NE(mappingFlags(start).find(" hg"), std::string::npos) << mappingFlags(start);
        for (int i = 0; i < count; ++i) {
            blocks.push_back(std::make_unique<char[]>(blockBytes));
            // Each block is filled with its index so the later check finds any block overwritten
            // once the runway is gone.
            std::fill_n(blocks.back().get(), blockBytes, static_cast<char>(i));
        }
    }
    int onRunway = 0;
    for (int i = 0; i < count; ++i) {
        const char* block = blocks[static_cast<std::size_t>(i)].get();
        onRunway += block >= start && block + blockBytes <= start + size;
        for (std::size_t b = 0; b < blockBytes; ++b) ASSERT_EQ(block[b], static_cast<char>(i)) << i;
    }
    // A few may be blocks freed earlier and reused.
    EXPECT_GE(onRunway, count * 9 / 10);
    blocks.clear();
    // A 1 MiB allocation after everything is freed shows the heap still works once the runway is
    // gone.
    auto after = std::make_unique<char[]>(1 << 20);
    after[(1 << 20) - 1] = 1;
}

TEST(HeapRunway, SizesTooSmallOrTooLargeLayNothing) {
    // Sizes of 0 bytes, 64 KiB and 1 GiB all leave start() null and size() zero.
    for (std::size_t bytes : {std::size_t{0}, std::size_t{64} << 10, std::size_t{1} << 30}) {
        HeapRunway runway(bytes);
        EXPECT_EQ(runway.start(), nullptr) << bytes;
        EXPECT_EQ(runway.size(), 0u) << bytes;
    }
}

// A process that let go of as much as the burst needs reuses that memory
// rather than fresh pages (a layout loaded again).
TEST(HeapRunway, FreeMemoryTheHeapHoldsIsReusedInstead) {
    std::vector<std::unique_ptr<char[]>> kept, freed;
    for (int i = 0; i < 2000; ++i) {
        freed.push_back(std::make_unique<char[]>(512));
        kept.push_back(std::make_unique<char[]>(16));
    }
    // This frees 2000 × 512 = 1,024,000 bytes while the 16-byte blocks between them stay, which is
    // more than the 600 << 10 = 614,400 bytes asked for. So the runway is not laid.
    freed.clear();
    HeapRunway runway(600 << 10);
    EXPECT_EQ(runway.start(), nullptr);
}
