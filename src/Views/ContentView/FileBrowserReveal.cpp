#include "Views/ContentView/FileBrowserReveal.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <memory>
#include <utility>

namespace tilio {

void FileBrowserReveal::reveal(const std::string& fileURL) {
    const QUrl url(QString::fromStdString(fileURL));
    if (!url.isLocalFile()) return;
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absolutePath());
    // With a printed reply dbus-send waits for the answer and fails when no file manager owns the name.
    auto* call = new QProcess(QCoreApplication::instance());
    call->setProgram("dbus-send");
    call->setArguments({"--session", "--print-reply", "--reply-timeout=10000", "--dest=org.freedesktop.FileManager1",
                        "--type=method_call", "/org/freedesktop/FileManager1",
                        "org.freedesktop.FileManager1.ShowItems", "array:string:" + url.toString(QUrl::FullyEncoded),
                        "string:"});
    call->setStandardOutputFile(QProcess::nullDevice());
    call->setStandardErrorFile(QProcess::nullDevice());
    auto settled = std::make_shared<bool>(false);
    auto finish = [call, folder, settled](bool shown) {
        if (std::exchange(*settled, true)) return;
        if (!shown) QDesktopServices::openUrl(folder);
        call->deleteLater();
    };
    QObject::connect(call, &QProcess::finished, call, [finish](int code, QProcess::ExitStatus status) {
        finish(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(call, &QProcess::errorOccurred, call, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) finish(false);
    });
    call->start();
}

}  // namespace tilio
