#include "Views/TilioBackgroundLayer.hpp"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QScreen>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "Platform/Files/UserFolders.hpp"
#include "Platform/Images/ImageFilterStage.hpp"
#include "Platform/Logger.hpp"
#include "Platform/Processes/CommandRunner.hpp"
#include "Platform/Qt/QtGeometry.hpp"
#include "Platform/Qt/QtImage.hpp"
#include "Platform/Qt/QtWallpaperDecoder.hpp"
#include "Platform/Qt/RowBands.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Platform/UserDefaults.hpp"
#include "Services/DesktopWallpaperProvider.hpp"

namespace tilio {

namespace {

QColor qcolor(const Color& c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)); }

// The process's provider, on the desktop's tools, when nobody set one before. Its runner ends a
// tool that does not answer in time.
DesktopWallpaperProvider& provider() {
    if (auto* provider = DesktopWallpaperProvider::shared()) return *provider;
    static ProcessCommandRunner commands;
    DesktopWallpaperProvider::Environment environment;
    environment.decode = [](const std::string& source, int maxPixelSize) {
        if (source == DesktopWallpaperProvider::rootPixmapSource)
            return QtWallpaperDecoder::decodeRootPixmap(maxPixelSize);
        return QtWallpaperDecoder::decodeFile(source, maxPixelSize);
    };
    environment.commands = &commands;
    if (const char* desktop = std::getenv("XDG_CURRENT_DESKTOP")) environment.currentDesktop = desktop;
    environment.home = UserFolders::current().home();
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && std::filesystem::path(config).is_absolute())
        environment.configHome = config;
    environment.hasX11 = QGuiApplication::platformName() == "xcb";
    static DesktopWallpaperProvider provider(nullptr, std::move(environment));
    DesktopWallpaperProvider::setShared(&provider);
    return provider;
}

DesktopWallpaperProvider::ScreenMetrics metrics(const QScreen* screen) {
    if (!screen) return {1280, 800, 1, {}};
    return {double(screen->geometry().width()), double(screen->geometry().height()), screen->devicePixelRatio(),
            screen->name().toStdString()};
}

bool sameScreen(const DesktopWallpaperProvider::ScreenMetrics& a, const DesktopWallpaperProvider::ScreenMetrics& b) {
    return a.width == b.width && a.height == b.height && a.scale == b.scale && a.name == b.name;
}

bool isAmong(const DesktopWallpaperProvider::ScreenMetrics& screen,
             const std::vector<DesktopWallpaperProvider::ScreenMetrics>& screens) {
    return std::any_of(screens.begin(), screens.end(), [&](const auto& other) { return sameScreen(screen, other); });
}

// The screens there are, as they are now, but `gone` (one on its way out).
std::vector<DesktopWallpaperProvider::ScreenMetrics> presentScreens(const QScreen* gone = nullptr) {
    std::vector<DesktopWallpaperProvider::ScreenMetrics> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != gone) screens.push_back(metrics(screen));
    return screens;
}

// Fills `rect` with the picture keeping its aspect ratio (the overflow falls outside), scaled by `scale` about the centre.
void drawAspectFill(QPainter& painter, const QRectF& rect, const Image& picture, double scale) {
    QImage image = QtImage::wrap(picture);
    double fill = std::max(rect.width() / image.width(), rect.height() / image.height()) * scale;
    QSizeF size(image.width() * fill, image.height() * fill);
    QRectF target(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(),
                  size.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

void drawLightAndVignette(QPainter& painter, const QRectF& rect) {
    QLinearGradient light(rect.topLeft(), rect.bottomLeft());
    light.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.10f));
    light.setColorAt(0.24, QColor::fromRgbF(0, 0, 0, 0));
    light.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.14f));
    painter.fillRect(rect, light);
    double extent = std::max(rect.width(), rect.height());
    QRadialGradient vignette(rect.center(), 0.78 * extent);
    vignette.setColorAt(0.22 / 0.78, QColor::fromRgbF(0, 0, 0, 0));
    vignette.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.24f));
    painter.fillRect(rect, vignette);
}

