// What the benchmarks of the panel on the offscreen platform share: the icon
// cache the panel's tiles draw from, and a main that runs them inside a
// QApplication.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "Platform/Files/Url.hpp"
#include "Platform/Qt/QtIconImageReader.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Stores/IconCache.hpp"
#include "Views/TilioForegroundLayer.hpp"

namespace tilio::bench {

// A new shared icon cache (memory empty; on disk under `diskDirectory` when given) as the tiles' source.
inline void useNewIconCache(Scheduler& scheduler, std::optional<std::filesystem::path> diskDirectory) {
    IconCache::setShared(
        std::make_shared<IconCache>(std::make_shared<QtIconImageReader>(), std::move(diskDirectory), scheduler));
    TilioForegroundLayer::setIconSource([](const LaunchItem& item, double points, double scale) {
        return IconCache::shared().rasterizedIcon(Url::filePath(item.url).value_or(item.sourcePath).string(), points,
                                                  scale);
    });
}

inline void releaseIconCache() {
    TilioForegroundLayer::setIconSource({});
    IconCache::setShared(nullptr);
}

// Runs the benchmarks the command line asks for; `beforeApplicationEnds` releases what needs the application.
inline int runOffscreenBenchmarks(int argc, char** argv, const std::function<void()>& beforeApplicationEnds = {}) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeApplicationEnds) beforeApplicationEnds();
    return 0;
}

}  // namespace tilio::bench
