// The composed panel on two monitors, each with its own desktop picture (Xfce names one for each
// output): a show carries the picture of the monitor it is on from its first frame, as far as that
// is known, and never the other monitor's.

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <string>
#include <vector>

#include "App/PanelDesktop.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

// Qt's warnings while it lives.
struct QtWarnings {
    static inline std::vector<std::string>* seen = nullptr;
    std::vector<std::string> lines;
    QtMessageHandler previous;
    QtWarnings() {
        seen = &lines;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type != QtDebugMsg && type != QtInfoMsg && seen) seen->push_back(message.toStdString());
        });
    }
    ~QtWarnings() {
        qInstallMessageHandler(previous);
        seen = nullptr;
    }
};

struct TwoMonitors {
    PanelWindowFixture f;
    Desktop desktop{"XFCE", f};

    static std::string key(int monitor) {
        return "/backdrop/screen0/monitorMONITOR-" + std::to_string(monitor) + "/workspace0/last-image";
    }
    // Each picture a file of its own: a file is decoded once.
    void setPictures(Qt::GlobalColor first, Qt::GlobalColor second) {
        const auto file = [&](Qt::GlobalColor colour) {
            return Url::filePath(desktop.picture(QColor(colour).name().toStdString(), colour))->string();
        };
        desktop.tools.setXfconf(key(1) + "\n" + key(2) + "\n", {{key(1), file(first)}, {key(2), file(second)}});
    }
    // Shows the panel on `monitor` (1 or 2) with the desktop's tool held: the first frame's background.
    QColor firstFrameOn(int monitor, const std::string& name) {
        QCursor::setPos(QGuiApplication::screens().at(monitor - 1)->geometry().center());
        desktop.tools.hold();
        f.controller->show();
        return firstFrame(f, name);
    }
    // Lets the held tool answer and waits for the panel's picture: the background then.
    QColor answered(const std::string& name) {
        desktop.tools.release();
        TilioBackgroundLayer* layer = backgroundOf(f);
        EXPECT_TRUE(layer && settle(f, [&] { return !desktop.provider->isLookingUp() && !layer->isWaitingForPicture(); }));
        return firstFrame(f, name);
    }
    void hide() {
        f.controller->hide();
        f.scheduler.advance(0.5);
    }
};

}  // namespace

// Shown on the other monitor, the panel began with the picture of the monitor it was shown on
// before, and kept it while the tool hung; a panel built anew on a monitor seen before began with
// the gradient or the other monitor's picture.
TEST(PanelDesktopPictureScreens, EachShowStartsOnItsOwnMonitorsPictureAsFarAsItIsKnown) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    QtWarnings warnings;
    TwoMonitors m;
    m.setPictures(Qt::red, Qt::yellow);

    const QColor first = m.firstFrameOn(1, "panel-screens-1-first-frame");
    EXPECT_FALSE(isMostly(first, Qt::red) || isMostly(first, Qt::yellow)) << "nothing known yet: " << first.name().toStdString();
    EXPECT_TRUE(isMostly(m.answered("panel-screens-1-answered"), Qt::red));
    m.hide();

    const QColor second = m.firstFrameOn(2, "panel-screens-2-first-frame");
    EXPECT_FALSE(isMostly(second, Qt::red)) << "the first monitor's picture on the second: " << second.name().toStdString();
    EXPECT_TRUE(isMostly(m.answered("panel-screens-2-answered"), Qt::yellow));
    m.hide();

    // The parked panel keeps what its looks settled, for each monitor: nothing is asked.
    const int asked = m.desktop.tools.callCount();
    EXPECT_TRUE(isMostly(m.firstFrameOn(1, "panel-screens-3-parked-first"), Qt::red));
    m.desktop.tools.release();
    m.hide();
    EXPECT_TRUE(isMostly(m.firstFrameOn(2, "panel-screens-4-parked-second"), Qt::yellow));
    m.desktop.tools.release();
    EXPECT_EQ(m.desktop.tools.callCount(), asked);

    // A panel built anew starts on the picture kept for its monitor, and asks.
    m.setPictures(Qt::red, Qt::blue);
    TilioBackgroundLayer* parked = backgroundOf(m.f);
    letPanelGo(m.f);
    const QColor rebuilt = m.firstFrameOn(2, "panel-screens-5-new-panel-first");
    EXPECT_NE(backgroundOf(m.f), parked) << "built anew";
    EXPECT_TRUE(isMostly(rebuilt, Qt::yellow)) << "the second monitor's kept picture at once: " << rebuilt.name().toStdString();
    EXPECT_TRUE(isMostly(m.answered("panel-screens-5-new-panel-answered"), Qt::blue));
    EXPECT_GT(m.desktop.tools.callCount(), asked);

    // And one built anew back on the first monitor, after those on the second, starts on its picture.
    letPanelGo(m.f);
    const QColor back = m.firstFrameOn(1, "panel-screens-6-new-panel-first");
    EXPECT_TRUE(isMostly(back, Qt::red)) << "the first monitor's kept picture at once: " << back.name().toStdString();
    EXPECT_TRUE(isMostly(m.answered("panel-screens-6-new-panel-answered"), Qt::red));
    // The grid followed the pixel density of the screen its window moved to through a connection
    // Qt refuses, with a warning at each move.
    for (const auto& line : warnings.lines) EXPECT_EQ(line.find("QObject::connect"), std::string::npos) << line;
}

// Shown on the second monitor while the tool was slow, then on the first, whose picture the parked
// panel keeps: the second monitor's answer, coming in then, replaced the first monitor's picture.
TEST(PanelDesktopPictureScreens, AnAnswerForTheMonitorThePanelLeftIsKeptForItAndNotShownHere) {
    TwoMonitors m;
    m.setPictures(Qt::red, Qt::yellow);
    m.firstFrameOn(1, "panel-screens-left-1");
    ASSERT_TRUE(isMostly(m.answered("panel-screens-left-1-answered"), Qt::red));
    m.hide();
    m.firstFrameOn(2, "panel-screens-left-2-held");
    m.hide();
    const QColor back = m.firstFrameOn(1, "panel-screens-left-back-on-1");
    EXPECT_TRUE(isMostly(back, Qt::red)) << back.name().toStdString();
    const QColor answered = m.answered("panel-screens-left-answered-on-1");
    EXPECT_TRUE(isMostly(answered, Qt::red)) << "the second monitor's answer came in: " << answered.name().toStdString();
    m.hide();
    const int asked = m.desktop.tools.callCount();
    const QColor second = m.firstFrameOn(2, "panel-screens-left-2-again");
    m.desktop.tools.release();
    EXPECT_TRUE(isMostly(second, Qt::yellow)) << "kept for the monitor it was asked for: " << second.name().toStdString();
    EXPECT_EQ(m.desktop.tools.callCount(), asked);
}
