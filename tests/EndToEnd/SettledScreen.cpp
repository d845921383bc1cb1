#include "EndToEnd/SettledScreen.hpp"

#include <algorithm>
#include <cstring>

namespace tilio::testing {

QRect SettledScreen::difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format())
        return QRect(QPoint(0, 0), a.size().expandedTo(b.size()));
    const std::size_t rowBytes = std::size_t(a.bytesPerLine());
    int left = a.width(), right = -1, top = a.height(), bottom = -1;
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) == 0) continue;
        top = std::min(top, y);
        bottom = y;
        // From each end to the first pixel that differs.
        int x = 0;
        while (x < left && a.pixel(x, y) == b.pixel(x, y)) ++x;
        left = std::min(left, x);
        x = a.width() - 1;
        while (x > right && a.pixel(x, y) == b.pixel(x, y)) --x;
        right = std::max(right, x);
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

bool SettledScreen::offer(QImage capture, Clock::time_point now) {
    if (capture.isNull()) {
        *this = SettledScreen(quiet_);
        return false;
    }
    const QRect changed = latest_.isNull() ? QRect(QPoint(0, 0), capture.size()) : difference(latest_, capture);
    if (changed.isEmpty() || (caret_ && caret_->contains(changed))) {
        latest_ = std::move(capture);
        return now - since_ >= quiet_;
    }
    // Back to what it showed before the last change, which touched a caret-sized box only: a blink.
    const bool caretSized = changed.width() <= caretWidth && changed.height() <= caretHeight;
    if (caretSized && !before_.isNull() && difference(before_, capture).isEmpty()) {
        caret_ = changed;
        latest_ = std::move(capture);
        return now - since_ >= quiet_;
    }
    // The screen changed, and with it maybe where the caret stands.
    before_ = std::move(latest_);
    latest_ = std::move(capture);
    since_ = now;
    caret_.reset();
    return false;
}

}  // namespace tilio::testing
