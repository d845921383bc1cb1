/*
 * Encodes straight RGBA into PNG bytes and decodes PNG into either a straight RgbaImage or a
 * premultiplied Image. Decoding runs in two steps. `readLayout` walks every chunk, verifying
 * checksums, header, colour type, depth and a size bound before any pixel buffer is allocated.
 * `inflateRows` then streams the zlib data a row at a time through `unfilterRow` into a per-row
 * callback that converts the pixels. Encoding picks a filter per row, deflates the whole filtered
 * buffer at once and writes an IHDR, one IDAT and an IEND chunk. Interlaced files are refused, and
 * 16-bit samples keep only their high byte.
 */
#include "Platform/Images/PngCodec.hpp"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tilio {

namespace {

constexpr std::array<std::uint8_t, 8> pngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// PNG stores integers big-endian, most significant byte first.
void putU32(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

std::uint32_t readPngU32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The CRC covers the type and data but not the length, hence the start offset taken after writing
// the length.
void putChunk(std::string& out, const char type[5], std::string_view data) {
    putU32(out, static_cast<std::uint32_t>(data.size()));
    std::size_t start = out.size();
    out.append(type, 4);
    out.append(data);
    auto crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(out.size() - start));
    putU32(out, static_cast<std::uint32_t>(crc));
}

// Returns whichever of left (a), above (b) or upper-left (c) is closest to a + b − c, preferring
// a, then b. For a = 10, b = 20, c = 15: p = 15, and c is exact.
int paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Applies filter `type` to one row. `prior` is the previous raw row (zeros for the first).
void filterRow(int type, const std::uint8_t* row, const std::uint8_t* prior, std::size_t length, int bpp,
               std::uint8_t* out) {
    // `a` is the same byte of the previous pixel (bpp back) and `c` is the byte above it. Both are
    // zero within the first pixel.
    for (std::size_t i = 0; i < length; ++i) {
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
        // The difference wraps modulo 256; `unfilterRow` adds the predictor back with the same
        // wrap.
        out[i] = static_cast<std::uint8_t>(row[i] - predictor);
    }
}

// Reverses the filter in place, left to right, so `row[i - step]` is already decoded when used.
// Types above 4 return false.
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
                // The average is taken in int before adding, so 255 + 255 does not wrap before
                // halving.
                row[i] = static_cast<std::uint8_t>(row[i] + (a + prior[i]) / 2);
            }
            return true;
        case 4:
            // For the first pixel a and c are zero, and paeth(0, b, 0) always yields b. That is
            // why a plain add of the prior byte is used.
            for (std::size_t i = 0; i < step && i < length; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
            for (std::size_t i = step; i < length; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + paeth(row[i - step], prior[i], prior[i - step]));
            return true;
        default: return false;
    }
}

Result<RgbaImage> failure(std::string message) { return Result<RgbaImage>::failure("PNG: " + std::move(message)); }

// A checked file, ready to inflate: its header, palette and image data chunks.
struct Layout {
    // For a 100-pixel-wide 16-bit RGB image: stride 100·3·16/8 = 600 bytes and 6 bytes per pixel.
    std::uint32_t width = 0, height = 0;
    int depth = 0, colourType = -1, channels = 0;
    std::vector<std::array<std::uint8_t, 4>> palette;
    // Spans point into the caller's bytes without copying, so those bytes must outlive the layout.
    std::vector<std::span<const std::uint8_t>> data;
    std::size_t stride() const { return static_cast<std::size_t>(width) * channels * depth / 8; }
    int bytesPerPixel() const { return channels * depth / 8; }
};

