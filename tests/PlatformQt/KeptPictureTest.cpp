/*
 * Tests KeptPicture, which draws a paint callback into a kept picture and draws from that picture
 * again while the key, area and device scale stay the same. Each test paints with Square, which
 * counts its calls and reads its colour only at paint time. So a repaint shows twice over: in the
 * count, and as blue where a reused picture would still show the first draw's red. Other tests
 * cover a painter moved off the pixel grid, where the callback runs on every draw, and a
 * composition mode passed to draw.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "Platform/Qt/KeptPicture.hpp"
#include "fixtures/QtTestApplication.hpp"

using namespace tilio;

namespace {

// A target of 20 × 20 points at `scale` pixels a point, cleared.
QImage target(double scale) {
    // The pixel size is points times scale, so scale 2 gives a 40 × 40 image. The device pixel
    // ratio lets painters keep working in the 20-point space.
    QImage image(int(20 * scale), int(20 * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // QImage leaves new pixels uninitialised, and the tests read alpha 0 outside the square, so
    // the image is cleared first.
    image.fill(Qt::transparent);
    return image;
}

// Paints a square at (4, 4) of the colour `color` holds when it is painted, counting the paints.
struct Square {
    QColor color = Qt::red;
    int paints = 0;
    KeptPicture::Paint paint() {
        // The lambda captures this, so the Square must outlive every draw of the returned
        // callback. The colour is read when the callback runs, not when paint() is called.
        return [this](QPainter& p) {
            ++paints;
            p.fillRect(QRectF(4, 4, 6, 6), color);
        };
    }
};

TEST(KeptPicture, DrawsFromThePictureUntilTheKeyAreaOrScaleChanges) {
    struct Case {
        const char* name;
        std::uint64_t key;
        QRectF area;
        double scale;
        bool repainted;
    };
    const QRectF area(0, 0, 20, 20);
    const Case cases[] = {
        {"the same key, area and scale", 1, area, 2, false},
        {"another key", 2, area, 2, true},
        {"another area", 1, QRectF(0, 0, 20, 18), 2, true},
        {"another scale", 1, area, 1, true},
    };
    // Each case starts with a fresh picture and draws once with key 1 over the whole area at scale
    // 2. It then switches the colour and draws with the case's key, area and scale. Only the first
    // case matches the first draw in all three.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeptPicture picture;
        Square square;
        QImage first = target(2);
        {
            QPainter p(&first);
            picture.draw(p, area, 1, square.paint());
        }
        // From here on the square paints blue, so a red pixel in the second image can only have
        // come from the kept picture.
        square.color = Qt::blue;
        QImage second = target(c.scale);
        {
            QPainter p(&second);
            picture.draw(p, c.area, c.key, square.paint());
        }
        EXPECT_EQ(square.paints, c.repainted ? 2 : 1);
        // The probes at points (5, 5) and (15, 15) lie inside and outside the square at 4…10. They
        // are converted to pixels, so scale 2 reads pixels (10, 10) and (30, 30).
        const int s = int(c.scale);
        EXPECT_EQ(second.pixelColor(5 * s, 5 * s), c.repainted ? QColor(Qt::blue) : QColor(Qt::red));
        EXPECT_EQ(second.pixelColor(15 * s, 15 * s).alpha(), 0);
    }
}

TEST(KeptPicture, PaintsDirectlyWhereThePainterIsOffThePixelGrid) {
    KeptPicture picture;
    Square square;
    QImage image = target(1);
    QPainter p(&image);
    // The half-point shift puts drawing between device pixels. There the test expects draw to call
    // the callback each time rather than reuse a picture.
    p.translate(0.5, 0);
    for (int i = 0; i < 2; ++i) picture.draw(p, QRectF(0, 0, 20, 20), 1, square.paint());
    EXPECT_EQ(square.paints, 2);
}

TEST(KeptPicture, PlusAddsThePictureToWhatLiesUnder) {
    KeptPicture picture;
    QImage image = target(2);
    image.fill(QColor(100, 0, 0));
    QPainter p(&image);
    picture.draw(p, QRectF(0, 0, 20, 20), 1, [](QPainter& q) { q.fillRect(QRectF(4, 4, 6, 6), QColor(0, 100, 0)); },
                 QPainter::CompositionMode_Plus);
    p.end();
    // At scale 2, pixel (10, 10) is point (5, 5), inside the square, where Plus adds 100 green to
    // the 100 red beneath. Pixel (30, 30) is point (15, 15), outside the square, and stays as
    // filled.
    EXPECT_EQ(image.pixelColor(10, 10), QColor(100, 100, 0));
    EXPECT_EQ(image.pixelColor(30, 30), QColor(100, 0, 0));
}

}  // namespace
