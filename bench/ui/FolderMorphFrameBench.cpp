// One composed frame of the whole launch panel half-way through a folder's
// opening morph, at 1512 × 982 points and 2 pixels a point: the background
// (desktop picture, blurred once), the grid of a full page behind the folder
// with its content blur and scale, and the folder overlay (backdrop, title,
// glass panel and members) above. The first frame, which makes the cached
// pictures, is drawn before timing; each timed frame is a complete repaint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <memory>

#include "OffscreenPanelBench.hpp"
#include "fixtures/LaunchItems.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Qt/QtImage.hpp"
#include "Platform/UserDefaults.hpp"
#include "Services/DesktopWallpaperProvider.hpp"
#include "Stores/StoreTestSupport.hpp"
#include "Views/ContentView/AppKitPagedGridNSView.hpp"
#include "Views/ContentView/FolderOverlayView.hpp"
#include "Views/TilioBackgroundLayer.hpp"
#include "Views/TilioForegroundLayer.hpp"

using namespace tilio;

namespace {

constexpr int kWidth = 1512;
constexpr int kHeight = 982;
constexpr double kScale = 2;
constexpr double kProgress = 0.5;

Image picture(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(30, 120, 90));
    g.setColorAt(1, QColor(40, 40, 130));
    p.fillRect(image.rect(), g);
    return QtImage::fromQImage(image);
}

// Icons as an icon cache hands them out: drawn once per item and size.
Image icon(const LaunchItem& item, double points, double scale) {
    static std::map<std::pair<Uuid, int>, Image> cache;
    const int side = std::max(1, int(points * scale));
    auto& cached = cache[{item.id, side}];
    if (cached.isNull()) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromHsv(int(std::hash<std::string>{}(item.displayName) % 360), 150, 230));
        p.drawRoundedRect(QRectF(side * 0.1, side * 0.1, side * 0.8, side * 0.8), side * 0.2, side * 0.2);
        cached = QtImage::fromQImage(image);
    }
    return cached;
}

// A full first page with a folder of 16 in its third place.
std::vector<LaunchPage> layout(Uuid& folderID) {
    LaunchPage page;
    page.id = Uuid::random();
    for (int i = 0; i < ForegroundLayerGeometry::pageSize; ++i) {
        LaunchItem item = fixtures::applicationItem("Application " + std::to_string(i), i);
        if (i == 2) {
            item.displayName = "Utilities";
            item.kind = LaunchItemKind::folder;
            folderID = item.id;
        }
        page.items.push_back(item);
    }
    for (int m = 0; m < 16; ++m)
        page.items.push_back(fixtures::applicationItem("Member " + std::to_string(m), m, folderID));
    return {page};
}

// CPU time of all the process's threads so far.
double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

[[gnu::noinline]] void composeFrame(QWidget& window, QImage& frame) {
    QPainter painter(&frame);
    window.render(&painter);
    painter.end();
    benchmark::DoNotOptimize(frame.constBits());
}

// Out of line, so a profiler can collect only the timed frames (callgrind --toggle-collect='*composeTimedFrame*').
[[gnu::noinline]] void composeTimedFrame(QWidget& window, QImage& frame) { composeFrame(window, frame); }

// `moving`: each frame a step further through the morph, so the panel is drawn anew as while it moves.
void morphFrame(benchmark::State& state, bool moving) {
    tilio::testing::StoreHarness stores;
    NotificationCenter center;
    UserDefaults defaults;
    Scheduler::setMain(&stores.scheduler);
    NotificationCenter::setDefaultCenter(&center);
    UserDefaults::setStandard(&defaults);
    Image wallpaper = picture(int(kWidth * kScale), int(kHeight * kScale));
    DesktopWallpaperProvider::Environment environment;
    environment.decode = [&](const std::string&, int) { return wallpaper; };
    environment.hasX11 = true;
    DesktopWallpaperProvider provider(&stores.scheduler, environment);
    DesktopWallpaperProvider::setShared(&provider);
    TilioForegroundLayer::setIconSource(&icon);

    Uuid folderID;
    stores.loadStore(layout(folderID));

    {
        QWidget window;
        window.setAttribute(Qt::WA_NoSystemBackground);  // as the panel's window: the background covers it
        window.resize(kWidth, kHeight);
        auto* background = new TilioBackgroundLayer(&window);
        background->resize(kWidth, kHeight);
        auto* foreground =
            new TilioForegroundLayer(*stores.store, [] {}, [] {}, [] {}, [] {}, [](bool) {}, [] {}, true, &window);
        foreground->resize(kWidth, kHeight);
        FolderOverlayView* overlay = &foreground->folderOverlay();
        window.show();
        stores.scheduler.runUntilIdle();  // the desktop picture is read and blurred once

        overlay->openFolder(folderID);
        overlay->setProgressOverride(kProgress);
        stores.scheduler.drainMainQueue();
        const auto effect = overlay->backdropEffect();
        // The panel applies the backdrop effect when the overlay reports a change; a progress
        // set from outside is not reported, so it is applied here as the panel would.
        AppKitPagedGridNSView& grid = *foreground->grid();
        grid.layer().setTransform(
            AffineTransform::scaleAboutCenter(effect.gridScale, {double(grid.width()), double(grid.height())}));
        grid.setContentBlurRadius(effect.gridBlurRadius);

        QImage frame(int(kWidth * kScale), int(kHeight * kScale), QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(kScale);
        composeFrame(window, frame);
        stores.scheduler.runUntilIdle();  // what the first frame started is finished
        composeFrame(window, frame);
        int frames = 0;
        const double cpuBefore = processCpuMs();
        for (auto _ : state) {
            if (moving) overlay->setProgressOverride(kProgress + 0.001 * (++frames % 2));
            composeTimedFrame(window, frame);
        }
        // Beside the painting thread's CPU time, that of every thread drawing with it.
        state.counters["cpu_all_threads_ms"] = benchmark::Counter((processCpuMs() - cpuBefore) / double(state.iterations()));
        state.counters["gridScale"] = effect.gridScale;
        state.counters["gridBlurRadius"] = effect.gridBlurRadius;
        if (const char* path = std::getenv("TILIO_BENCH_FRAME")) frame.save(path);
    }
    TilioForegroundLayer::setIconSource({});
    DesktopWallpaperProvider::setShared(nullptr);
    UserDefaults::setStandard(nullptr);
    NotificationCenter::setDefaultCenter(nullptr);
    Scheduler::setMain(nullptr);
}
void FolderMorphFrame(benchmark::State& state) { morphFrame(state, false); }
void FolderMorphFrameMoving(benchmark::State& state) { morphFrame(state, true); }
BENCHMARK(FolderMorphFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(FolderMorphFrameMoving)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_SCALE_FACTOR", "2", 1);  // widgets draw their pictures at 2 pixels a point
    return tilio::bench::runOffscreenBenchmarks(argc, argv);
}