// Every chunk's checksum, the header and the size are checked before anything large is allocated.
std::optional<std::string> readLayout(std::span<const std::uint8_t> bytes, Layout& layout) {
    if (!PngCodec::hasSignature(bytes)) return "not a PNG file";
    std::size_t offset = pngSignature.size();
    std::vector<std::uint8_t> paletteAlpha;
    std::size_t dataBytes = 0;
    bool sawEnd = false;
    while (!sawEnd) {
        // Needs 12 bytes for length, type and CRC. Offset never passes the size, because each step
        // below advances by at most what was checked, so the subtraction cannot wrap.
        if (bytes.size() - offset < 12) return "truncated chunk";
        std::uint32_t length = readPngU32(bytes.data() + offset);
        // Compared against what remains rather than summing offset + length, which could overflow.
        if (length > bytes.size() - offset - 12) return "truncated chunk";
        const std::uint8_t* type = bytes.data() + offset + 4;
        const std::uint8_t* data = type + 4;
        std::uint32_t crc = readPngU32(data + length);
        if (crc32(0, type, length + 4) != crc) return "chunk checksum mismatch";
        std::string_view name(reinterpret_cast<const char*>(type), 4);
        if (name == "IHDR") {
            if (length != 13) return "bad header";
            layout.width = readPngU32(data);
            layout.height = readPngU32(data + 4);
            layout.depth = data[8];
            layout.colourType = data[9];
            if (data[10] != 0 || data[11] != 0) return "unknown compression or filter method";
            if (data[12] != 0) return "interlaced images are not supported";
        } else if (name == "PLTE") {
            // Three bytes per entry; a trailing partial entry is ignored. Alpha stays 255 unless
            // tRNS sets it.
            for (std::uint32_t i = 0; i + 2 < length; i += 3)
                layout.palette.push_back({data[i], data[i + 1], data[i + 2], 255});
        } else if (name == "tRNS") {
            // Only applied to palette entries below, so for other colour types tRNS has no effect.
            paletteAlpha.assign(data, data + length);
        } else if (name == "IDAT") {
            layout.data.emplace_back(data, length);
            dataBytes += length;
        } else if (name == "IEND") {
            // Chunks after IEND are never read. Unrecognised chunks are skipped, but their
            // checksums are still verified.
            sawEnd = true;
        }
        offset += 12 + length;
    }
    if (layout.width == 0 || layout.height == 0) return "missing or empty header";
    // The product is taken in 64 bits so large sides cannot wrap it.
    if (static_cast<std::uint64_t>(layout.width) * layout.height > PngCodec::maxPixels) return "image too large";
    // A palette image stores one index per pixel, hence one channel.
    switch (layout.colourType) {
        case 0: layout.channels = 1; break;
        case 2: layout.channels = 3; break;
        case 3: layout.channels = 1; break;
        case 4: layout.channels = 2; break;
        case 6: layout.channels = 4; break;
        default: return "unknown colour type";
    }
    const int depth = layout.depth;
    // Depths 1, 2 and 4 are refused, as is a 16-bit palette, so every sample is a whole number of
    // bytes.
    if (!(depth == 8 || (depth == 16 && layout.colourType != 3))) return "unsupported bit depth";
    if (layout.colourType == 3 && layout.palette.empty()) return "missing palette";
    for (std::size_t i = 0; i < paletteAlpha.size() && i < layout.palette.size(); ++i)
        layout.palette[i][3] = paletteAlpha[i];
    // Deflate expands at most about 1032 to 1: data too short to fill the image is refused before allocating it.
    if ((layout.stride() + 1) * layout.height / 1032 > dataBytes + 64) return "corrupt image data";
    return std::nullopt;
}

// One unfiltered row as straight RGBA; false for a palette index out of range.
bool rowToRgba(const Layout& layout, const std::uint8_t* src, std::uint8_t* dst) {
    const int channels = layout.channels, colourType = layout.colourType;
    // A step of 2 for 16-bit samples picks the first byte of each, the most significant in PNG
    // order.
    const int step = layout.depth / 8;  // 16-bit samples keep their high byte
    for (std::uint32_t x = 0; x < layout.width; ++x, dst += 4) {
        auto sample = [&](int c) { return src[(x * channels + c) * step]; };
        switch (colourType) {
            case 0: dst[0] = dst[1] = dst[2] = sample(0); dst[3] = 255; break;
            case 2: dst[0] = sample(0); dst[1] = sample(1); dst[2] = sample(2); dst[3] = 255; break;
            case 3: {
                // Palette images are 8-bit only, so each pixel's index is one byte.
                std::uint8_t index = src[x];
                if (index >= layout.palette.size()) return false;
                std::memcpy(dst, layout.palette[index].data(), 4);
                break;
            }
            case 4: dst[0] = dst[1] = dst[2] = sample(0); dst[3] = sample(1); break;
            case 6: dst[0] = sample(0); dst[1] = sample(1); dst[2] = sample(2); dst[3] = sample(3); break;
        }
    }
    return true;
}

bool isStraightRgba8(const Layout& layout) { return layout.colourType == 6 && layout.depth == 8; }

