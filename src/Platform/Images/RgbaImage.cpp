/*
 * Implements filling, resampling and conversion between straight RGBA bytes and the premultiplied
 * drawn form. Resampling turns every pixel into premultiplied floats and builds, for each axis, a
 * list of source indexes and weights per output index. A horizontal pass then fills a float buffer
 * of the new width by the old height, and a vertical pass reads that buffer. Its sums are divided
 * back to straight 8-bit values. Both conversions to and from Image work pixel by pixel in row
 * order.
 */
#include "Platform/Images/RgbaImage.hpp"

#include <algorithm>
#include <cmath>

namespace tilio {

namespace {

// Colour channels keep their 0..255 scale multiplied by alpha in 0..1, and alpha stays in 0..1;
// straight (200, 100, 0, 128) becomes about (100.4, 50.2, 0, 0.502).
struct Premultiplied {
    float r, g, b, a;
};

// Assumes `pixels` holds width * height * 4 bytes and yields one entry per pixel in row order.
std::vector<Premultiplied> premultiply(const RgbaImage& image) {
    std::vector<Premultiplied> out(static_cast<std::size_t>(image.width) * image.height);
    const std::uint8_t* p = image.pixels.data();
    for (auto& px : out) {
        float a = p[3] / 255.0f;
        px = {p[0] * a, p[1] * a, p[2] * a, a};
        p += 4;
    }
    return out;
}

// Undoes premultiplication with rounding and a 0..255 clamp, so r 100.4 at alpha 0.502 stores 200.
// Zero or negative alpha stores four zero bytes rather than dividing by zero.
void store(std::uint8_t* dst, Premultiplied px) {
    if (px.a <= 0.0f) {
        dst[0] = dst[1] = dst[2] = dst[3] = 0;
        return;
    }
    auto channel = [](float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    dst[0] = channel(px.r / px.a);
    dst[1] = channel(px.g / px.a);
    dst[2] = channel(px.b / px.a);
    dst[3] = channel(px.a * 255.0f);
}

// One axis of the resampling: for each output index, source indexes and weights.
struct Tap {
    int index;
    float weight;
};

// Returns `to` lists, so `to` must be positive; scaled only calls this when both sizes are
// non-empty. The shrinking branch's weights sum to 1 for each output.
std::vector<std::vector<Tap>> taps(int from, int to) {
    std::vector<std::vector<Tap>> result(static_cast<std::size_t>(to));
    const double ratio = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        auto& list = result[static_cast<std::size_t>(i)];
        if (from > to) {
            // Area average over [i*ratio, (i+1)*ratio).
            double start = i * ratio, end = (i + 1) * ratio;
            // Shrinking 3 to 2 gives ratio 1.5: output 0 covers [0, 1.5), so source 0 gets 1/1.5 =
            // 0.667 and source 1 gets 0.5/1.5 = 0.333. The `s < from` test keeps a rounded-up end
            // inside the source.
            for (int s = static_cast<int>(std::floor(start)); s < static_cast<int>(std::ceil(end)) && s < from; ++s) {
                double overlap = std::min(end, s + 1.0) - std::max(start, static_cast<double>(s));
                if (overlap > 0) list.push_back({s, static_cast<float>(overlap / ratio)});
            }
        } else {
            // Maps the output pixel's centre into source coordinates. Growing 2 to 4, output 0 has
            // centre -0.25, s0 -1 and t 0.75. Both taps clamp to index 0, so edge pixels repeat
            // instead of reading outside.
            double centre = (i + 0.5) * ratio - 0.5;
            int s0 = static_cast<int>(std::floor(centre));
            double t = centre - s0;
            int a = std::clamp(s0, 0, from - 1), b = std::clamp(s0 + 1, 0, from - 1);
            list.push_back({a, static_cast<float>(1.0 - t)});
            list.push_back({b, static_cast<float>(t)});
        }
    }
    return result;
}

}  // namespace

// Negative sizes become 0. Bytes are taken from most to least significant as R, G, B, A. A zero
// colour skips the loop because resize already zero-fills.
RgbaImage RgbaImage::filled(int width, int height, std::uint32_t rgba) {
    RgbaImage image;
    image.width = std::max(width, 0);
    image.height = std::max(height, 0);
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    if (rgba == 0) return image;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = static_cast<std::uint8_t>(rgba >> 24);
        image.pixels[i + 1] = static_cast<std::uint8_t>(rgba >> 16);
        image.pixels[i + 2] = static_cast<std::uint8_t>(rgba >> 8);
        image.pixels[i + 3] = static_cast<std::uint8_t>(rgba);
    }
    return image;
}

