#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "Models/LaunchItem.hpp"
#include "Platform/Images/Image.hpp"

namespace tilio {

// An application's icon at a fixed point size, optionally over a soft shadow
// (black at 0.12, radius 8, 4 below). Icons come from the icon cache at the
// screen's backing scale.
class UninstallIconView : public QWidget {
    Q_OBJECT
public:
    // (bundle path, point size, scale) → icon.
    using IconSource = std::function<Image(const std::string& path, double pointSize, double scale)>;

    UninstallIconView(const LaunchItem& item, double pointSize, bool shadow, QWidget* parent = nullptr);

    static void setIconSource(IconSource source);
    static Image icon(const LaunchItem& item, double pointSize);
    // The backing scale of the main screen, 2 without one.
    static double mainScreenScale();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Image icon_;
    double pointSize_;
};

}  // namespace tilio