void drawBaseGradient(QPainter& painter, const QRectF& rect) {
    QLinearGradient base(rect.topLeft(), rect.bottomRight());
    base.setColorAt(0, qcolor(BackgroundTreatment::baseGradientStart));
    base.setColorAt(1, qcolor(BackgroundTreatment::baseGradientEnd));
    painter.fillRect(rect, base);
}

bool isOpaque(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (!std::all_of(row, row + image.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; })) return false;
    }
    return true;
}

bool samePixels(const Image& a, const Image& b) {
    if (a.isSameAs(b)) return true;
    return !a.isNull() && !b.isNull() && a.width() == b.width() && a.height() == b.height() &&
           std::memcmp(a.data(), b.data(), a.byteCount()) == 0;
}

QColor materialColor(BackgroundMaterial material) {
    switch (material) {
        case BackgroundMaterial::ultraThin: return QColor::fromRgbF(0.16f, 0.17f, 0.19f, 0.38f);
        case BackgroundMaterial::regular: return QColor::fromRgbF(0.15f, 0.16f, 0.18f, 0.56f);
        case BackgroundMaterial::thick: return QColor::fromRgbF(0.13f, 0.14f, 0.16f, 0.74f);
    }
    return {};
}

}  // namespace

ImageFilterStage& TilioBackgroundLayer::filterStage() {
    static ImageFilterStage stage;
    return stage;
}

TilioBackgroundLayer::TilioBackgroundLayer(QWidget* parent) : QWidget(parent) {
    settings_ = TilioBackgroundSettings::read(UserDefaults::standard());
    // The screen is the primary one until the panel is placed; shown elsewhere, it is taken again.
    wallpaperScreen_ = metrics(shownScreen());
    if (auto cached = provider().cachedWallpaperImage(wallpaperScreen_)) wallpaper_ = *cached;
    defaultsObserver_ = NotificationCenter::defaultCenter().addObserver(
        UserDefaults::didChangeNotification, nullptr,
        [this, alive = std::weak_ptr<char>(alive_)](const Notification&) {
            if (alive.lock()) settingsChanged();
        },
        NotificationCenter::Delivery::mainQueue);
    // What is kept follows the screens, also while the panel is parked.
    const auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, [this] { followScreens(); });
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        followScreens();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, [this](QScreen* screen) { followScreens(screen); });
    requestFilteredPicture();
}

bool TilioBackgroundLayer::isWaitingForPicture() const { return pendingLoads_ > 0 || filterPending_; }

bool TilioBackgroundLayer::coversEveryPixel() const {
    switch (settings_.backgroundStyle()) {
        case TilioBackgroundStyle::glass: return false;
        case TilioBackgroundStyle::solid: return true;
        case TilioBackgroundStyle::wallpaper:
        case TilioBackgroundStyle::image: break;
    }
    const Image& picture = currentPicture();
    if (picture.isNull()) return true;  // the base gradient
    if (!picture.isSameAs(checkedPicture_)) {
        checkedPicture_ = picture;
        checkedPictureOpaque_ = std::all_of(picture.data(), picture.data() + picture.byteCount() / 4,
                                            [](std::uint32_t pixel) { return (pixel >> 24) == 0xff; });
    }
    return checkedPictureOpaque_;
}

void TilioBackgroundLayer::settingsChanged() {
    auto next = TilioBackgroundSettings::read(UserDefaults::standard());
    if (next == settings_) return;
    bool reload = next.backgroundStyle() != settings_.backgroundStyle() || next.customImagePath != settings_.customImagePath;
    settings_ = std::move(next);
    pictureChanged();
    if (reload && isVisible()) loadBackgroundImageIfNeeded();
    requestFilteredPicture();
    update();
}

void TilioBackgroundLayer::showEvent(QShowEvent*) { loadBackgroundImageIfNeeded(); }