// Inflates the image data a row at a time (two rows in memory, never the
// whole image) and hands each unfiltered row to `row(y, bytes)`, which
// answers an error or nothing. The data must end exactly after the last row.
template <class Row>
std::optional<std::string> inflateRows(const Layout& layout, Row&& row) {
    // The zero-initialised stream leaves zlib's default allocators. The End guard calls inflateEnd
    // on every return path.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return "corrupt image data";
    struct End {
        z_stream& s;
        ~End() { inflateEnd(&s); }
    } end{stream};
    std::size_t nextChunk = 0;
    // Skips empty IDAT chunks and reports whether any input remains.
    auto feed = [&] {
        while (stream.avail_in == 0 && nextChunk < layout.data.size()) {
            stream.next_in = const_cast<Bytef*>(layout.data[nextChunk].data());
            stream.avail_in = static_cast<uInt>(layout.data[nextChunk].size());
            ++nextChunk;
        }
        return stream.avail_in > 0;
    };
    // Fills `out` completely; true when the stream ended doing so (or had ended before).
    bool ended = false;
    auto fill = [&](std::uint8_t* out, std::size_t length) -> bool {
        stream.next_out = out;
        stream.avail_out = static_cast<uInt>(length);
        while (stream.avail_out > 0) {
            // The stream ending before the buffer is full means the data is too short.
            if (ended) return false;
            const bool hasInput = feed();
            const int status = inflate(&stream, Z_NO_FLUSH);
            if (status == Z_STREAM_END) ended = true;
            else if (status == Z_BUF_ERROR && !hasInput) return false;
            else if (status != Z_OK && status != Z_BUF_ERROR) return false;
        }
        return true;
    };
    const std::size_t stride = layout.stride();
    const int bpp = layout.bytesPerPixel();
    // Each row carries its filter-type byte ahead of its pixels. The second row starts as zeros so
    // the first row's up predictors see zero.
    std::vector<std::uint8_t> rows(2 * (stride + 1), 0);
    std::uint8_t* current = rows.data();
    std::uint8_t* prior = rows.data() + stride + 1;  // zeros before the first row
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        if (!fill(current, stride + 1)) return "corrupt image data";
        // `current[0]` is the filter type and the pixels start at `current + 1`. The same offset
        // holds for the prior row.
        if (!unfilterRow(current[0], current + 1, prior + 1, stride, bpp)) return "unknown row filter";
        if (auto error = row(y, current + 1)) return error;
        // The row just unfiltered becomes the prior for the next one.
        std::swap(current, prior);
    }
    // Nothing may follow the last row but the end of the stream.
    std::uint8_t extra = 0;
    // Inflates into a one-byte buffer: any byte produced means trailing image data. Running out of
    // input before Z_STREAM_END means a truncated stream.
    while (!ended) {
        stream.next_out = &extra;
        stream.avail_out = 1;
        const bool hasInput = feed();
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (stream.avail_out == 0) return "corrupt image data";
        if (status == Z_STREAM_END) ended = true;
        else if (status != Z_OK || !hasInput) return "corrupt image data";
    }
    return std::nullopt;
}

}  // namespace

bool PngCodec::hasSignature(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= pngSignature.size() && std::memcmp(bytes.data(), pngSignature.data(), pngSignature.size()) == 0;
}

