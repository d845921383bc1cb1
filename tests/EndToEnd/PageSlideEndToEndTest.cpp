// The program under Xvfb and a window manager, its pages turned by a wheel notch and by a page
// drag let go, through xdotool, the screen captured as fast as it comes meanwhile: the pages are
// seen between the two pages on their way, not only where they start and where they rest.
//
// Where the pages are drawn is read off the icons of the first row of both pages: the offset of
// the page container that, from both pages at rest, makes the row as captured. A capture made
// while the program paints, which no offset explains, counts for nothing. A slow machine may paint
// no frame during a slide, or the captures may miss it: each turn is tried a few times, there and
// back, and one capture between the pages is enough.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "EndToEnd/ShownGridEndToEnd.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

class PageSlideEndToEnd : public ShownGridEndToEnd {
protected:
    static constexpr int attempts = 4;  // turns each way
    static constexpr int margin = 16;   // pixels from where a slide starts and ends that count as between

    PageSlideEndToEnd() : ShownGridEndToEnd("end-to-end-page-slide") {}

    // The first row's icons, across the whole screen.
    QRect rowBand() {
        const int y = program().tileIconCentre(0).y();
        return QRect(0, y - 20, program().screenWidth(), 41);
    }

    struct Capture {
        QImage band;
        QImage screen;  // kept for a few captures in motion
    };
    // Captures from now until the row stayed put for 0.3 s with the pages resting at `offset`.
    std::vector<Capture> capturesUntilRestingAt(int offset) {
        std::vector<Capture> captures;
        SettledScreen rest;
        int kept = 0;
        const auto deadline = SettledScreen::Clock::now() + std::chrono::duration<double>(patience);
        while (SettledScreen::Clock::now() < deadline) {
            QImage screen = program().screenshot();
            if (screen.isNull()) continue;
            QImage band = screen.copy(rowBand());
            // The first capture may already be one in motion: a slow machine paints the slide's first
            // frame before the capture comes.
            const bool changed = captures.empty() || band != captures.back().band;
            captures.push_back({band, changed && kept < 16 ? screen : QImage()});
            kept += changed;
            if (rest.offer(band, SettledScreen::Clock::now()) && drawnOffset(band) == offset) break;
        }
        return captures;
    }

