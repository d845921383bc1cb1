/*
 * Shrinks, colour-adjusts and blurs premultiplied ARGB images, each stage building a new Image or
 * handing back its input when it would change nothing. `filtered` chains them as downsample,
 * colour matrix, then blur, with the blur radius divided by the reduction factor. The blur runs
 * its three box radii each as two passes of one row routine that writes its output transposed. The
 * second pass therefore blurs columns and puts the picture back upright.
 */
#include "Platform/Images/ImageFilter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tilio {

namespace {

inline std::uint32_t pack(int a, int r, int g, int b) {
    return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(r) << 16) |
           (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}

// One box pass over each row of `src` (w × h), written transposed into `dst` (h × w).
void boxPassTransposed(const std::uint32_t* src, int w, int h, int radius, std::uint32_t* dst) {
    // Fixed-point 1/span, truncated. For radius 2: span 5, scale 65536/5 = 13107, and a full
    // window of 255s sums to 1275, so (1275·13107 + 32768) >> 16 = 255.
    const int span = 2 * radius + 1;
    const std::uint32_t scale = (1u << 16) / static_cast<std::uint32_t>(span);  // fixed-point 1/span
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* row = src + static_cast<std::size_t>(y) * w;
        std::uint32_t sa = 0, sr = 0, sg = 0, sb = 0;
        auto add = [&](std::uint32_t p, int sign) {
            if (sign > 0) {
                sa += p >> 24; sr += (p >> 16) & 0xFF; sg += (p >> 8) & 0xFF; sb += p & 0xFF;
            } else {
                sa -= p >> 24; sr -= (p >> 16) & 0xFF; sg -= (p >> 8) & 0xFF; sb -= p & 0xFF;
            }
        };
        // Primes the window for x = 0 with clamped indices, so positions left of the row repeat
        // its first pixel: edges are extended, not faded to transparent.
        for (int i = -radius; i <= radius; ++i) add(row[std::clamp(i, 0, w - 1)], 1);
        for (int x = 0; x < w; ++x) {
            auto round = [scale](std::uint32_t s) { return static_cast<int>((s * scale + (1u << 15)) >> 16); };
            // Writing at x·h + y lays the result out as h × w, which the second call (with w and h
            // swapped) reads as rows.
            dst[static_cast<std::size_t>(x) * h + y] =
                pack(std::min(round(sa), 255), std::min(round(sr), 255), std::min(round(sg), 255),
                     std::min(round(sb), 255));
            // Slides the window: adds the pixel entering at x+radius+1, clamped to the last one,
            // and removes the one leaving at x−radius, clamped to the first. Each removed pixel
            // was added earlier, so the unsigned sums never go below zero.
            add(row[std::min(x + radius + 1, w - 1)], 1);
            add(row[std::max(x - radius, 0)], -1);
        }
    }
}

// Box radii whose three passes approximate a Gaussian of standard deviation sigma.
std::array<int, 3> boxRadii(double sigma) {
    const int n = 3;
    // Box width whose three passes give variance sigma². For sigma 2: sqrt(17) ≈ 4.12, floored to
    // 4 and made odd, so lower = 3 and upper = 5.
    double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    int upper = lower + 2;
    // Number of passes that use the lower width. For sigma 2: (48 − 27 − 36 − 9)/(−16) = 1.5,
    // rounded to 2. That gives radii {1, 1, 2}.
    double m = std::round((12 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4));
    std::array<int, 3> radii{};
    // A width of 1 gives radius 0. Very small sigmas, such as 0.25, give {0, 0, 0}.
    for (int i = 0; i < n; ++i) radii[i] = ((i < m ? lower : upper) - 1) / 2;
    return radii;
}

}  // namespace

Image ImageFilter::colorControlled(const Image& image, ColorControls c) {
    // An identity control set returns the same pixel storage, not a copy.
    if (image.isNull() || c.isIdentity()) return image;
    // Straight components as one affine map per channel of (r, g, b).
    const double lr = 0.2125, lg = 0.7154, lb = 0.0721;
    const double s = c.saturation, k = c.contrast;
    double m[3][3];
    const double luma[3] = {lr, lg, lb};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) m[row][col] = k * ((1 - s) * luma[col] + (row == col ? s : 0));
    // Contrast scales about mid grey, since k·(v − 127.5) + 127.5 = k·v + (0.5 − 0.5k)·255.
    // Brightness is in units of full scale.
    const double offset = (0.5 - 0.5 * k + c.brightness) * 255;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(image.width()) * image.height());
    const std::uint32_t* in = image.data();
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::uint32_t p = in[i];
        int a = static_cast<int>(p >> 24);
        // Fully transparent pixels stay zero, which also avoids dividing by zero alpha below.
        if (a == 0) {
            out[i] = 0;
            continue;
        }
        // Works on straight colour, then clamps and multiplies back by the same alpha, so alpha is
        // never changed.
        double unpremultiply = 255.0 / a;
        double rgb[3] = {((p >> 16) & 0xFF) * unpremultiply, ((p >> 8) & 0xFF) * unpremultiply,
                         (p & 0xFF) * unpremultiply};
        int channel[3];
        for (int row = 0; row < 3; ++row) {
            double v = m[row][0] * rgb[0] + m[row][1] * rgb[1] + m[row][2] * rgb[2] + offset;
            channel[row] = static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0) * a / 255.0));
        }
        out[i] = pack(a, channel[0], channel[1], channel[2]);
    }
    return Image(image.width(), image.height(), std::move(out));
}