std::string PngCodec::encode(const RgbaImage& image) {
    // Reads rows of width × 4 bytes from `image.pixels`, top to bottom.
    const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
    std::string raw;
    raw.resize((stride + 1) * static_cast<std::size_t>(image.height));
    // The zero row serves as the prior for row 0, matching what the decoder assumes.
    std::vector<std::uint8_t> zero(stride, 0), candidate(stride);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.pixels.data() + y * stride;
        const std::uint8_t* prior = y > 0 ? row - stride : zero.data();
        auto* out = reinterpret_cast<std::uint8_t*>(raw.data()) + y * (stride + 1);
        // Choose the filter with the smallest sum of absolute differences.
        std::uint64_t best = ~0ull;
        for (int type = 0; type <= 4; ++type) {
            filterRow(type, row, prior, stride, 4, candidate.data());
            std::uint64_t sum = 0;
            for (auto v : candidate) sum += static_cast<std::uint64_t>(std::abs(static_cast<std::int8_t>(v)));
            // The strict comparison keeps the lower type on a tie, so filter 0 wins equal sums.
            if (sum < best) {
                best = sum;
                out[0] = static_cast<std::uint8_t>(type);
                std::memcpy(out + 1, candidate.data(), stride);
            }
        }
    }
    // compressBound is zlib's worst-case size for the input. The buffer is then cut to what
    // compress2 reports, at level 6.
    uLongf compressedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string compressed(compressedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressedSize,
              reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 6);
    compressed.resize(compressedSize);

    std::string out(reinterpret_cast<const char*>(pngSignature.data()), pngSignature.size());
    std::string header;
    putU32(header, static_cast<std::uint32_t>(image.width));
    putU32(header, static_cast<std::uint32_t>(image.height));
    // Bit depth 8, colour type 6, compression 0, filter method 0, interlace 0.
    header += std::string{8, 6, 0, 0, 0};  // 8 bits, RGBA, deflate, adaptive filters, no interlace
    putChunk(out, "IHDR", header);
    putChunk(out, "IDAT", compressed);
    putChunk(out, "IEND", {});
    return out;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> PngCodec::dimensions(std::span<const std::uint8_t> bytes) {
    // The header is the first chunk: its length (13), its type, then width and height.
    if (!hasSignature(bytes) || bytes.size() < pngSignature.size() + 16) return std::nullopt;
    const std::uint8_t* chunk = bytes.data() + pngSignature.size();
    if (readPngU32(chunk) != 13 || std::memcmp(chunk + 4, "IHDR", 4) != 0) return std::nullopt;
    return std::pair(readPngU32(chunk + 8), readPngU32(chunk + 12));
}

Result<RgbaImage> PngCodec::decode(std::span<const std::uint8_t> bytes) {
    Layout layout;
    if (auto error = readLayout(bytes, layout)) return failure(*error);
    // The full image is allocated only after readLayout has bounded its size.
    RgbaImage image = RgbaImage::filled(static_cast<int>(layout.width), static_cast<int>(layout.height));
    const auto error = inflateRows(layout, [&](std::uint32_t y, const std::uint8_t* row) -> std::optional<std::string> {
        std::uint8_t* dst = image.pixel(0, static_cast<int>(y));
        // An 8-bit RGBA row is already straight RGBA, so it is copied as is.
        if (isStraightRgba8(layout)) std::memcpy(dst, row, layout.stride());  // the form this codec writes
        else if (!rowToRgba(layout, row, dst)) return "palette index out of range";
        return std::nullopt;
    });
    if (error) return failure(*error);
    return image;
}

Result<Image> PngCodec::decodeImage(std::span<const std::uint8_t> bytes) { return decodeImage(bytes, nullptr, 0); }

Result<Image> PngCodec::decodeImage(std::span<const std::uint8_t> bytes, std::shared_ptr<std::uint32_t[]> storage,
                                    std::size_t capacity) {
    auto imageFailure = [](const std::string& message) { return Result<Image>::failure("PNG: " + message); };
    Layout layout;
    if (auto error = readLayout(bytes, layout)) return imageFailure(*error);
    const std::size_t count = static_cast<std::size_t>(layout.width) * layout.height;
    // A caller's buffer is used when it holds at least width × height pixels, and the returned
    // Image then shares it. Otherwise fresh, uncleared storage is allocated.
    if (!storage || capacity < count) storage = std::make_shared_for_overwrite<std::uint32_t[]>(count);
    // Scratch space for converting one row; it is empty when rows need no conversion.
    std::vector<std::uint8_t> rgba(isStraightRgba8(layout) ? 0 : static_cast<std::size_t>(layout.width) * 4);
    std::uint32_t* out = storage.get();
    const auto error = inflateRows(layout, [&](std::uint32_t y, const std::uint8_t* row) -> std::optional<std::string> {
        const std::uint8_t* p = row;
        if (!isStraightRgba8(layout)) {
            if (!rowToRgba(layout, row, rgba.data())) return "palette index out of range";
            p = rgba.data();
        }
        std::uint32_t* dst = out + static_cast<std::size_t>(y) * layout.width;
        // Each straight RGBA quad becomes one premultiplied ARGB word.
        for (std::uint32_t x = 0; x < layout.width; ++x, p += 4) dst[x] = RgbaImage::premultiplied(p);
        return std::nullopt;
    });
    // On failure, rows already decoded stay written in the storage, including a caller-supplied
    // buffer.
    if (error) return imageFailure(*error);
    return Image(static_cast<int>(layout.width), static_cast<int>(layout.height),
                 std::shared_ptr<const std::uint32_t[]>(std::move(storage)));
}

}  // namespace tilio
