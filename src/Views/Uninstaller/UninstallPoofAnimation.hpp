#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "Views/Uninstaller/Core/UninstallCompletionAnimation.hpp"

namespace tilio {

class UninstallPoofDriver;

// The poof over the panel: a view filling the panel that takes no clicks and
// plays the smoke once over `animation.center`, `animation.iconSize` wide.
// onFinished runs exactly once, also when the frames are missing or the view
// never gets on screen; never when the view goes before the poof started.
// No sound.
class UninstallPoofAnimation : public QWidget {
    Q_OBJECT
public:
    using FrameSource = std::function<std::vector<QImage>(int side)>;

    UninstallPoofAnimation(UninstallCompletionAnimation animation, std::function<void()> onFinished,
                           QWidget* parent = nullptr);
    ~UninstallPoofAnimation() override;

    // A new request (a new id restarts; the same id changes nothing).
    void setAnimation(const UninstallCompletionAnimation& animation);
    const UninstallCompletionAnimation& animation() const { return animation_; }
    bool isPlaying() const;
    // The owner goes before this view: its callback is not called any more.
    void forgetOwner();

    // Where the frames come from (the program's resources unless replaced).
    static void setFrameSource(FrameSource source);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UninstallCompletionAnimation animation_;
    std::vector<QImage> frames_;
    bool shown_ = false;
    std::unique_ptr<UninstallPoofDriver> driver_;
};

}  // namespace tilio
