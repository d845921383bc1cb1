/*
 * Checks that ScratchArena hands out 64-byte-aligned, zero-filled blocks one after another from a
 * fixed capacity, refuses any request larger than what remains or whose byte count would overflow,
 * and reports a zero-capacity arena as not ok.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "Platform/Memory/ScratchArena.hpp"

using namespace tilio;

TEST(ScratchArena, HandsOutZeroedAlignedBlocksInOrderUntilFull) {
    ScratchArena arena(3 << 20);
    ASSERT_TRUE(arena.ok());
    const std::size_t capacity = arena.remaining();
    // remaining() may exceed the requested size, so only a lower bound of 3 << 20 bytes is
    // required.
    EXPECT_GE(capacity, std::size_t{3} << 20);

    char* first = static_cast<char*>(arena.allocate(100));
    auto* second = arena.allocate<std::uint64_t>(1000);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second) % 64, 0u);
    // The second block starts no earlier than the end of the first 100 bytes; with both 64-byte
    // aligned it starts at least 128 bytes after the first.
    EXPECT_GE(reinterpret_cast<char*>(second), first + 100);
    EXPECT_TRUE(std::all_of(first, first + 100, [](char c) { return c == 0; }));
    EXPECT_TRUE(std::all_of(second, second + 1000, [](std::uint64_t v) { return v == 0; }));
    // Writing the last element of each block checks that the full length handed out is usable.
    first[99] = 'x';
    second[999] = 7;

    EXPECT_EQ(arena.allocate(arena.remaining() + 1), nullptr);
    EXPECT_EQ(arena.allocate<std::uint64_t>(SIZE_MAX / 4), nullptr);  // the byte count would overflow
    EXPECT_NE(arena.allocate(arena.remaining()), nullptr);
    EXPECT_EQ(arena.remaining(), 0u);
    EXPECT_EQ(arena.allocate(1), nullptr);

    ScratchArena none(0);
    EXPECT_FALSE(none.ok());
    EXPECT_EQ(none.allocate(1), nullptr);
}
