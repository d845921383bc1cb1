/*
 * Produces the five poof frames, either by reading them from the resources' Poof folder or by
 * painting them from a fixed table of puffs. loadBundled builds each file name through bundledPath
 * and keeps the set only when all five decode, so it returns either five frames or none. make
 * paints every frame on a transparent premultiplied square. As the frame index rises, the same
 * puffs spread further, grow and fade, and stray specks are added from the second frame on.
 */
#include "Views/Uninstaller/UninstallPoofFrames.hpp"

#include <QPainter>
#include <QRadialGradient>
#include <cmath>

namespace tilio {

namespace {

// One puff. distance and radius are fractions of the image side, which make scales each frame by
// spread and growth.
struct Puff {
    double angle;     // radians
    double distance;  // of the side, at the first frame
    double radius;    // of the side, at the first frame
};

// A fixed scatter of puffs around the centre (the same every poof).
constexpr Puff puffs[] = {
    {0.0, 0.0, 0.20},   {0.3, 0.18, 0.15},  {1.2, 0.2, 0.16},  {2.1, 0.17, 0.14}, {2.9, 0.2, 0.15},
    {3.8, 0.18, 0.16},  {4.6, 0.21, 0.14},  {5.5, 0.17, 0.15}, {0.8, 0.3, 0.1},   {2.5, 0.32, 0.1},
    {4.1, 0.3, 0.11},   {5.9, 0.31, 0.09},
};

}  // namespace

std::filesystem::path UninstallPoofFrames::bundledPath(const std::filesystem::path& resources, int number) {
    // For number 3 this gives resources/Poof/poof3.png.
    return resources / "Poof" / ("poof" + std::to_string(number) + ".png");
}

std::vector<QImage> UninstallPoofFrames::loadBundled(const std::filesystem::path& resources) {
    std::vector<QImage> frames;
    for (int number = 1; number <= 5; ++number) {
        QImage frame(QString::fromStdString(bundledPath(resources, number).string()));
        // A file that fails to decode is skipped. The rest are converted to the same premultiplied
        // format that make paints in.
        if (!frame.isNull()) frames.push_back(frame.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    // A partial set is dropped, so a partial set is never returned.
    if (frames.size() != 5) frames.clear();
    return frames;
}

std::vector<QImage> UninstallPoofFrames::make(int side) {
    std::vector<QImage> frames;
    // Sides below 8 pixels are raised to 8.
    side = std::max(side, 8);
    for (int frame = 0; frame < 5; ++frame) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QPointF centre(side / 2.0, side / 2.0);
        // Each frame spreads further, grows its puffs and lets them thin out.
        const double spread = 0.6 + frame * 0.3;
        // Frame 0 has spread 0.6, growth 0.8 and density 1.0. Frame 4 has spread 1.8, growth 1.2
        // and density 0.32.
        const double growth = 0.8 + frame * 0.1;
        const double density = 1.0 - frame * 0.17;
        for (const Puff& puff : puffs) {
            // The radius is capped at 22% of the side. With side 264, the centre puff (0.20) in
            // frame 4 would be 63.4 pixels, but the cap makes it 58.1.
            const double radius = std::min(puff.radius * growth * side, side * 0.22);
            // Every puff stays inside the frame.
            const double distance = std::min(puff.distance * spread * side, side * 0.49 - radius);
            const QPointF at = centre + QPointF(std::cos(puff.angle) * distance, std::sin(puff.angle) * distance);
            // The gradient's centre is offset up and left of the disc, and its radius is 1.15
            // times the disc's. The brightest part therefore sits toward the top left and fades to
            // transparent grey at the rim.
            QRadialGradient fill(at - QPointF(radius * 0.3, radius * 0.35), radius * 1.15);
            // Alpha falls with density: 245 in frame 0, and 245 × 0.32 = 78 in frame 4.
            fill.setColorAt(0, QColor(255, 255, 255, int(245 * density)));
            fill.setColorAt(0.55, QColor(232, 234, 238, int(225 * density)));
            fill.setColorAt(1, QColor(196, 200, 208, 0));
            painter.setBrush(fill);
            painter.drawEllipse(at, radius, radius);
        }
        // A few specks thrown out by the last frames.
        for (int i = 0; i < frame * 3; ++i) {
            // frame × 3 specks are drawn: none in frame 0 and twelve in frame 4. Each speck turns
            // 2.399 radians from the one before it, and adding the frame index rotates the whole
            // pattern from frame to frame.
            const double angle = i * 2.399 + frame;
            // In frame 2, speck 1 lies at (0.3 + 0.06 + 0.02) × side = 0.38 of the side from the
            // centre.
            const double distance = side * (0.3 + 0.03 * frame + 0.02 * (i % 3));
            const QPointF at = centre + QPointF(std::cos(angle) * distance, std::sin(angle) * distance);
            painter.setBrush(QColor(225, 228, 234, int(200 * density)));
            painter.drawEllipse(at, side * 0.025, side * 0.025);
        }
        // The painter is ended before the image is copied into the vector.
        painter.end();
        frames.push_back(image);
    }
    return frames;
}

}  // namespace tilio