// The panel hides when a screen changes under it: parked, it keeps nothing for a screen gone.
void TilioBackgroundLayer::hideEvent(QHideEvent*) { followScreens(); }

void TilioBackgroundLayer::resizeEvent(QResizeEvent*) { composed_ = {}; }

void TilioBackgroundLayer::loadBackgroundImageIfNeeded() {
    auto alive = std::weak_ptr<char>(alive_);
    switch (settings_.backgroundStyle()) {
        case TilioBackgroundStyle::wallpaper: {
            followScreens();
            const auto shownOn = metrics(shownScreen());
            if (!sameScreen(shownOn, wallpaperScreen_)) {
                // Shown on another screen than before: that screen's picture from the first frame, as
                // far as it is known, else the gradient; never the other screen's.
                wallpaperScreen_ = shownOn;
                const auto* own = settledWallpaper(shownOn);
                showWallpaper(own ? *own : provider().cachedWallpaperImage(shownOn).value_or(Image()));
            }
            // A picture its own look settled is kept while the layer lives and its screen is there: nothing is asked.
            if (settledWallpaper(shownOn)) return;
            const auto tag = ++wallpaperLoad_;
            ++pendingLoads_;
            provider().currentWallpaperImage(shownOn, [this, alive, tag, shownOn](DesktopWallpaperProvider::Answer answer) {
                if (!alive.lock()) return;
                --pendingLoads_;
                if (tag != wallpaperLoad_) return;
                // Cut short, the answer only stands in for this show: a later show asks again.
                Image picture = answer.image ? std::move(*answer.image) : Image();
                if (answer.settled) keepSettled(shownOn, picture);
                // Shown on another screen meanwhile (one whose picture it had settled), it keeps that one.
                // What a cut look found stands in only for the gradient, never for a picture shown.
                const bool shows = sameScreen(shownOn, wallpaperScreen_) && (answer.settled || wallpaper_.isNull()) &&
                                   !picture.isSameAs(wallpaper_);
                if (shows) showWallpaper(std::move(picture));
                TILIO_LOG_DEBUG("Wallpaper",
                                std::string(answer.settled ? "The desktop answered" : "A look cut short answered") +
                                    " for " + shownOn.name +
                                    (shows ? ": the panel shows the answer" : ": the panel's picture stays"));
            });
            return;
        }
        case TilioBackgroundStyle::image: {
            const auto tag = ++imageLoad_;
            const std::string path = settings_.customImagePath;
            auto finish = [this, alive, tag](Image image) {
                if (!alive.lock()) return;
                --pendingLoads_;
                if (tag != imageLoad_) return;
                if (samePixels(image, customImage_)) return;  // read again unchanged: nothing to compose anew
                customImage_ = std::move(image);
                pictureChanged();
                requestFilteredPicture();
                update();
            };
            ++pendingLoads_;
            if (path.empty()) {
                Scheduler::main().post([finish] { finish(Image()); });
                return;
            }
            // Bounded like the desktop picture: never more pixels than the screen can show.
            const int maxPixels = DesktopWallpaperProvider::maxPixelSize(metrics(shownScreen())).value_or(4096);
            Scheduler::main().background(
                TaskPriority::utility, [path, maxPixels] { return QtWallpaperDecoder::decodeFile(path, maxPixels); },
                finish);
            return;
        }
        case TilioBackgroundStyle::glass:
        case TilioBackgroundStyle::solid: return;
    }
}

const Image* TilioBackgroundLayer::settledWallpaper(const DesktopWallpaperProvider::ScreenMetrics& screen) const {
    for (const auto& [settledOn, picture] : settledWallpapers_)
        if (sameScreen(settledOn, screen)) return &picture;
    return nullptr;
}

void TilioBackgroundLayer::keepSettled(const DesktopWallpaperProvider::ScreenMetrics& screen, const Image& picture) {
    std::erase_if(settledWallpapers_, [&](const auto& settled) { return settled.first.name == screen.name; });
    if (isAmong(screen, presentScreens())) settledWallpapers_.push_back({screen, picture});
}

