/*
 * Decodes a PNG file into a premultiplied ARGB Image, downscaling while reading by box-averaging.
 * libpng reports errors by jumping back to the setjmp point, which makes the decode return a null
 * Image. The libpng structs and all working buffers are owned by objects declared before that
 * point, so their destructors free them on every return. Each source row is read once into `row`
 * and summed into its output column's slot in `sums`. When the output row changes, `emit` divides
 * the sums into pixels and clears them.
 */
#include "Platform/Qt/PngThumbnailDecoder.hpp"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

namespace tilio {

namespace {

struct ReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Frees whatever libpng structs were created, on every exit path including after a jump.
    ~ReadState() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void ignoreWarning(png_structp, png_const_charp) {}
// libpng's error handler must not return, so it jumps back to the setjmp in `decode` with value 1.
void fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Everything the decode allocates before it may jump out of libpng.
struct Buffers {
    std::vector<png_byte> row;
    std::vector<std::uint64_t> sums;      // premultiplied channel sums of the output row being filled
    std::vector<std::uint32_t> columnOf;  // output column of each source column
    std::vector<std::uint32_t> columnCount;
    std::shared_ptr<std::uint32_t[]> pixels;
};

}  // namespace

Image PngThumbnailDecoder::decode(const std::string& path, int maxPixelSize) {
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return {};
    png_byte signature[8];
    if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) return {};

    ReadState state;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignoreWarning);
    if (!state.png) return {};
    state.info = png_create_info_struct(state.png);
    if (!state.info) return {};
    Buffers buffers;
    int outWidth = 0, outHeight = 0;
    if (setjmp(png_jmpbuf(state.png))) return {};

    // Declared dimensions beyond `maxSide` are refused by libpng before any pixel memory is
    // requested. Each ancillary chunk allocation is capped at 8 MiB.
    png_set_user_limits(state.png, maxSide, maxSide);
    png_set_chunk_malloc_max(state.png, 8u * 1024 * 1024);
    png_init_io(state.png, file.get());
    // The 8 signature bytes were already consumed by the fread above.
    png_set_sig_bytes(state.png, 8);
    png_read_info(state.png, state.info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(state.png, state.info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    // For example, 20000×20000 is 400,000,000 pixels, which exceeds 268,435,456, so the file is
    // refused.
    if (width == 0 || height == 0 || std::uint64_t(width) * height > maxPixels) return {};
    // The averaging below needs each row once, in final order, which interlaced passes do not
    // give.
    if (interlace != PNG_INTERLACE_NONE) return {};

    // Every form becomes 8-bit RGBA rows.
    png_set_expand(state.png);
    png_set_strip_16(state.png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(state.png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(state.png, state.info, PNG_INFO_tRNS))
        png_set_filler(state.png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(state.png, state.info);
    // After the transforms every row must be exactly 4 bytes per pixel, or the summing below would
    // misread it.
    if (png_get_rowbytes(state.png, state.info) != std::size_t(width) * 4) return {};

    const std::uint32_t longer = std::max(width, height);
    outWidth = int(width);
    outHeight = int(height);
    // For example, 4000×3000 with a limit of 256 gives scale 0.064 and an output of 256×192.
    if (maxPixelSize > 0 && longer > std::uint32_t(maxPixelSize)) {
        const double scale = double(maxPixelSize) / longer;
        outWidth = std::max(1, int(width * scale + 0.5));
        outHeight = std::max(1, int(height * scale + 0.5));
    }
    buffers.row.resize(std::size_t(width) * 4);
    buffers.sums.assign(std::size_t(outWidth) * 4, 0);
    buffers.columnOf.resize(width);
    buffers.columnCount.assign(outWidth, 0);
    for (std::uint32_t x = 0; x < width; ++x) {
        // For width 5 and outWidth 2, source columns 0–4 map to 0,0,0,1,1, so the column counts
        // are 3 and 2.
        buffers.columnOf[x] = std::uint32_t(std::uint64_t(x) * outWidth / width);
        ++buffers.columnCount[buffers.columnOf[x]];
    }
    buffers.pixels = std::make_shared_for_overwrite<std::uint32_t[]>(std::size_t(outWidth) * outHeight);

    int outRow = 0;
    std::uint32_t rowsInSums = 0;
    auto emit = [&] {
        std::uint32_t* out = buffers.pixels.get() + std::size_t(outRow) * outWidth;
        for (int x = 0; x < outWidth; ++x) {
            // Each sum covers columnCount source columns over rowsInSums rows. The division rounds
            // to nearest.
            const std::uint64_t n = std::uint64_t(buffers.columnCount[x]) * rowsInSums;
            const std::uint64_t* s = &buffers.sums[std::size_t(x) * 4];
            auto avg = [n](std::uint64_t sum) { return std::uint32_t((sum + n / 2) / n); };
            // The averaged premultiplied channels are packed as A in the top byte, then R, G and
            // B.
            out[x] = avg(s[3]) << 24 | avg(s[0]) << 16 | avg(s[1]) << 8 | avg(s[2]);
        }
        std::fill(buffers.sums.begin(), buffers.sums.end(), 0);
        rowsInSums = 0;
    };
    for (std::uint32_t y = 0; y < height; ++y) {
        png_read_row(state.png, buffers.row.data(), nullptr);
        // Consecutive source rows with the same target add into one output row. A change of target
        // flushes the finished one.
        const int target = int(std::uint64_t(y) * outHeight / height);
        if (target != outRow) {
            emit();
            outRow = target;
        }
        const png_byte* p = buffers.row.data();
        for (std::uint32_t x = 0; x < width; ++x, p += 4) {
            std::uint64_t* s = &buffers.sums[std::size_t(buffers.columnOf[x]) * 4];
            const std::uint32_t a = p[3];
            // Premultiplication with rounding: red 200 at alpha 128 gives (25600 + 127) / 255 =
            // 100.
            s[0] += (p[0] * a + 127) / 255;
            s[1] += (p[1] * a + 127) / 255;
            s[2] += (p[2] * a + 127) / 255;
            s[3] += a;
        }
        ++rowsInSums;
    }
    // The last output row is never flushed inside the loop.
    emit();
    // Trailing chunks are read here, and an error in them also ends in a null Image.
    png_read_end(state.png, nullptr);
    return Image(outWidth, outHeight, std::shared_ptr<const std::uint32_t[]>(std::move(buffers.pixels)));
}

}  // namespace tilio
