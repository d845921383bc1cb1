/*
 * Reads an icon file into an RGBA image sized for a requested pixel count. The file is read with a
 * size cap and offered first to BasicIconImageReader. Only if that fails, and the data holds no
 * image it refuses for size, does Qt's QImageReader try each image in the file, keeping the best
 * size found.
 */
#include "Platform/Qt/QtIconImageReader.hpp"

#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cstring>

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Images/BasicIconImageReader.hpp"

namespace tilio {

namespace {
// Smallest at least `pixels` wins; without one, the largest.
bool better(int candidate, int best, int pixels) {
    // With no best yet (side 0), any candidate wins. For pixels 64, a candidate of 128 beats a
    // best of 48, and a best of 128 then beats a candidate of 256.
    if (best <= 0) return true;
    const bool candidateFits = candidate >= pixels, bestFits = best >= pixels;
    if (candidateFits != bestFits) return candidateFits;
    return candidateFits ? candidate < best : candidate > best;
}

int sideOf(const QImage& image) { return std::max(image.width(), image.height()); }
}  // namespace

std::optional<RgbaImage> QtIconImageReader::read(const std::filesystem::path& file, int pixels) const {
    const auto bytes = AtomicFile::read(file, BasicIconImageReader::largestFile);
    if (!bytes) return std::nullopt;
    const std::span data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    if (auto image = BasicIconImageReader::decode(data, pixels)) return image;
    // The plug-ins would decode a refused image whole.
    if (BasicIconImageReader::holdsOversizedImage(data)) return std::nullopt;

    const QString name = QString::fromStdString(file.string());
    // At least one pass, even when the reader reports no count.
    const int count = std::max(QImageReader(name).imageCount(), 1);
    QImage best;
    // The icns plug-in reports no size before decoding, and reads the image
    // it was sent to only on a fresh reader.
    for (int i = 0; i < count; ++i) {
        QImageReader reader(name);
        if (count > 1 && !reader.jumpToImage(i)) continue;
        // Images whose reported size exceeds the limit are skipped without decoding. Images that
        // report no size are decoded.
        if (const QSize size = reader.size(); size.isValid() && std::max(size.width(), size.height()) >
                                                                  int(BasicIconImageReader::largestSide))
            continue;
        QImage image = reader.read();
        if (!image.isNull() && better(sideOf(image), sideOf(best), pixels)) best = std::move(image);
    }
    if (best.isNull()) return std::nullopt;

    best = best.convertToFormat(QImage::Format_RGBA8888);
    RgbaImage result = RgbaImage::filled(best.width(), best.height());
    for (int y = 0; y < best.height(); ++y)
        std::memcpy(result.pixel(0, y), best.constScanLine(y), static_cast<std::size_t>(best.width()) * 4);
    return result;
}

}  // namespace tilio
