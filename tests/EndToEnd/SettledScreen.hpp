#pragma once

#include <QImage>
#include <QRect>
#include <chrono>
#include <optional>

namespace tilio::testing {

// Whether a run of screen captures has stopped changing: the same for a quiet time but for a
// blinking caret. A caret is a caret-sized box seen to change and then go back to exactly what it
// was, every other pixel alike; changes inside that box alone then do not count, until the screen
// changes elsewhere.
//
//   SettledScreen screen;
//   while (!screen.offer(capture(), Clock::now())) ...;
//   use(screen.latest());
class SettledScreen {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int caretWidth = 6;
    static constexpr int caretHeight = 48;

    explicit SettledScreen(std::chrono::milliseconds quiet = std::chrono::milliseconds(300)) : quiet_(quiet) {}

    // Takes the capture made at `now`; true once the screen stayed the same for the quiet time.
    bool offer(QImage capture, Clock::time_point now);
    const QImage& latest() const { return latest_; }
    std::optional<QRect> caret() const { return caret_; }

    // The box around every pixel that differs; empty when the images are alike, the whole of
    // the larger one when they differ in size or format.
    static QRect difference(const QImage& a, const QImage& b);

private:
    std::chrono::milliseconds quiet_;
    QImage latest_, before_;  // the last capture; the one before the last change
    Clock::time_point since_;
    std::optional<QRect> caret_;
};

}  // namespace tilio::testing