// The output is sized (and clamped) by filled, so an empty source or target gives transparent
// pixels. An unchanged size copies the bytes exactly, avoiding the float round trip.
RgbaImage RgbaImage::scaled(int newWidth, int newHeight) const {
    RgbaImage out = filled(newWidth, newHeight);
    if (isEmpty() || out.isEmpty()) return out;
    if (newWidth == width && newHeight == height) {
        out.pixels = pixels;
        return out;
    }
    // The horizontal pass runs first over the full source height; the vertical taps then index
    // rows of that intermediate buffer, whose stride is newWidth.
    const auto source = premultiply(*this);
    const auto xTaps = taps(width, newWidth);
    const auto yTaps = taps(height, newHeight);

    // Horizontal pass into a float buffer of newWidth x height, then vertical.
    std::vector<Premultiplied> rows(static_cast<std::size_t>(newWidth) * height);
    for (int y = 0; y < height; ++y) {
        const Premultiplied* src = source.data() + static_cast<std::size_t>(y) * width;
        Premultiplied* dst = rows.data() + static_cast<std::size_t>(y) * newWidth;
        for (int x = 0; x < newWidth; ++x) {
            Premultiplied sum{0, 0, 0, 0};
            for (const Tap& tap : xTaps[static_cast<std::size_t>(x)]) {
                const Premultiplied& s = src[tap.index];
                sum.r += s.r * tap.weight;
                sum.g += s.g * tap.weight;
                sum.b += s.b * tap.weight;
                sum.a += s.a * tap.weight;
            }
            dst[x] = sum;
        }
    }
    for (int y = 0; y < newHeight; ++y) {
        for (int x = 0; x < newWidth; ++x) {
            Premultiplied sum{0, 0, 0, 0};
            for (const Tap& tap : yTaps[static_cast<std::size_t>(y)]) {
                const Premultiplied& s = rows[static_cast<std::size_t>(tap.index) * newWidth + x];
                sum.r += s.r * tap.weight;
                sum.g += s.g * tap.weight;
                sum.b += s.b * tap.weight;
                sum.a += s.a * tap.weight;
            }
            store(out.pixel(x, y), sum);
        }
    }
    return out;
}

// The writer lambda fills width * height words in row order through premultiplied().
Image RgbaImage::toImage() const {
    if (isEmpty()) return {};
    return Image::written(width, height, [this](std::uint32_t* out) {
        const std::uint8_t* p = pixels.data();
        for (std::size_t i = 0, n = static_cast<std::size_t>(width) * height; i < n; ++i, p += 4)
            out[i] = premultiplied(p);
        return true;
    });
}

// Rounds when dividing out alpha and caps at 255, with zero alpha giving black. Straight 200 at
// alpha 128 premultiplies to 100, and (100 * 255 + 64) / 128 gives 199 back.
RgbaImage RgbaImage::fromImage(const Image& image) {
    if (image.isNull()) return {};
    RgbaImage out = filled(image.width(), image.height());
    std::uint8_t* p = out.pixels.data();
    const std::uint32_t* src = image.data();
    for (std::size_t i = 0, n = static_cast<std::size_t>(image.width()) * image.height(); i < n; ++i, p += 4) {
        const std::uint32_t v = src[i], a = v >> 24;
        auto unmul = [a](std::uint32_t c) { return a ? std::min<std::uint32_t>(255, (c * 255 + a / 2) / a) : 0; };
        p[0] = static_cast<std::uint8_t>(unmul((v >> 16) & 0xFF));
        p[1] = static_cast<std::uint8_t>(unmul((v >> 8) & 0xFF));
        p[2] = static_cast<std::uint8_t>(unmul(v & 0xFF));
        p[3] = static_cast<std::uint8_t>(a);
    }
    return out;
}

}  // namespace tilio
