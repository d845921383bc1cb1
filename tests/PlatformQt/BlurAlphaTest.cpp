#include <gtest/gtest.h>

#include <QImage>
#include <QRandomGenerator>
#include <algorithm>
#include <vector>

#include "Platform/Qt/TilePainter.hpp"

using namespace tilio;

namespace {

// The blur by its definition: three rounds of a horizontal then a vertical average over
// 2r+1 pixels, pixels past the edge counting as zero, each average rounded down.
std::vector<int> referenceBlur(std::vector<int> alpha, int w, int h, int radius) {
    const int window = 2 * radius + 1;
    std::vector<int> next(alpha.size());
    auto pass = [&](bool horizontal) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sum = 0;
                for (int d = -radius; d <= radius; ++d) {
                    const int sx = horizontal ? x + d : x, sy = horizontal ? y : y + d;
                    if (sx >= 0 && sx < w && sy >= 0 && sy < h) sum += alpha[std::size_t(sy) * w + sx];
                }
                next[std::size_t(y) * w + x] = sum / window;
            }
        alpha.swap(next);
    };
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
    return alpha;
}

// Glyph-like strokes: runs of opaque and part-covered pixels between empty ones.
QImage strokes(int w, int h, quint32 seed) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int kind = int(random.bounded(4));
            const int a = kind == 0 ? 255 : kind == 1 ? int(random.bounded(256)) : 0;
            image.setPixel(x, y, qRgba(a, a, a, a));
        }
    return image;
}

}  // namespace

TEST(BlurAlpha, MatchesTheAverageByDefinitionAndLeavesBlackOfThatAlpha) {
    struct Case {
        int width, height, radius;
    };
    // A label's shadow at 1x and 2x, and images smaller than the window in either direction.
    for (const Case c : {Case{190, 26, 1}, Case{380, 46, 2}, Case{37, 19, 3}, Case{1, 1, 2}, Case{5, 1, 4},
                         Case{1, 9, 6}, Case{3, 2, 10}}) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " r" << c.radius);
        QImage image = strokes(c.width, c.height, quint32(c.width * 31 + c.height));
        std::vector<int> alpha;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) alpha.push_back(qAlpha(image.pixel(x, y)));
        const std::vector<int> expected = referenceBlur(alpha, c.width, c.height, c.radius);
        blurAlpha(image, c.radius);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(image.pixel(x, y), qRgba(0, 0, 0, expected[std::size_t(y) * c.width + x]))
                    << "at " << x << "," << y;
    }
}