void TilioBackgroundLayer::followScreens(const QScreen* gone) {
    const auto screens = presentScreens(gone);
    std::erase_if(settledWallpapers_, [&](const auto& settled) { return !isAmong(settled.first, screens); });
    provider().keepOnly(screens);
    // Parked on a screen that is gone or changed size: its picture would not show again.
    if (!isVisible() && !isAmong(wallpaperScreen_, screens)) showWallpaper(Image());
    filterStage().releaseUnheld();
}

void TilioBackgroundLayer::showWallpaper(Image image) {
    if (image.isSameAs(wallpaper_)) return;
    wallpaper_ = std::move(image);
    pictureChanged();
    requestFilteredPicture();
    update();
}

// The panel's window is placed before it is shown, but its native window follows only once the
// children were told they show: the screen is taken from where the window is placed.
QScreen* TilioBackgroundLayer::shownScreen() const {
    if (QScreen* placed = QGuiApplication::screenAt(window()->geometry().center())) return placed;
    return screen();
}

const Image& TilioBackgroundLayer::currentPicture() const {
    static const Image none;
    switch (settings_.backgroundStyle()) {
        case TilioBackgroundStyle::wallpaper: return wallpaper_;
        case TilioBackgroundStyle::image: return customImage_;
        default: return none;
    }
}

void TilioBackgroundLayer::requestFilteredPicture() {
    const Image& picture = currentPicture();
    if (picture.isNull()) {
        // Nothing to filter: a result for the picture shown before would only hold it.
        ++filterRequest_;
        filterPending_ = false;
        filtered_ = {};
        filteredSource_ = {};
        filteredRadius_ = -1;
        return;
    }
    bool isWallpaper = settings_.backgroundStyle() == TilioBackgroundStyle::wallpaper;
    auto treatment = BackgroundTreatment::picture(isWallpaper ? settings_.wallpaperBlurRadius : settings_.imageBlurRadius,
                                                  0);
    ImageFilterStage::Request request{picture, treatment.blurRadius,
                                      isWallpaper ? BackgroundTreatment::wallpaperControls
                                                  : BackgroundTreatment::imageControls};
    if (filteredSource_.isSameAs(picture) && filteredRadius_ == request.radius) return;
    if (auto hit = filterStage().cached(request)) {
        filtered_ = *hit;
        filteredSource_ = picture;
        filteredRadius_ = request.radius;
        filterPending_ = false;
        filterStage().releaseUnheld();
        pictureChanged();
        return;
    }
    const auto tag = ++filterRequest_;
    filterPending_ = true;
    filterStage().filter(request, [this, alive = std::weak_ptr<char>(alive_), tag, request](Image result) {
        if (!alive.lock() || tag != filterRequest_) return;
        filterPending_ = false;
        filtered_ = std::move(result);
        filteredSource_ = request.source;
        filteredRadius_ = request.radius;
        filterStage().releaseUnheld();  // the picture filtered before may be held by nobody now
        pictureChanged();
        update();
    });
}

// Everything a composition reads, copied, so that it can run on any thread. Composed by whoever
// comes first: a worker thread, or the main thread when it needs the picture before any worker took it.
struct TilioBackgroundLayer::Composition {
    TilioBackgroundSettings settings;
    Image picture;   // the current picture, or null
    Image filtered;  // its filtered version when ready, or null
    QSize size;
    qreal dpr = 1;

    std::once_flag once;
    std::atomic<bool> dropped = false;
    QImage result;

    void run() {
        std::call_once(once, [this] {
            if (!dropped) result = compose();
        });
    }
    QImage take() {
        run();
        return std::move(result);
    }
    // Not wanted any more: a worker that has not begun leaves it.
    void drop() { dropped = true; }

    QImage compose();
};

namespace {

}  // namespace

