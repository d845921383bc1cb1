/*
 * Reads and writes PNG images as RgbaImage. encode writes 8-bit RGBA only. It filters each row
 * with whichever of the five filter types gives the smallest sum of its bytes taken as signed
 * values, deflates the result into one IDAT chunk, and wraps IHDR and IEND around it. decode walks
 * the chunks, checks each CRC, collects header, palette, transparency and image data, and inflates
 * the image data. It then undoes each row's filter against the previous, already restored row and
 * widens grey, grey-alpha, RGB and palette pixels to RGBA.
 */
#include "Platform/PngCodec.hpp"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tilio {

namespace {

// Every PNG stream begins with these eight bytes; hasSignature compares against them and encode
// writes them first.
constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Big-endian, as PNG stores its multi-byte integers; readU32 reads the same order.
void putU32(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

std::uint32_t readU32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// A chunk is its length, a four-character type, the data, then a CRC32 over the type and data
// only, which is why the CRC starts after the length.
void putChunk(std::string& out, const char type[5], std::string_view data) {
    putU32(out, static_cast<std::uint32_t>(data.size()));
    std::size_t start = out.size();
    out.append(type, 4);
    out.append(data);
    auto crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(out.size() - start));
    putU32(out, static_cast<std::uint32_t>(crc));
}

// Predicts from left (a), above (b) and upper-left (c): whichever is nearest to a + b - c,
// preferring a, then b, on ties. Example: a=10, b=20, c=15 gives p=15 with distances 5, 5 and 0,
// so c is chosen.
int paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Applies filter `type` to one row. `prior` is the previous raw row (zeros for the first).
void filterRow(int type, const std::uint8_t* row, const std::uint8_t* prior, std::size_t length, int bpp,
               std::uint8_t* out) {
    for (std::size_t i = 0; i < length; ++i) {
        // `bpp` is the number of bytes per pixel, so `a` and `c` are the same channel one pixel to
        // the left; before the first pixel they count as zero.
        int a = i >= static_cast<std::size_t>(bpp) ? row[i - bpp] : 0;
        int b = prior[i];
        int c = i >= static_cast<std::size_t>(bpp) ? prior[i - bpp] : 0;
        int predictor = 0;
        switch (type) {
            case 1: predictor = a; break;
            case 2: predictor = b; break;
            case 3: predictor = (a + b) / 2; break;
            case 4: predictor = paeth(a, b, c); break;
            default: break;
        }
        // The uint8_t cast makes the subtraction wrap modulo 256; the wrapping addition in
        // unfilterRow undoes it exactly.
        out[i] = static_cast<std::uint8_t>(row[i] - predictor);
    }
}

// Restores a row in place, left to right, so row[i - step] is already restored when byte i needs
// it; `prior` must be the previous restored row. Returns false for a type above 4.
bool unfilterRow(int type, std::uint8_t* row, const std::uint8_t* prior, std::size_t length, int bpp) {
    const std::size_t step = static_cast<std::size_t>(bpp);
    switch (type) {
        case 0: return true;
        case 1:
            for (std::size_t i = step; i < length; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - step]);
            return true;
        case 2:
            for (std::size_t i = 0; i < length; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
            return true;
        case 3:
            for (std::size_t i = 0; i < length; ++i) {
                int a = i >= step ? row[i - step] : 0;
                row[i] = static_cast<std::uint8_t>(row[i] + (a + prior[i]) / 2);
            }
            return true;
        case 4:
            // For the first pixel, left and upper-left are zero, and paeth(0, b, 0) always yields
            // b, so adding the byte above gives the same result.
            for (std::size_t i = 0; i < step && i < length; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
            for (std::size_t i = step; i < length; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + paeth(row[i - step], prior[i], prior[i - step]));
            return true;
        default: return false;
    }
}

Result<RgbaImage> failure(std::string message) { return Result<RgbaImage>::failure("PNG: " + std::move(message)); }

}  // namespace

bool PngCodec::hasSignature(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= signature.size() && std::memcmp(bytes.data(), signature.data(), signature.size()) == 0;
}

std::string PngCodec::encode(const RgbaImage& image) {
    // Four bytes per pixel; each row of `raw` carries one more byte in front for its filter type.
    const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
    std::string raw;
    raw.resize((stride + 1) * static_cast<std::size_t>(image.height));
    std::vector<std::uint8_t> zero(stride, 0), candidate(stride);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.pixels.data() + y * stride;
        // The first row is filtered against a row of zeros.
        const std::uint8_t* prior = y > 0 ? row - stride : zero.data();
        auto* out = reinterpret_cast<std::uint8_t*>(raw.data()) + y * (stride + 1);
        // Choose the filter with the smallest sum of absolute differences.
        std::uint64_t best = ~0ull;
        for (int type = 0; type <= 4; ++type) {
            filterRow(type, row, prior, stride, 4, candidate.data());
            std::uint64_t sum = 0;
            // Bytes are read as signed, so 0xFF counts as 1 rather than 255: small changes in
            // either direction give small sums.
            for (auto v : candidate) sum += static_cast<std::uint64_t>(std::abs(static_cast<std::int8_t>(v)));
            // The strict comparison keeps the lower type on ties, so type 0 wins when all sums are
            // equal.
            if (sum < best) {
                best = sum;
                out[0] = static_cast<std::uint8_t>(type);
                std::memcpy(out + 1, candidate.data(), stride);
            }
        }
    }
    // compressBound gives room for the worst case; the string is then cut to the size compress2
    // reports.
    uLongf compressedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string compressed(compressedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressedSize,
              reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 6);
    compressed.resize(compressedSize);

