/*
 * Checks MemoryCache's least-recently-used eviction against a count bound of 3 and a cost bound of
 * 100. It also checks that replacing an entry recounts its cost, that an entry over the cost bound
 * is refused, and that clear empties the cache.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Memory/MemoryCache.hpp"

using namespace tilio;

TEST(MemoryCache, EvictsLeastRecentlyUsedFirstByCountAndByCost) {
    MemoryCache<std::string, int> cache(3, 100);
    cache.put("a", 1, 10);
    cache.put("b", 2, 10);
    cache.put("c", 3, 10);
    EXPECT_EQ(cache.get("a"), 1);  // "a" is now the most recent
    cache.put("d", 4, 10);
    EXPECT_FALSE(cache.get("b")) << "count bound drops the least recent";
    EXPECT_EQ(cache.count(), 3u);

    cache.put("e", 5, 75);  // 10 + 10 + 10 + 75 > 100: the oldest go until it fits
    EXPECT_LE(cache.totalCost(), 100u);
    EXPECT_EQ(cache.get("e"), 5);
    EXPECT_FALSE(cache.get("c"));
    EXPECT_EQ(cache.get("a"), 1);

    // Replacing a with cost 20 brings d 10 + e 75 + a 20 to 105, so d, now the least recent, goes
    // and 95 remains.
    cache.put("a", 6, 20);  // replacing re-counts the cost
    EXPECT_EQ(cache.totalCost(), 95u);
    cache.put("huge", 7, 101);
    EXPECT_FALSE(cache.get("huge")) << "an entry beyond the cost bound is not kept";
    EXPECT_EQ(cache.get("a"), 6);

    cache.clear();
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.totalCost(), 0u);
}