QImage TilioBackgroundLayer::Composition::compose() {
    QImage image = QtImage::blank(QSize(qCeil(size.width() * dpr), qCeil(size.height() * dpr)));
    image.setDevicePixelRatio(dpr);
    QPainter painter(&image);
    const QRectF rect(0, 0, size.width(), size.height());
    switch (settings.backgroundStyle()) {
        case TilioBackgroundStyle::wallpaper:
        case TilioBackgroundStyle::image: {
            bool isWallpaper = settings.backgroundStyle() == TilioBackgroundStyle::wallpaper;
            auto treatment = isWallpaper
                                 ? BackgroundTreatment::picture(settings.wallpaperBlurRadius, settings.wallpaperDarkenOpacity)
                                 : BackgroundTreatment::picture(settings.imageBlurRadius, settings.imageDarkenOpacity);
            if (picture.isNull()) drawBaseGradient(painter, rect);
            else drawAspectFill(painter, rect, filtered.isNull() ? picture : filtered, treatment.scale);
            if (!treatment.darkening.isClear()) painter.fillRect(rect, qcolor(treatment.darkening));
            break;
        }
        case TilioBackgroundStyle::glass: {
            auto glass = BackgroundTreatment::glass(settings.glassStrength);
            painter.fillRect(rect, materialColor(glass.material));
            painter.fillRect(rect, QColor::fromRgbF(0, 0, 0, float(glass.tintOpacity)));
            QLinearGradient sheen(rect.topLeft(), rect.bottomLeft());
            sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.06f));
            sheen.setColorAt(0.22, QColor::fromRgbF(0, 0, 0, 0));
            sheen.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.16f));
            painter.fillRect(rect, sheen);
            break;
        }
        case TilioBackgroundStyle::solid: painter.fillRect(rect, qcolor(settings.solidColor())); break;
    }
    drawLightAndVignette(painter, rect);
    painter.end();
    // Opaque, it is copied where it is drawn instead of blended.
    if (isOpaque(image)) image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

std::shared_ptr<TilioBackgroundLayer::Composition> TilioBackgroundLayer::composition(QSize size, qreal dpr) const {
    auto c = std::make_shared<Composition>();
    c->settings = settings_;
    c->picture = currentPicture();
    if (!c->picture.isNull() && filteredSource_.isSameAs(c->picture)) c->filtered = filtered_;
    c->size = size;
    c->dpr = dpr;
    return c;
}

TilioBackgroundLayer::~TilioBackgroundLayer() {
    if (ahead_) ahead_->drop();
}

void TilioBackgroundLayer::composeAhead(QSize size) {
    if (size.isEmpty()) return;
    pictureChanged();
    ahead_ = composition(size, devicePixelRatioF());
    Scheduler::main().runInBackground(TaskPriority::userInitiated, [c = ahead_] { c->run(); });
}

void TilioBackgroundLayer::pictureChanged() {
    composed_ = {};
    if (ahead_) ahead_->drop();
    ahead_.reset();
}

void TilioBackgroundLayer::paintEvent(QPaintEvent*) {
    const qreal dpr = devicePixelRatioF();
    if (composed_.isNull() || composed_.devicePixelRatio() != dpr || composed_.deviceIndependentSize().toSize() != size()) {
        auto ahead = std::exchange(ahead_, nullptr);
        if (!ahead || ahead->size != size() || ahead->dpr != dpr) {
            if (ahead) ahead->drop();
            ahead = composition(size(), dpr);
        }
        composed_ = ahead->take();
    }
    QPainter painter(this);
    // At twice the scale or more the copy is shared out to the painting threads, so that a frame
    // drawn anew stays within its time; at one pixel a point, whatever the screen's size, waking
    // them costs more than the copy.
    if (dpr >= 2 &&
        paintInParallelBands(painter, rect(), [&](QPainter& band, const QRect&) { band.drawImage(0, 0, composed_); }))
        return;
    // Qt would hand a copy this large to its threads, which costs more than the copy.
    paintInRowBands(painter, rect(), [&] { painter.drawImage(0, 0, composed_); });
}

}  // namespace tilio
