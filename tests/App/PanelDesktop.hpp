#pragma once

// The composed panel over the desktop's tools: stand-ins on PATH, run by the real command runner.

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PanelWindowFixture.hpp"
#include "Platform/Files/Url.hpp"
#include "Platform/Processes/CommandRunner.hpp"
#include "Platform/Qt/QtImage.hpp"
#include "Platform/Qt/QtScheduler.hpp"
#include "Platform/Qt/QtWallpaperDecoder.hpp"
#include "Services/DesktopWallpaperProvider.hpp"
#include "Views/TilioBackgroundLayer.hpp"
#include "fixtures/CuttableCommands.hpp"
#include "fixtures/DesktopTools.hpp"

namespace tilio::testing {

// The process's desktop picture provider over the tools, deciding on threads of its own as in the
// program, on the panel's virtual time. With `rootPixmap`, an X root window of that colour stands in.
struct Desktop {
    QtScheduler threads;
    fixtures::DesktopTools tools;
    fixtures::CuttableCommands commands;
    std::unique_ptr<DesktopWallpaperProvider> provider;

    Desktop(std::string desktop, PanelWindowFixture& panel, std::optional<Qt::GlobalColor> rootPixmap = std::nullopt)
        : threads(panel.scheduler.clock()) {
        DesktopWallpaperProvider::Environment e;
        e.decode = [rootPixmap](const std::string& source, int size) {
            if (source != DesktopWallpaperProvider::rootPixmapSource)
                return QtWallpaperDecoder::decodeFile(source, size);
            QImage root(320, 200, QImage::Format_RGB32);
            root.fill(rootPixmap.value_or(Qt::black));
            return QtImage::fromQImage(root);
        };
        e.commands = &commands;
        e.currentDesktop = std::move(desktop);
        e.home = tools.folder() / "home";
        e.hasX11 = rootPixmap.has_value();
        provider = std::make_unique<DesktopWallpaperProvider>(&threads, std::move(e));
        DesktopWallpaperProvider::setShared(provider.get());
    }
    ~Desktop() { DesktopWallpaperProvider::setShared(nullptr); }

    // A picture of one colour, as a file URL.
    std::string picture(const std::string& name, Qt::GlobalColor colour) const {
        const std::filesystem::path file = tools.folder() / "Pictures" / (name + ".png");
        std::filesystem::create_directories(file.parent_path());
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(colour);
        image.save(QString::fromStdString(file.string()));
        return Url::fileUrl(file, false);
    }
};

inline TilioBackgroundLayer* backgroundOf(PanelWindowFixture& f) {
    return f.panel() ? f.panel()->findChild<TilioBackgroundLayer*>() : nullptr;
}

// Beside the grid, halfway down: the background and nothing over it.
inline QColor backgroundSeenOn(const QImage& shot) { return shot.pixelColor(12, shot.height() / 2); }

inline bool isMostly(const QColor& seen, Qt::GlobalColor colour) {
    const QColor wanted(colour);
    auto near = [](int a, int b) { return a > 80 ? b > 80 : b < 50; };
    return near(wanted.red(), seen.red()) && near(wanted.green(), seen.green()) && near(wanted.blue(), seen.blue());
}

// Runs the panel's virtual time and the Qt events until `done`.
inline bool settle(PanelWindowFixture& f, const std::function<bool()>& done) {
    return processEventsUntil([&] {
        f.scheduler.runUntilIdle();
        return done();
    });
}

// Shows the panel and waits until its look has answered and its picture is ready: its background, or
// none when that did not happen.
inline TilioBackgroundLayer* showSettled(PanelWindowFixture& f, Desktop& desktop) {
    f.controller->show();
    TilioBackgroundLayer* layer = backgroundOf(f);
    const bool ready =
        layer && settle(f, [&] { return !desktop.provider->isLookingUp() && !layer->isWaitingForPicture(); });
    return ready ? layer : nullptr;
}

// Lets the shown panel go (opening the settings does), so that the next show builds one anew.
inline void letPanelGo(PanelWindowFixture& f) {
    f.controller->openSettings(std::nullopt);
    f.scheduler.advance(0.5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The panel's background as drawn now, after the show's events but before the held tool answers.
inline QColor firstFrame(PanelWindowFixture& f, const std::string& name) {
    f.scheduler.advance(0.1);
    QCoreApplication::processEvents();
    const QImage shot = f.panel()->grab().toImage();
    writeScreenshot(shot, name);
    return backgroundSeenOn(shot);
}


}  // namespace tilio::testing
