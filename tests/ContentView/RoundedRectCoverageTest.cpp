#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "Views/ContentView/Core/RoundedRectCoverage.hpp"

using namespace tilio;

namespace {

// Counts a fine grid of sample points inside the shape, for pixel (x, y).
double sampled(const RoundedRectCoverage& c, int x, int y) {
    constexpr int n = 64;
    const double l = c.left(), t = c.top(), r = c.right(), b = c.bottom(), k = c.radius();
    int inside = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double px = x + (i + 0.5) / n, py = y + (j + 0.5) / n;
            if (px < l || px > r || py < t || py > b) continue;
            const double cx = std::clamp(px, l + k, r - k), cy = std::clamp(py, t + k, b - k);
            if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= k * k) ++inside;
        }
    return double(inside) / (n * n);
}

}  // namespace

TEST(RoundedRectCoverage, CoversExactlyTheShapesArea) {
    struct {
        double left, top, right, bottom, radius;
    } const cases[] = {
        {2, 3, 40, 30, 0},            // square corners
        {2.3, 3.7, 40.6, 30.1, 9.4},  // fractional everywhere
        {0, 0, 20, 12, 30},           // radius held to half the height: a capsule
        {5.5, 5.5, 6.25, 9, 2},       // narrower than a pixel
        {-3.2, 1.1, 120.9, 64.8, 47.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.left << "," << c.top << " " << c.right << "," << c.bottom << " r" << c.radius);
        const RoundedRectCoverage shape(c.left, c.top, c.right, c.bottom, c.radius);
        const double r = shape.radius();
        const double area = (c.right - c.left) * (c.bottom - c.top) - (4 - std::numbers::pi) * r * r;
        double sum = 0, worst = 0;
        for (int y = int(std::floor(c.top)) - 1; y <= int(c.bottom) + 1; ++y) {
            const int x0 = int(std::floor(c.left)) - 1, count = int(c.right) + 3 - x0;
            std::vector<float> row(count);
            shape.row(y, x0, count, row.data());
            for (int i = 0; i < count; ++i) {
                const double a = shape.at(x0 + i, y);
                ASSERT_GE(a, 0);
                ASSERT_LE(a, 1);
                ASSERT_NEAR(row[i], a, 1e-6);
                const auto [first, last] = shape.fullSpan(y);
                if (x0 + i >= first && x0 + i < last) {
                    ASSERT_EQ(a, 1) << x0 + i << "," << y;
                }
                worst = std::max(worst, std::abs(a - sampled(shape, x0 + i, y)));
                sum += a;
            }
        }
        EXPECT_NEAR(sum, area, 1e-4);  // the values are floats
        EXPECT_LT(worst, 0.02);  // a 64 × 64 sampling sees the same edges
    }
}

TEST(RoundedRectCoverage, CornerPixelsOnTheGrid) {
    // A radius of one pixel: the corner pixel holds a quarter disc, its neighbours are full.
    const RoundedRectCoverage one(0, 0, 4, 4, 1);
    EXPECT_NEAR(one.at(0, 0), std::numbers::pi / 4, 1e-6);
    EXPECT_NEAR(one.at(3, 3), std::numbers::pi / 4, 1e-6);
    EXPECT_EQ(one.at(1, 0), 1);
    EXPECT_EQ(one.at(4, 0), 0);
    // Radius 8: the outermost corner pixel lies wholly outside, one well inside the arc is full.
    const RoundedRectCoverage eight(0, 0, 32, 32, 8);
    EXPECT_EQ(eight.at(0, 0), 0);
    EXPECT_EQ(eight.at(31, 31), 0);
    EXPECT_EQ(eight.at(4, 4), 1);
    EXPECT_NEAR(eight.at(2, 2), eight.at(29, 29), 1e-6);
}
