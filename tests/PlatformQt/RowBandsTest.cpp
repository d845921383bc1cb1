/*
 * Checks paintInParallelBands, which splits a painter's drawing into horizontal bands of rows that
 * are painted on several threads. The tests draw the same noisy, partly transparent pictures once
 * with a plain QPainter and once through the bands. They require identical images across scales,
 * transforms, opacities, composition modes, exposed regions and a widget's redirected painter.
 * Other tests check that a target the bands cannot share comes back unhandled without any
 * callback. They also record each band's rows and thread to check band height, row coverage and
 * thread count.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPicture>
#include <QRandomGenerator>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Platform/Qt/PainterThreads.hpp"
#include "Platform/Qt/RowBands.hpp"
#include "fixtures/QtTestApplication.hpp"

using namespace tilio;

namespace {

// Noise with transparent holes, so smoothing and blending both show.
QImage sourcePicture(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A fixed seed makes the noise the same on every run.
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Pixels whose block index (x / 9 + y / 13) is a multiple of 4 get alpha 0, which
            // leaves repeating transparent holes. All other pixels get a random alpha.
            const int alpha = (x / 9 + y / 13) % 4 == 0 ? 0 : int(random.bounded(256));
            // The image format is premultiplied, so each colour is premultiplied before setPixel
            // stores it.
            image.setPixel(x, y, qPremultiply(qRgba(int(random.bounded(256)), int(random.bounded(256)),
                                                    int(random.bounded(256)), alpha)));
        }
    return image;
}

QImage background(QSize pixels, double scale) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, a painter on the image works in points. At scale 2, a 640 x 880 image is
    // 320 x 440 points.
    image.setDevicePixelRatio(scale);
    // The fill is partly transparent, so blending and composition modes have something to act on.
    image.fill(QColor(20, 90, 160, 200));
    return image;
}

// A widget that paints with `paint`.
class PaintedWidget : public QWidget {
public:
    PaintedWidget(QWidget* parent, std::function<void(QPainter&)> paint) : QWidget(parent), paint_(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paint_(p);
    }

private:
    std::function<void(QPainter&)> paint_;
};

struct Case {
    const char* name;
    double scale;  // pixels a point
    QTransform transform;
    qreal opacity;
    QPainter::CompositionMode mode;
    QRegion systemClip;  // device pixels
};

}  // namespace

TEST(RowBands, ParallelBandsGiveThePixelsOfOneDrawing) {
    tilio::testing::qtTestApplication();
    const QImage sharp = sourcePicture(300, 420), soft = sourcePicture(150, 210);
    // Fractional offsets place the picture between pixel centres, so a smooth transform samples
    // across neighbouring pixels.
    const QRectF place(10.5, 7.25, 280, 400);
    const Case cases[] = {
        {"plain", 1, QTransform(), 1, QPainter::CompositionMode_SourceOver, {}},
        {"scaled about the centre at 2x", 2,
         QTransform::fromTranslate(150, 210).scale(0.9927, 0.9927).translate(-150, -210), 0.8,
         QPainter::CompositionMode_SourceOver, {}},
        {"moved by a fraction", 2, QTransform::fromTranslate(0.3, -11.7), 1, QPainter::CompositionMode_SourceOver, {}},
        {"exposed region only", 2, QTransform::fromScale(1.01, 0.98), 1, QPainter::CompositionMode_SourceOver,
         QRegion(40, 30, 300, 200) + QRegion(100, 500, 200, 290)},
        {"other composition", 1, QTransform(), 0.6, QPainter::CompositionMode_Plus, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSize pixels(int(320 * c.scale), int(440 * c.scale));
        // As a window's painting limits its painter to the exposed region.
        auto exposed = [&](QImage& image) {
            // The clip is set on the paint engine before any painter opens on the image, so both
            // painters start limited to the same region.
            if (!c.systemClip.isEmpty()) image.paintEngine()->setSystemClip(c.systemClip);
        };
        auto prepare = [&](QPainter& p) {
            p.setTransform(c.transform);
            p.setOpacity(c.opacity);
            p.setCompositionMode(c.mode);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
        };
        // The sharp picture, then a softer one at a fifth over it, as a cross-fade draws them.
        auto drawBoth = [&](QPainter& p) {
            p.drawImage(place, sharp);
            // Multiplying keeps the case's own opacity. With a case opacity of 0.8, the soft
            // picture draws at 0.8 × 0.18 = 0.144.
            p.setOpacity(p.opacity() * 0.18);
            p.drawImage(place, soft);
        };
        QImage expected = background(pixels, c.scale);
        exposed(expected);
        {
            QPainter p(&expected);
            prepare(p);
            drawBoth(p);
        }
        QImage banded = background(pixels, c.scale);
        exposed(banded);
        {
            QPainter p(&banded);
            prepare(p);
            // The callback ignores the rows it is given and draws both whole pictures in every
            // band, yet the result must still equal the single drawing.
            EXPECT_TRUE(paintInParallelBands(p, place, [&](QPainter& band, const QRect&) { drawBoth(band); }));
        }
        // The comparison is exact equality, so any seam or rounding difference between bands fails
        // the test.
        EXPECT_TRUE(banded == expected);
    }
}

// A widget's painter reaches the window's image through a redirection, placed where the widget lies.
TEST(RowBands, ParallelBandsDrawWhatAWidgetPaints) {
    tilio::testing::qtTestApplication();
    const QImage picture = sourcePicture(300, 420);
    const QRectF place(3.5, 2.25, 280, 400);
    // Renders a 320 x 440 window into a 640 x 880 image at ratio 2, painting the child either
    // directly or through the bands. handled is written only on the banded path, so the plain call
    // can pass nullptr.
    auto frame = [&](bool banded, bool* handled) {
        QWidget window;
        window.setAttribute(Qt::WA_NoSystemBackground);
        window.resize(320, 440);
        PaintedWidget widget(&window, [&](QPainter& p) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // The scale gives the widget's painter a transform other than the identity, which the
            // bands must carry over.
            p.scale(0.98, 0.98);
            if (!banded) {
                p.drawImage(place, picture);
                return;
            }
            *handled = paintInParallelBands(p, place, [&](QPainter& band, const QRect&) { band.drawImage(place, picture); });
        });
        // The child's offset inside the window is what the redirected painter has to reproduce.
        widget.setGeometry(13, 17, 300, 420);
        QImage image = background(QSize(640, 880), 2);
        QPainter p(&image);
        window.render(&p);
        return image;
    };
    bool handled = false;
    const QImage banded = frame(true, &handled);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(banded == frame(false, nullptr));
}

TEST(RowBands, ParallelBandsLeaveATargetTheyCannotShareToTheCaller) {
    tilio::testing::qtTestApplication();
    auto drawsNothing = [](QPaintDevice& device, const std::function<void(QPainter&)>& prepare) {
        QPainter p(&device);
        prepare(p);
        bool drew = false;
        const bool handled =
            paintInParallelBands(p, QRectF(0, 0, 200, 200), [&](QPainter&, const QRect&) { drew = true; });
        // Returns true only when the bands refused the target and never called back.
        return !handled && !drew;
    };
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    // Each case holds one thing the bands must decline: a clip set on the painter, a rotation, or
    // a recording device in place of an image.
    EXPECT_TRUE(drawsNothing(image, [](QPainter& p) { p.setClipRect(QRectF(5, 5, 50, 50)); })) << "a clip";
    EXPECT_TRUE(drawsNothing(image, [](QPainter& p) { p.rotate(10); })) << "a rotation";
    QPicture recording;
    EXPECT_TRUE(drawsNothing(recording, [](QPainter&) {})) << "not an image";
}

// Qt's raster engine hands a blend of 96 rows or more to threads of its own, which would
// wake on top of ours; a drawing wakes one thread per half million pixels at most.
TEST(RowBands, ParallelBandsStayBelowQtsHandOffAndWakeThreadsBySize) {
    tilio::testing::qtTestApplication();
    struct Size {
        const char* name;
        QSize pixels;
        int threads;  // at most, the calling thread among them
    };
    const Size sizes[] = {
        {"a tile", {400, 300}, 1},
        {"a panel at 1x", {1512, 982}, 2},
        {"a panel at 2x", {3024, 1964}, PainterThreads::threadCount()},
    };
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.name);
        QImage image(size.pixels, QImage::Format_ARGB32_Premultiplied);
        // The callback runs on several threads, so the shared records are guarded by this mutex.
        std::mutex mutex;
        std::vector<QRect> bands;
        std::set<std::thread::id> threads;
        {
            QPainter p(&image);
            ASSERT_TRUE(paintInParallelBands(p, QRectF(image.rect()), [&](QPainter&, const QRect& rows) {
                std::lock_guard lock(mutex);
                bands.push_back(rows);
                threads.insert(std::this_thread::get_id());
            }));
        }
        std::vector<int> drawn(std::size_t(size.pixels.height()), 0);
        for (const QRect& band : bands) {
            EXPECT_LT(band.height(), 96) << "rows " << band.top() << "-" << band.bottom();
            EXPECT_EQ(band.width(), size.pixels.width());
            // Counts how many bands cover each row.
            for (int y = band.top(); y <= band.bottom(); ++y) ++drawn[std::size_t(y)];
        }
        // A count of 1 in every row means the bands cover all rows with no gap and no overlap.
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 1), size.pixels.height()) << "every row in one band";
        // The set holds each distinct thread that ran a band. For example, the 1512 x 982 panel
        // has about 1.48 million pixels and may use at most two threads.
        EXPECT_LE(int(threads.size()), size.threads);
    }
}
