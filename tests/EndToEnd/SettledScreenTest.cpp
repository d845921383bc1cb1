// When a run of screen captures counts as settled: through a blinking caret, not through any other
// change, however small.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

#include "EndToEnd/SettledScreen.hpp"

using namespace tilio::testing;
using namespace std::chrono_literals;

namespace {

const QRect caretBox(50, 40, 2, 20);

// A 200 × 100 screen, with the caret shown or not and red marks where asked.
QImage screen(bool caretShown, const std::vector<QRect>& marks = {}) {
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(QColor(40, 40, 60));
    QPainter painter(&image);
    if (caretShown) painter.fillRect(caretBox, Qt::white);
    for (const QRect& mark : marks) painter.fillRect(mark, Qt::red);
    return image;
}

}  // namespace

TEST(SettledScreen, SettlesThroughABlinkingCaretButNoOtherChangeHoweverSmall) {
    const QRect mark(120, 10, 4, 20);  // as small as a caret, elsewhere
    const QImage off = screen(false), on = screen(true);
    const QImage marked = screen(false, {mark}), markedOn = screen(true, {mark});
    const QImage besideTheCaret = screen(false, {QRect(caretBox.right() + 2, caretBox.top(), 2, 20)});
    struct Case {
        const char* what;
        std::vector<QImage> captures;
        std::string settled;  // per capture: 's' counts as settled
        QImage last;          // the screen handed back at the end
    };
    const std::vector<Case> cases{
        {"a caret blinking slower than the captures", {off, on, off, on, off}, "..sss", off},
        {"a mark that appears and stays", {off, marked, marked}, "..s", marked},
        {"a mark that appears while a caret blinks", {off, on, off, marked, markedOn, marked}, "..s..s", marked},
        {"a caret-sized change beside the caret", {off, on, off, besideTheCaret, besideTheCaret}, "..s.s",
         besideTheCaret},
        {"a change larger than a caret that goes back", {off, screen(false, {QRect(0, 0, 30, 30)}), off}, "...", off},
    };
    for (const Case& c : cases) {
        // Captures 600 ms apart, slower than a caret blinks, on a busy machine.
        SettledScreen settled;
        std::string got;
        for (std::size_t i = 0; i < c.captures.size(); ++i)
            got += settled.offer(c.captures[i], SettledScreen::Clock::time_point() + i * 600ms) ? 's' : '.';
        EXPECT_EQ(got, c.settled) << c.what;
        EXPECT_TRUE(settled.latest() == c.last) << c.what << ": the screen handed back is not the last one";
    }
}