Image ImageFilter::blurred(const Image& image, double radius) {
    // The negated test also returns the input for a NaN radius.
    if (image.isNull() || !(radius > 0)) return image;
    const int w = image.width(), h = image.height();
    // The work is done on a copy because Image is immutable. Each pair of passes moves a → b → a,
    // so the result always ends in `a`.
    std::vector<std::uint32_t> a(image.data(), image.data() + static_cast<std::size_t>(w) * h);
    std::vector<std::uint32_t> b(a.size());
    for (int r : boxRadii(radius / 2)) {
        // Zero radii are skipped rather than run as a one-pixel copy.
        if (r <= 0) continue;
        boxPassTransposed(a.data(), w, h, r, b.data());
        boxPassTransposed(b.data(), h, w, r, a.data());
    }
    return Image(w, h, std::move(a));
}

Image ImageFilter::downsampled(const Image& image, int factor) {
    if (image.isNull() || factor <= 1) return image;
    const int w = image.width(), h = image.height();
    // Rounds up so partial blocks still produce pixels. For w = 10 and factor 4, ow = 3 and the
    // last column covers 2 pixels.
    const int ow = (w + factor - 1) / factor, oh = (h + factor - 1) / factor;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(ow) * oh);
    // Four channel sums per output column, reset for each output row.
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(ow) * 4);
    const std::uint32_t* in = image.data();
    for (int oy = 0; oy < oh; ++oy) {
        std::fill(sums.begin(), sums.end(), 0);
        const int y0 = oy * factor, y1 = std::min(y0 + factor, h);
        for (int y = y0; y < y1; ++y) {
            const std::uint32_t* row = in + static_cast<std::size_t>(y) * w;
            // `x` carries on from one block to the next across a source row instead of being
            // recomputed.
            for (int ox = 0, x = 0; ox < ow; ++ox) {
                std::uint32_t* s = &sums[static_cast<std::size_t>(ox) * 4];
                for (const int end = std::min(x + factor, w); x < end; ++x) {
                    std::uint32_t p = row[x];
                    s[0] += p >> 24; s[1] += (p >> 16) & 0xFF; s[2] += (p >> 8) & 0xFF; s[3] += p & 0xFF;
                }
            }
        }
        for (int ox = 0; ox < ow; ++ox) {
            // Area of the block clipped to the image. For w = 10, factor 4 and ox = 2: (10 − 8)
            // columns times the rows in the band.
            const int count = (std::min((ox + 1) * factor, w) - ox * factor) * (y1 - y0);
            const std::uint32_t* s = &sums[static_cast<std::size_t>(ox) * 4];
            // Adding count/2 rounds to nearest instead of truncating.
            auto avg = [count](std::uint32_t v) { return static_cast<int>((v + count / 2) / count); };
            out[static_cast<std::size_t>(oy) * ow + ox] = pack(avg(s[0]), avg(s[1]), avg(s[2]), avg(s[3]));
        }
    }
    return Image(ow, oh, std::move(out));
}

int ImageFilter::reductionFactor(double radius) {
    if (!(radius > 0)) return 1;
    // One reduction step per 8 of radius, within 1 to 6. Radius 20 gives 2, radius 5 gives 1, and
    // radius 100 gives 6.
    return std::clamp(static_cast<int>(radius / 8), 1, 6);
}

Image ImageFilter::filtered(const Image& image, double radius, ColorControls controls, int factor) {
    // Any factor not above 0 means the automatic choice.
    if (factor <= 0) factor = reductionFactor(radius);
    Image small = downsampled(image, factor);
    // Colour is applied on the reduced picture, so it touches fewer pixels. The radius is divided
    // because it is measured in source pixels.
    return blurred(colorControlled(small, controls), radius / factor);
}

}  // namespace tilio
