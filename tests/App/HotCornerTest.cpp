#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ActivationFixture.hpp"

using namespace tilio;
using namespace tilio::testing;

TEST(HotCorner, RawValuesMatchExactly) {
    std::vector<std::string> raw;
    for (auto corner : allTilioHotCorners) raw.push_back(rawValue(corner));
    EXPECT_EQ(raw, (std::vector<std::string>{"none", "topLeft", "topRight", "bottomLeft", "bottomRight"}));
    EXPECT_EQ(tilioHotCornerFromRawValue("bottomRight"), TilioHotCorner::bottomRight);
    EXPECT_EQ(tilioHotCornerFromRawValue("TopLeft"), std::nullopt);
    EXPECT_EQ(tilioHotCornerFromRawValue(""), std::nullopt);
}

TEST(HotCorner, GeometryOverSeveralScreens) {
    //  +-----------+
    //  |  C        |  C: 1440 x 900 above A, at (0, 900)
    //  +-----------+---------------+
    //  |  A        |  B            |  A: 1440 x 900 at the origin (first screen)
    //  |           |               |  B: 1920 x 1080 at (1440, -180)
    //  +-----------+               |
    //              +---------------+
    const std::vector<ScreenRect> screens = {{0, 0, 1440, 900}, {1440, -180, 1920, 1080}, {0, 900, 1440, 900}};
    using C = TilioHotCorner;
    struct Row {
        double x, y;
        C corner;
        bool inside;
    };
    const std::vector<Row> rows = {
        {8, 892, C::topLeft, true},        // the 8-point corner, inclusive
        {9, 892, C::topLeft, false},
        {8, 891, C::topLeft, false},
        {-8, 892, C::topLeft, true},       // the grown frame still belongs to A
        {-9, 892, C::topLeft, false},      // outside every grown frame
        {0, 0, C::bottomLeft, true},
        {1432, 0, C::bottomRight, true},
        {1431, 0, C::bottomRight, false},
        {1447.9, 892, C::topRight, true},  // A's grown frame wins although B holds the point
        {1448, 892, C::topRight, false},   // maximum edge exclusive: B decides, and it is not B's corner
        {1448, 891, C::topLeft, false},
        {1448, 892, C::topLeft, true},     // B's top-left corner (B's top is y = 900)
        {0, 905, C::bottomLeft, false},    // C's corner, but A's grown frame holds the point and decides
        {0, 908, C::bottomLeft, true},     // C decides: its bottom-left corner
        {0, 1792, C::topLeft, true},       // C's top-left corner
        {3359, -180, C::bottomRight, true},
        {3360, -180, C::bottomRight, true},  // grown frame of B
        {3368, -180, C::bottomRight, false},
        {700, 450, C::topLeft, false},
        {0, 0, C::none, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("(" + std::to_string(row.x) + ", " + std::to_string(row.y) + ") " + rawValue(row.corner));
        EXPECT_EQ(TilioActivationController::isLocation({row.x, row.y}, row.corner, screens), row.inside);
    }
    EXPECT_FALSE(TilioActivationController::isLocation({0, 0}, C::bottomLeft, {}));
}

TEST(HotCorner, TriggersOnEnteringOnly) {
    ActivationFixture f;
    f.set(TilioActivationController::hotCornerKey, "topLeft");
    f.start();
    f.mouse.moveTo(500, 500);
    f.mouse.moveTo(4, 896);
    f.mouse.moveTo(2, 899);
    f.mouse.moveTo(0, 893);
    f.scheduler.advance(1.0);
    EXPECT_EQ(f.shows, 1);
    f.mouse.moveTo(100, 800);
    f.mouse.moveTo(3, 895);
    f.scheduler.advance(1.0);
    EXPECT_EQ(f.shows, 2);
}

// Any settings change used to re-arm the corner, so the next small move of a
// pointer resting in it opened or closed the launcher.
TEST(HotCorner, OnlyANewCornerSettingForgetsThatThePointerIsInside) {
    ActivationFixture f;
    f.set(TilioActivationController::hotCornerKey, "topLeft");
    f.start();
    f.mouse.moveTo(4, 896);
    f.scheduler.advance(1.0);
    ASSERT_EQ(f.shows, 1);

    f.set(TilioActivationController::debugLoggingEnabledKey, true);
    f.set(TilioActivationController::hotCornerKey, "topLeft");
    f.mouse.moveTo(5, 897);
    f.scheduler.advance(1.0);
    EXPECT_EQ(f.shows, 1);

    f.set(TilioActivationController::hotCornerKey, "bottomLeft");
    f.set(TilioActivationController::hotCornerKey, "topLeft");
    f.mouse.moveTo(4, 896);
    f.scheduler.advance(1.0);
    EXPECT_EQ(f.shows, 2);
}

TEST(HotCorner, UnknownOrMissingSettingMeansNoCornerAndNoMonitors) {
    for (const char* stored : {"TopLeft", "left", ""}) {
        SCOPED_TRACE(stored);
        ActivationFixture f;
        f.set(TilioActivationController::hotCornerKey, "topLeft");
        f.start();
        ASSERT_EQ(f.mouse.monitors.size(), 2u);
        f.set(TilioActivationController::hotCornerKey, stored);
        EXPECT_EQ(f.controller->activeHotCorner(), TilioHotCorner::none);
        EXPECT_TRUE(f.mouse.monitors.empty());
        f.mouse.location = ScreenPoint{0, 900};
        f.controller->handleMouseLocation({0, 899});
        f.scheduler.runUntilIdle();
        EXPECT_EQ(f.shows, 0);
    }
    ActivationFixture f;
    f.start();
    f.set(TilioActivationController::hotCornerKey, 42);  // not a string
    EXPECT_EQ(f.controller->activeHotCorner(), TilioHotCorner::none);
}
