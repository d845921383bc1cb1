/*
 * Moves pixels between the core Image (premultiplied ARGB32, rows exactly width × 4 bytes) and
 * QImage. `wrap` borrows, `fromQImage` copies and `adopt` takes over a QImage's buffer when its
 * layout already matches. `blank` gives cleared canvases, taking large ones from the large-block
 * allocator, whose freed block is returned through QImage's cleanup callback.
 */
#include "Platform/Qt/QtImage.hpp"

#include <cstring>
#include <memory>

#include "Platform/Memory/LargeBlockAllocator.hpp"

namespace tilio {

QImage QtImage::wrap(const Image& image) {
    if (image.isNull()) return {};
    // No copy is made: the QImage points into the Image's pixels, so it must not outlive that
    // Image.
    return QImage(reinterpret_cast<const uchar*>(image.data()), image.width(), image.height(),
                  image.width() * 4, QImage::Format_ARGB32_Premultiplied);
}

Image QtImage::fromQImage(const QImage& source) {
    if (source.isNull()) return {};
    QImage image = source.format() == QImage::Format_ARGB32_Premultiplied
                       ? source
                       : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * w, image.constScanLine(y), std::size_t(w) * 4);
    return Image(w, h, std::move(pixels));
}

Image QtImage::adopt(QImage&& source) {
    // Only an unpadded premultiplied ARGB32 image can be shared as is. Anything else is converted
    // and copied.
    if (source.format() != QImage::Format_ARGB32_Premultiplied || source.bytesPerLine() != source.width() * 4)
        return fromQImage(source);
    // Held const, the image never detaches: the pixels stay where they are for as long as the Image lives.
    auto held = std::make_shared<const QImage>(std::move(source));
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(held->constBits());
    const int w = held->width(), h = held->height();
    // An aliasing pointer: it keeps the QImage alive and points at its pixels.
    return Image(w, h, std::shared_ptr<const std::uint32_t[]>(std::move(held), pixels));
}

QImage QtImage::blank(QSize pixels) {
    const auto bytes = std::size_t(pixels.width()) * std::size_t(pixels.height()) * 4;
    // Small images are ordinary QImages filled transparent. Only sizes of at least one large-block
    // page use the allocator.
    if (pixels.isEmpty() || bytes < largeBlockPageBytes) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }
    struct Block {
        void* data;
        std::size_t bytes;
    };
    auto* block = new Block{allocateLargeBlock(bytes), bytes};  // fresh mappings read as zero: transparent
    return QImage(
        static_cast<uchar*>(block->data), pixels.width(), pixels.height(), qsizetype(pixels.width()) * 4,
        QImage::Format_ARGB32_Premultiplied,
        [](void* info) {
            auto* b = static_cast<Block*>(info);
            freeLargeBlock(b->data, b->bytes);
            delete b;
        },
        block);
}

}  // namespace tilio