    std::string out(reinterpret_cast<const char*>(signature.data()), signature.size());
    std::string header;
    putU32(header, static_cast<std::uint32_t>(image.width));
    putU32(header, static_cast<std::uint32_t>(image.height));
    header += std::string{8, 6, 0, 0, 0};  // 8 bits, RGBA, deflate, adaptive filters, no interlace
    putChunk(out, "IHDR", header);
    putChunk(out, "IDAT", compressed);
    putChunk(out, "IEND", {});
    return out;
}

Result<RgbaImage> PngCodec::decode(std::span<const std::uint8_t> bytes) {
    if (!hasSignature(bytes)) return failure("not a PNG file");
    std::size_t offset = signature.size();
    std::uint32_t width = 0, height = 0;
    int depth = 0, colourType = -1;
    std::vector<std::uint8_t> idat;
    std::vector<std::array<std::uint8_t, 4>> palette;
    std::vector<std::uint8_t> paletteAlpha;
    bool sawEnd = false;
    while (!sawEnd) {
        // Each chunk needs 12 bytes for length, type and CRC. Both checks subtract from the
        // remaining size rather than add to the length, so a length near 2^32 is compared without
        // wrapping. Running out of bytes before IEND also fails here.
        if (bytes.size() - offset < 12) return failure("truncated chunk");
        std::uint32_t length = readU32(bytes.data() + offset);
        if (length > bytes.size() - offset - 12) return failure("truncated chunk");
        const std::uint8_t* type = bytes.data() + offset + 4;
        const std::uint8_t* data = type + 4;
        std::uint32_t crc = readU32(data + length);
        // The CRC covers the four type bytes plus `length` data bytes, starting at `type`.
        if (crc32(0, type, length + 4) != crc) return failure("chunk checksum mismatch");
        std::string_view name(reinterpret_cast<const char*>(type), 4);
        if (name == "IHDR") {
            if (length != 13) return failure("bad header");
            width = readU32(data);
            height = readU32(data + 4);
            depth = data[8];
            colourType = data[9];
            if (data[10] != 0 || data[11] != 0) return failure("unknown compression or filter method");
            if (data[12] != 0) return failure("interlaced images are not supported");
        } else if (name == "PLTE") {
            // Entries start opaque; bytes left over after the last whole triple are ignored.
            for (std::uint32_t i = 0; i + 2 < length; i += 3) palette.push_back({data[i], data[i + 1], data[i + 2], 255});
        } else if (name == "tRNS") {
            paletteAlpha.assign(data, data + length);
        } else if (name == "IDAT") {
            // Image data may be split over several IDAT chunks; they are joined into one zlib
            // stream.
            idat.insert(idat.end(), data, data + length);
        } else if (name == "IEND") {
            sawEnd = true;
        }
        // Chunks of any other type are only checked and skipped.
        offset += 12 + length;
    }
    if (width == 0 || height == 0) return failure("missing or empty header");
    // Multiplies in 64 bits, so the product of two 32-bit sizes cannot wrap before it is compared.
    if (static_cast<std::uint64_t>(width) * height > maxPixels) return failure("image too large");

    int channels = 0;
    switch (colourType) {
        case 0: channels = 1; break;
        case 2: channels = 3; break;
        // A palette image stores one index byte per pixel.
        case 3: channels = 1; break;
        case 4: channels = 2; break;
        case 6: channels = 4; break;
        default: return failure("unknown colour type");
    }
    if (!(depth == 8 || (depth == 16 && colourType != 3))) return failure("unsupported bit depth");
    if (colourType == 3 && palette.empty()) return failure("missing palette");
    // Applied only after every chunk has been read, so tRNS may come before or after PLTE; entries
    // beyond the alpha list stay opaque.
    for (std::size_t i = 0; i < paletteAlpha.size() && i < palette.size(); ++i) palette[i][3] = paletteAlpha[i];

    // For example, RGB at 16 bits gives 3 * 16 / 8 = 6 bytes per pixel.
    const int bpp = channels * depth / 8;
    const std::size_t stride = static_cast<std::size_t>(width) * bpp;
    // For example, 100 by 2 pixels of 8-bit RGBA gives a stride of 400 and 2 * 401 = 802 bytes.
    const std::size_t expected = (stride + 1) * height;
    // Deflate expands at most about 1032 to 1: data too short to fill the image is refused before allocating it.
    if (expected / 1032 > idat.size() + 64) return failure("corrupt image data");
    std::vector<std::uint8_t> raw(expected);
    uLongf rawSize = static_cast<uLongf>(raw.size());
    int status = uncompress(raw.data(), &rawSize, idat.data(), static_cast<uLong>(idat.size()));
    // The inflated data must fill the buffer exactly; too little changes rawSize, and too much
    // makes uncompress return an error.
    if (status != Z_OK || rawSize != raw.size()) return failure("corrupt image data");

    RgbaImage image = RgbaImage::filled(static_cast<int>(width), static_cast<int>(height));
    std::vector<std::uint8_t> zero(stride, 0);
    const std::uint8_t* prior = zero.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = raw.data() + y * (stride + 1);
        if (!unfilterRow(row[0], row + 1, prior, stride, bpp)) return failure("unknown row filter");
        const std::uint8_t* src = row + 1;
        std::uint8_t* dst = image.pixel(0, static_cast<int>(y));
        // Rows stay in place inside `raw`, so this pointer to the restored row remains valid as
        // the previous row for the next pass.
        prior = row + 1;
        if (colourType == 6 && depth == 8) {  // the form this codec writes
            std::memcpy(dst, src, stride);
            continue;
        }
        // step is 1 or 2; samples are big-endian, so with 16 bits the first byte of each sample is
        // its high byte.
        const int step = depth / 8;  // 16-bit samples keep their high byte
        for (std::uint32_t x = 0; x < width; ++x, dst += 4) {
            auto sample = [&](int c) { return src[(x * channels + c) * step]; };
            switch (colourType) {
                case 0: dst[0] = dst[1] = dst[2] = sample(0); dst[3] = 255; break;
                case 2: dst[0] = sample(0); dst[1] = sample(1); dst[2] = sample(2); dst[3] = 255; break;
                case 3: {
                    std::uint8_t index = src[x];
                    // One index beyond the palette fails the whole decode.
                    if (index >= palette.size()) return failure("palette index out of range");
                    std::memcpy(dst, palette[index].data(), 4);
                    break;
                }
                case 4: dst[0] = dst[1] = dst[2] = sample(0); dst[3] = sample(1); break;
                case 6: dst[0] = sample(0); dst[1] = sample(1); dst[2] = sample(2); dst[3] = sample(3); break;
            }
        }
    }
    return image;
}

}  // namespace tilio
