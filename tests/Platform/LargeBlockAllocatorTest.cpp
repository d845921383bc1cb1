#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Platform/Memory/LargeBlockAllocator.hpp"

using namespace tilio;

// Vectors that grow from heap blocks into mappings of their own and back keep
// every element, and large blocks start on a huge page boundary.
TEST(LargeBlockAllocator, VectorsKeepTheirElementsAcrossSmallAndLargeBlocks) {
    std::vector<std::uint32_t, LargeBlockAllocator<std::uint32_t>> values;
    for (std::uint32_t i = 0; i < 3'000'000; ++i) values.push_back(i * 7);  // 12 MB after several moves
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % (std::uintptr_t{2} << 20), 0u);
    bool same = true;
    for (std::uint32_t i = 0; i < values.size(); ++i) same = same && values[i] == i * 7;
    EXPECT_TRUE(same);

    values.resize(10);
    values.shrink_to_fit();  // back to the heap
    EXPECT_EQ(values.back(), 63u);
    auto copy = values;
    EXPECT_EQ(copy, values);

    for (const std::size_t bytes : {std::size_t{2} << 20, (std::size_t{2} << 20) + 1, std::size_t{5} << 20}) {
        auto* block = static_cast<char*>(allocateLargeBlock(bytes));
        block[0] = 1;
        block[bytes - 1] = 2;  // the whole length is mapped
        EXPECT_EQ(block[0] + block[bytes - 1], 3) << bytes;
        freeLargeBlock(block, bytes);
    }
}
