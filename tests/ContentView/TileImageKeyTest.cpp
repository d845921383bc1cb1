/*
 * Checks the three static helpers of TileImageKey: how a requested scale becomes the scale drawn
 * at, which item and drawing values the cache key text is built from, and the byte cost of the
 * bitmap.
 */
#include <gtest/gtest.h>

#include "Views/ContentView/Core/TileImageKey.hpp"

using namespace tilio;

TEST(TileImageKey, ScaleIsRoundedToTwoDecimalsAndNeverBelowTwo) {
    // 1.0 and 0 rise to the floor of 2; 2.004 rounds down to 2.0 and 2.006 rounds up to 2.01.
    const std::pair<double, double> cases[] = {{1.0, 2.0}, {2.004, 2.0}, {2.006, 2.01}, {2.5, 2.5}, {3.0, 3.0}, {0, 2}};
    for (auto [requested, effective] : cases) EXPECT_DOUBLE_EQ(TileImageKey::effectiveScale(requested), effective) << requested;
}

TEST(TileImageKey, KeyHoldsTheTwelvePartsInOrder) {
    LaunchItem item;
    item.id = *Uuid::parse("6B1F0A2E-3C4D-4E5F-8A9B-0C1D2E3F4A5B");
    item.displayName = "Atlas Maps";
    item.sourcePath = "/Applications/Atlas Maps.app";
    const AppTileMetrics metrics{167, 131, 105, 5, 13};
    // The key joins its parts with '|', writes numbers with at least one decimal and flags as true
    // or false; of the five metric values only 105 and 13 appear, and an empty child list leaves
    // an empty part.
    EXPECT_EQ(TileImageKey::make(item, {}, {167, 131}, 2, metrics, false, false),
              "6B1F0A2E-3C4D-4E5F-8A9B-0C1D2E3F4A5B|Atlas Maps|/Applications/Atlas Maps.app|application||167.0|131.0|"
              "105.0|13.0|false|false|2.0");

    item.customDisplayName = "Maps";
    item.kind = LaunchItemKind::folder;
    LaunchItem a, b;
    a.id = *Uuid::parse("00000000-0000-4000-8000-000000000001");
    b.id = *Uuid::parse("00000000-0000-4000-8000-000000000002");
    // customDisplayName takes the place of displayName, the child ids are joined by commas in the
    // order given, and width 166.5 and scale 2.01 are kept as given.
    EXPECT_EQ(TileImageKey::make(item, {a, b}, {166.5, 131}, 2.01, metrics, true, true),
              "6B1F0A2E-3C4D-4E5F-8A9B-0C1D2E3F4A5B|Maps|/Applications/Atlas Maps.app|folder|"
              "00000000-0000-4000-8000-000000000001,00000000-0000-4000-8000-000000000002|166.5|131.0|105.0|13.0|true|"
              "true|2.01");

    LaunchItem opened = item;
    opened.openCount = 7;  // not part of the picture
    EXPECT_EQ(TileImageKey::make(item, {}, {167, 131}, 2, metrics, false, false),
              TileImageKey::make(opened, {}, {167, 131}, 2, metrics, false, false));
}

TEST(TileImageKey, CostIsFourBytesPerPixelOfTheRoundedUpBitmap) {
    // 167×2 by 131×2 is 334×262 pixels, and 4 bytes each gives 350,032.
    EXPECT_EQ(TileImageKey::cost({167, 131}, 2), 350'032u);
    // 0.4 by 0.4 pixels rounds up to one pixel, 4 bytes.
    EXPECT_EQ(TileImageKey::cost({0.2, 0.2}, 2), 4u);
    // 167×2.01 = 335.67 and 131×2.01 = 263.31 round up to 336 and 264.
    EXPECT_EQ(TileImageKey::cost({167, 131}, 2.01), 336u * 264 * 4);
}
