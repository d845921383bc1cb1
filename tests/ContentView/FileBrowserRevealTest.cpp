// "Show in Finder" against a stand-in dbus-send on PATH that answers as a
// desktop with or without a file manager does, and a stand-in xdg-open.
#include <gtest/gtest.h>

#include <QUrl>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Platform/Qt/QtScheduler.hpp"
#include "Views/ContentView/FileBrowserReveal.hpp"
#include "fixtures/QtTestApplication.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;

TEST(FileBrowserReveal, TheFolderOpensWhenNoFileManagerTakesTheCall) {
    tilio::testing::qtTestApplication();
    tilio::fixtures::TemporaryFolder folder("tilio-reveal");
    const auto bin = folder.path() / "bin";
    std::filesystem::create_directories(bin);
    const auto app = folder.path() / "Applications" / "Quill.app";
    std::filesystem::create_directories(app);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(bin.string()) + ":" + path);
    // Writes each URL it is given on a line of its own.
    const auto opened = folder.path() / "opened";
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const auto openings = [&] {
        std::ifstream in(opened);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    QtScheduler scheduler;
    Scheduler::setMain(&scheduler);

    const struct {
        const char* dbusSend;  // none: dbus-send cannot be started
        bool folderOpens;
    } cases[] = {
        {"#!/bin/sh\necho 'Error org.freedesktop.DBus.Error.ServiceUnknown' >&2\nexit 1\n", true},
        {"#!/bin/sh\nsleep 0.2\necho 'method return'\nexit 0\n", false},
        {nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dbusSend ? c.dbusSend : "no dbus-send");
        std::filesystem::remove(bin / "dbus-send");
        if (c.dbusSend) {
            std::ofstream(bin / "dbus-send") << c.dbusSend;
            std::filesystem::permissions(bin / "dbus-send", std::filesystem::perms::owner_all);
        } else {
            qputenv("PATH", QByteArray::fromStdString(bin.string()));
        }
        std::filesystem::remove(opened);
        FileBrowserReveal::reveal(QUrl::fromLocalFile(QString::fromStdString(app.string())).toString().toStdString());
        tilio::testing::processEventsUntil([&] { return openings().ends_with('\n'); }, c.folderOpens ? 60000 : 1500);
        if (c.folderOpens) {
            EXPECT_EQ(openings(), QUrl::fromLocalFile(QString::fromStdString(app.parent_path().string()))
                                          .toEncoded()
                                          .toStdString() +
                                      "\n");
        } else {
            EXPECT_EQ(openings(), "") << "the file manager showed the item";
        }
    }
    Scheduler::setMain(nullptr);
    qputenv("PATH", path);
}
