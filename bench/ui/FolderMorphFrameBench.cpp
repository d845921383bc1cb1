// One composed frame of the launch panel while a folder opens: the background
// (desktop picture, blurred once and cached) under the folder overlay half-way
// through its morph, at 1512 × 982 points and 2 pixels a point.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>

#include "Platform/ManualScheduler.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Qt/QtImage.hpp"
#include "Platform/UserDefaults.hpp"
#include "Services/DesktopWallpaperProvider.hpp"
#include "Stores/StoreTestSupport.hpp"
#include "Views/ContentView/FolderOverlayView.hpp"
#include "Views/TilioBackgroundLayer.hpp"

using namespace tilio;

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

Image picture(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(30, 120, 90));
    g.setColorAt(1, QColor(40, 40, 130));
    p.fillRect(image.rect(), g);
    return QtImage::fromQImage(image);
}

Image icon(const LaunchItem&, double points, double scale) {
    static Image cached = [] {
        QImage image(216, 216, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(90, 160, 230));
        return QtImage::fromQImage(image);
    }();
    (void)points;
    (void)scale;
    return cached;
}

void FolderMorphFrame(benchmark::State& state) {
    application();
    tilio::testing::StoreHarness stores;
    NotificationCenter center;
    UserDefaults defaults;
    Scheduler::setMain(&stores.scheduler);
    NotificationCenter::setDefaultCenter(&center);
    UserDefaults::setStandard(&defaults);
    Image wallpaper = picture(3024, 1964);
    DesktopWallpaperProvider::Environment environment;
    environment.mainScreen = [] { return std::optional(DesktopWallpaperProvider::ScreenMetrics{1512, 982, 2}); };
    environment.decode = [&](const std::string&, int) { return wallpaper; };
    environment.hasX11 = true;
    DesktopWallpaperProvider provider(&stores.scheduler, environment);
    DesktopWallpaperProvider::setShared(&provider);

    LaunchPage page;
    page.id = Uuid::random();
    LaunchItem folder;
    folder.id = Uuid::random();
    folder.kind = LaunchItemKind::folder;
    folder.displayName = "Utilities";
    page.items.push_back(folder);
    for (int i = 0; i < 16; ++i) {
        LaunchItem item;
        item.id = Uuid::random();
        item.displayName = "Member " + std::to_string(i);
        item.url = "file:///Applications/M" + std::to_string(i) + ".app/";
        item.sortIndex = i;
        item.parentID = folder.id;
        page.items.push_back(item);
    }
    stores.loadStore({page});

    QWidget window;
    window.resize(1512, 982);
    auto* background = new TilioBackgroundLayer(&window);
    background->resize(1512, 982);
    FolderOverlayView::Callbacks callbacks;
    auto* overlay = new FolderOverlayView(*stores.store, stores.scheduler, callbacks, &icon, &window);
    overlay->resize(1512, 982);
    window.show();
    stores.scheduler.runUntilIdle();  // the picture is read and blurred once
    overlay->openFolder(folder.id);
    stores.scheduler.drainMainQueue();
    overlay->setProgressOverride(0.5);

    QImage frame(3024, 1964, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    for (auto _ : state) {
        QPainter painter(&frame);
        window.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    DesktopWallpaperProvider::setShared(nullptr);
    UserDefaults::setStandard(nullptr);
    NotificationCenter::setDefaultCenter(nullptr);
    Scheduler::setMain(nullptr);
}
BENCHMARK(FolderMorphFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
