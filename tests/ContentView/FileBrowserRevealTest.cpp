// "Show in Finder" against a stand-in dbus-send on PATH that answers as a
// desktop with or without a file manager does.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "Views/ContentView/FileBrowserReveal.hpp"
#include "fixtures/QtTestApplication.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;

namespace {

// Stands in for the desktop's opener of folders.
class FolderOpenings : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

}  // namespace

TEST(FileBrowserReveal, TheFolderOpensWhenNoFileManagerTakesTheCall) {
    tilio::testing::qtTestApplication();
    tilio::fixtures::TemporaryFolder folder("tilio-reveal");
    const auto bin = folder.path() / "bin";
    std::filesystem::create_directories(bin);
    const auto app = folder.path() / "Applications" / "Quill.app";
    std::filesystem::create_directories(app);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(bin.string()) + ":" + path);
    FolderOpenings openings;
    QDesktopServices::setUrlHandler("file", &openings, "open");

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
        openings.opened.clear();
        FileBrowserReveal::reveal(QUrl::fromLocalFile(QString::fromStdString(app.string())).toString().toStdString());
        tilio::testing::processEventsUntil([&] { return !openings.opened.empty(); }, c.folderOpens ? 60000 : 1500);
        if (c.folderOpens) {
            ASSERT_EQ(openings.opened.size(), 1u);
            EXPECT_EQ(openings.opened[0].toLocalFile().toStdString(), app.parent_path().string());
        } else {
            EXPECT_TRUE(openings.opened.empty()) << "the file manager showed the item";
        }
    }
    QDesktopServices::unsetUrlHandler("file");
    qputenv("PATH", path);
}

#include "FileBrowserRevealTest.moc"
