#include "Platform/Qt/QtImage.hpp"

#include <cstring>

namespace tilio {

QImage QtImage::wrap(const Image& image) {
    if (image.isNull()) return {};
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

}  // namespace tilio
