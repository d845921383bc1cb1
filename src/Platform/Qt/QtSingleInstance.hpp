#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>

class QLocalServer;

namespace tilio {

// One running program per user and home folder: a second start hands its
// request ("reopen") to the running one over a local socket and ends.
class QtSingleInstance : public QObject {
    Q_OBJECT
public:
    // The socket name for the current user and the given home folder.
    static QString serverName(const std::string& home);
    // Sends `message` to a running program; true when one took it.
    static bool notifyRunningInstance(const QString& name, const QByteArray& message, int timeoutMs = 1000);

    QtSingleInstance(const QString& name, std::function<void(const QByteArray&)> onMessage, QObject* parent = nullptr);
    bool isListening() const;

private:
    QLocalServer* server_;
    std::function<void(const QByteArray&)> onMessage_;
};

}  // namespace tilio