    // The container's offset that makes `band` out of the rows at rest (0: the first page, −width:
    // the second), judged on the icons' coloured pixels; none when no offset does.
    std::optional<int> drawnOffset(const QImage& band) const {
        const int width = band.width();
        const auto reference = [&](int y, int u) -> QRgb {
            return u < width ? first_.pixel(u, y) : second_.pixel(u - width, y);
        };
        const auto colourful = [](QRgb p) {
            return std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) >= 64;
        };
        const auto cost = [&](int offset, int step) {
            long long sum = 0, count = 0;
            for (int y = 0; y < band.height(); y += 4)
                for (int x = 0; x < width; x += step) {
                    const int u = x - offset;
                    if (u < 0 || u >= 2 * width) continue;
                    const QRgb r = reference(y, u);
                    if (!colourful(r)) continue;
                    const QRgb p = band.pixel(x, y);
                    sum += std::abs(qRed(p) - qRed(r)) + std::abs(qGreen(p) - qGreen(r)) + std::abs(qBlue(p) - qBlue(r));
                    ++count;
                }
            return count < 200 ? std::numeric_limits<double>::infinity() : double(sum) / double(count);
        };
        // Every eighth offset on every eighth pixel, then the pixel offsets around the best on every other.
        const auto search = [&](int from, int to, int by, int step) {
            std::pair<int, double> best{from, std::numeric_limits<double>::infinity()};
            for (int offset = from; offset >= to; offset -= by)
                if (const double c = cost(offset, step); c < best.second) best = {offset, c};
            return best;
        };
        const int coarse = search(0, -width, 8, 8).first;
        const auto [offset, error] = search(std::min(coarse + 7, 0), std::max(coarse - 7, -width), 1, 2);
        if (error > 36) return std::nullopt;
        return offset;
    }

    struct Turn {
        std::vector<std::optional<int>> offsets;  // of every capture, in order
        std::optional<QImage> between;            // a screen captured with the pages between
    };
    // Reads where each capture drew the pages on a turn from `from` to `to` (offsets).
    Turn read(const std::vector<Capture>& captures, int from, int to) const {
        Turn turn;
        const int low = std::min(from, to) + margin, high = std::max(from, to) - margin;
        for (const auto& capture : captures) {
            const auto offset = drawnOffset(capture.band);
            turn.offsets.push_back(offset);
            if (offset && *offset > low && *offset < high && !turn.between && !capture.screen.isNull())
                turn.between = capture.screen;
        }
        return turn;
    }
    // The offsets in order, a run of one written once with its length.
    static std::string describe(const Turn& turn) {
        std::string text;
        for (std::size_t k = 0; k < turn.offsets.size();) {
            std::size_t run = 1;
            while (k + run < turn.offsets.size() && turn.offsets[k + run] == turn.offsets[k]) ++run;
            text += (turn.offsets[k] ? std::to_string(*turn.offsets[k]) : "?") +
                    (run > 1 ? " x" + std::to_string(run) : "") + ", ";
            k += run;
        }
        return text;
    }

    // One notch of the wheel over the grid, below the row that is read: down turns to the second page.
    std::vector<Capture> wheel(bool down) {
        const QPoint at = (program().tileIconCentre(31) + program().tileIconCentre(32)) / 2;
        program().moveTo(at);
        EXPECT_TRUE(program().click(at, down ? 5 : 4));
        return capturesUntilRestingAt(down ? -program().screenWidth() : 0);
    }
    // Pressed between two tiles of the second row, moved `dx` sideways and held until the pages rest
    // under the pointer, then let go.
    std::vector<Capture> pageDrag(int dx) {
        const int width = program().screenWidth(), from = dx < 0 ? 0 : -width;
        const QPoint gap = (program().tileIconCentre(11) + program().tileIconCentre(12)) / 2;
        EXPECT_TRUE(program().mouseDown(gap));
        EXPECT_TRUE(program().moveInSteps(gap + QPoint(dx, 0), 20));
        EXPECT_FALSE(settledWhere([&](const QImage& screen) {
                         return drawnOffset(screen.copy(rowBand())) == from + dx;
                     }).isNull())
            << "the pages follow the pointer";
        EXPECT_TRUE(program().mouseUp());
        return capturesUntilRestingAt(dx < 0 ? -width : 0);
    }

    QImage first_, second_;  // the first row's band at rest on each page
};

TEST_F(PageSlideEndToEnd, AWheelNotchAndAPageDragLetGoDrawThePagesBetweenThePages) {
    ProgramUnderXvfb& program = this->program();
    const int width = program.screenWidth();
    first_ = before_.copy(rowBand());
    // The second page at rest, turned to with the page key.
    ASSERT_TRUE(program.key("ctrl+Right"));
    const QImage onSecond = settledWhere([&](const QImage& screen) { return !drawnAsBefore(screen); });
    ASSERT_FALSE(onSecond.isNull());
    save(onSecond, "1-second-page");
    second_ = onSecond.copy(rowBand());
    ASSERT_EQ(drawnOffset(second_), -width) << "the second page is read where it rests";
    ASSERT_TRUE(program.key("ctrl+Left"));
    ASSERT_FALSE(settledWhere([&](const QImage& screen) { return drawnAsBefore(screen); }).isNull());
    ASSERT_EQ(drawnOffset(first_), 0);

    const auto turns = [&](const char* what, int dragged, const std::function<std::vector<Capture>(bool)>& turn) {
        SCOPED_TRACE(what);
        std::optional<QImage> between;
        std::string seen;
        for (int attempt = 0; attempt < attempts && !between; ++attempt)
            for (const bool forward : {true, false}) {
                // A drag lets go `dragged` pixels from where the pages rested.
                const int from = forward ? -dragged : -width + dragged, to = forward ? -width : 0;
                const Turn read = this->read(turn(forward), from, to);
                ASSERT_FALSE(read.offsets.empty());
                EXPECT_EQ(read.offsets.back(), to) << "resting on the page: " << describe(read);
                seen += std::string(forward ? "there: " : "back: ") + describe(read) + "\n";
                if (read.between && !between) between = read.between;
            }
        EXPECT_TRUE(between) << "no capture drew the pages between where they started and the page they went to, "
                                "only at:\n"
                             << seen;
        if (between) save(*between, std::string("2-between-") + what);
    };
    turns("wheel", 0, [&](bool forward) { return wheel(forward); });
    turns("page-drag", 200, [&](bool forward) { return pageDrag(forward ? -200 : 200); });
}

}  // namespace
