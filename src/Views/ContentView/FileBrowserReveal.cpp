#include "Views/ContentView/FileBrowserReveal.hpp"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace tilio {

void FileBrowserReveal::reveal(const std::string& fileURL) {
    const QUrl url(QString::fromStdString(fileURL));
    if (!url.isLocalFile()) return;
    const bool asked = QProcess::startDetached(
        "dbus-send", {"--session", "--dest=org.freedesktop.FileManager1", "--type=method_call",
                      "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
                      "array:string:" + url.toString(QUrl::FullyEncoded), "string:"});
    if (!asked) QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absolutePath()));
}

}  // namespace tilio
