#include "Views/ContentView/FileBrowserReveal.hpp"

#include <QFileInfo>
#include <QUrl>
#include <cstdio>

#include "Platform/Processes/CommandRunner.hpp"
#include "Platform/Processes/UrlOpener.hpp"
#include "Platform/Scheduling/Scheduler.hpp"

namespace tilio {

void FileBrowserReveal::reveal(const std::string& fileURL) {
    const QUrl url(QString::fromStdString(fileURL));
    if (!url.isLocalFile()) return;
    const std::string item = url.toString(QUrl::FullyEncoded).toStdString();
    const std::string folder =
        QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absolutePath()).toEncoded().toStdString();
    Scheduler::main().background(
        TaskPriority::userInitiated,
        [item] {
            const auto dbusSend = CommandRunner::find("dbus-send");
            if (!dbusSend) return false;
            // With a printed reply dbus-send waits for the answer and fails when no file manager owns the name.
            ProcessCommandRunner commands;
            const auto sent = commands.run(
                dbusSend->string(),
                {"--session", "--print-reply", "--reply-timeout=10000", "--dest=org.freedesktop.FileManager1",
                 "--type=method_call", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
                 "array:string:" + item, "string:"});
            return sent && sent->terminationStatus == 0;
        },
        [folder](bool shown) {
            if (shown) return;
            if (const Status opened = UrlOpener::open(folder); !opened)
                std::fprintf(stderr, "%s\n", opened.error().message.c_str());
        });
}

}  // namespace tilio
