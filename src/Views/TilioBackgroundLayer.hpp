#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/Images/Image.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Services/DesktopWallpaperProvider.hpp"
#include "Views/ContentView/Core/TilioBackgroundSettings.hpp"

class QScreen;

namespace tilio {

class ImageFilterStage;

// Everything behind the panel's content, in the style the settings choose:
// the desktop picture or the custom image (colour-adjusted, blurred, scaled
// and darkened), translucent glass, or a solid colour, each under the same
// top light and corner vignette. It follows the settings live and never
// writes them; pictures are read and filtered off the main thread, and only
// the newest load of each picture is kept. Desktop pictures are kept only for
// the screens there are, at their size now.
class TilioBackgroundLayer : public QWidget {
    Q_OBJECT
public:
    explicit TilioBackgroundLayer(QWidget* parent = nullptr);
    ~TilioBackgroundLayer() override;

    const TilioBackgroundSettings& settings() const { return settings_; }
    const Image& wallpaper() const { return wallpaper_; }
    const Image& customImage() const { return customImage_; }
    // True while a picture the current style shows is still being read or filtered.
    bool isWaitingForPicture() const;
    // Every pixel it draws is opaque: nothing behind the panel shows through (all but
    // glass, and a picture with transparent parts).
    bool coversEveryPixel() const;

    // The stage that blurs pictures, shared by every background of the process.
    static ImageFilterStage& filterStage();

    // Starts composing the picture for `size` off the main thread, so that it is ready (or
    // nearly) when the layer first draws at that size; a later change of what it shows drops it.
    void composeAhead(QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void settingsChanged();
    void loadBackgroundImageIfNeeded();
    void showWallpaper(Image image);
    const Image* settledWallpaper(const DesktopWallpaperProvider::ScreenMetrics& screen) const;
    // Keeps what its own look settled for `screen`, in place of what it kept for that output, while the screen is there.
    void keepSettled(const DesktopWallpaperProvider::ScreenMetrics& screen, const Image& picture);
    // Forgets, here and in the provider, the pictures of screens gone (`gone` is on its way out) or of another size now.
    void followScreens(const QScreen* gone = nullptr);
    QScreen* shownScreen() const;
    void requestFilteredPicture();
    const Image& currentPicture() const;
    struct Composition;
    std::shared_ptr<Composition> composition(QSize size, qreal dpr) const;
    // What is shown changed: the composed picture, and any composition under way, are dropped.
    void pictureChanged();

    TilioBackgroundSettings settings_;
    Image wallpaper_;
    DesktopWallpaperProvider::ScreenMetrics wallpaperScreen_;  // the screen `wallpaper_` is for
    // The pictures its own looks settled (a null one: the desktop has none), at most one for each screen there is.
    std::vector<std::pair<DesktopWallpaperProvider::ScreenMetrics, Image>> settledWallpapers_;
    Image customImage_;
    Image filtered_;        // the shown picture after its colour controls and blur
    Image filteredSource_;  // the picture `filtered_` was made from
    double filteredRadius_ = -1;
    std::uint64_t wallpaperLoad_ = 0;  // newest load of each picture; older results are dropped
    std::uint64_t imageLoad_ = 0;
    std::uint64_t filterRequest_ = 0;
    int pendingLoads_ = 0;
    bool filterPending_ = false;
    QImage composed_;
    mutable Image checkedPicture_;  // the last picture looked through for transparent pixels
    mutable bool checkedPictureOpaque_ = true;
    std::shared_ptr<Composition> ahead_;  // composing off the main thread
    ObserverToken defaultsObserver_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace tilio
