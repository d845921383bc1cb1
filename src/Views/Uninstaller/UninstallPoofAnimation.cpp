/*
 * Wraps an UninstallPoofDriver in a click-through, translucent widget: the driver gets closures
 * for readiness, host state, frame loading, visibility and repaint requests, and owns the timing
 * and the onFinished callback. paintEvent asks the driver for the elapsed time and draws the frame
 * UninstallPoofTimeline picks for it, centred on animation.center. The frame source is a
 * replaceable process-wide function.
 */
#include "Views/Uninstaller/UninstallPoofAnimation.hpp"

#include <QPainter>
#include <QWindow>
#include <cmath>

#include "Platform/Scheduling/Scheduler.hpp"
#include "Support/TilioL10n.hpp"
#include "Views/Uninstaller/Core/UninstallPoofDriver.hpp"
#include "Views/Uninstaller/Core/UninstallPoofTimeline.hpp"
#include "Views/Uninstaller/UninstallPoofFrames.hpp"

namespace tilio {

namespace {
UninstallPoofAnimation::FrameSource& frameSource() {
    // The default ignores the requested side and loads the bundled frames.
    static UninstallPoofAnimation::FrameSource source = [](int) {
        return UninstallPoofFrames::loadBundled(TilioL10n::resourceDirectory());
    };
    return source;
}
}  // namespace

UninstallPoofAnimation::UninstallPoofAnimation(UninstallCompletionAnimation animation,
                                               std::function<void()> onFinished, QWidget* parent)
    : QWidget(parent), animation_(std::move(animation)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    UninstallPoofDriver::View view;
    view.isReady = [this] {
        const QWidget* top = window();
        // Ready only when visible inside a window with a native handle and larger than 1 × 1.
        return isVisible() && top && top->windowHandle() && width() > 1 && height() > 1;
    };
    view.hostState = [this] {
        const QWidget* top = window();
        return UninstallPoofDriver::HostState{top && top->windowHandle(), double(width()), double(height())};
    };
    view.loadFrames = [this] {
        const double scale = devicePixelRatioF();
        // The side is requested in device pixels; e.g. a 30-point icon at ratio 1.25 asks for
        // ceil(37.5) = 38.
        frames_ = frameSource() ? frameSource()(static_cast<int>(std::ceil(animation_.iconSize * scale))) : std::vector<QImage>{};
        // Setting the ratio makes each frame draw at its logical size.
        for (QImage& frame : frames_) frame.setDevicePixelRatio(scale);
        return static_cast<int>(frames_.size());
    };
    view.setShown = [this](bool shown) {
        shown_ = shown;
        update();
    };
    view.needsDisplay = [this] { update(); };
    driver_ = std::make_unique<UninstallPoofDriver>(Scheduler::main(), std::move(view), std::move(onFinished));
    driver_->update(animation_);
}

UninstallPoofAnimation::~UninstallPoofAnimation() {
    // Dismantling the driver first stops it from calling back into this widget while its members
    // are destroyed.
    if (driver_) driver_->dismantle();
}

void UninstallPoofAnimation::setAnimation(const UninstallCompletionAnimation& animation) {
    animation_ = animation;
    driver_->update(animation_);
}

bool UninstallPoofAnimation::isPlaying() const { return driver_->isPlaying(); }

void UninstallPoofAnimation::forgetOwner() { driver_->forgetOwner(); }

void UninstallPoofAnimation::setFrameSource(FrameSource source) { frameSource() = std::move(source); }

void UninstallPoofAnimation::paintEvent(QPaintEvent*) {
    const auto elapsed = driver_->elapsed();
    // Draws nothing unless shown, started and holding exactly the timeline's frame count, so a
    // partial frame set is never indexed.
    if (!shown_ || !elapsed || frames_.size() != UninstallPoofTimeline::frameCount) return;
    const auto state = UninstallPoofTimeline::at(*elapsed);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(state.opacity);
    // Example: iconSize 60 at scale 1.2 gives side 72; a centre of (200, 150) places it at (164,
    // 114, 72, 72).
    const double side = animation_.iconSize * state.scale;
    const QRectF frame(animation_.center.x - side / 2, animation_.center.y - side / 2, side, side);
    painter.drawImage(frame, frames_[static_cast<std::size_t>(state.frame)]);
}

}  // namespace tilio
