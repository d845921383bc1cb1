#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace tilio {

// One running program per user and home folder: a second start hands its
// request ("reopen") to the running one over a local socket and ends. The
// socket lives in the temporary folder under `serverName` and only the user
// may connect; each request is one line, answered "ok" once taken. Plain
// sockets on the event loop, so that starting needs no networking library.
class QtSingleInstance : public QObject {
    Q_OBJECT
public:
    // The socket name for the current user and the given home folder.
    static QString serverName(const std::string& home);
    // Where the socket named `name` lives.
    static std::string socketPath(const QString& name);
    enum class Handover {
        noProgramRunning,  // nobody listens: start as the program
        taken,             // the running program answered
        refused,           // the running program closed the connection unanswered
        unanswered,        // the running program is too busy to answer within the time; it reads the request later
    };
    // Sends `message` to a running program, waiting up to `timeoutMs` for its answer.
    static Handover notifyRunningInstance(const QString& name, const QByteArray& message, int timeoutMs = 1000);

    QtSingleInstance(const QString& name, std::function<void(const QByteArray&)> onMessage, QObject* parent = nullptr);
    ~QtSingleInstance() override;
    bool isListening() const { return listener_ >= 0; }

private:
    struct Connection {
        int fd = -1;
        std::unique_ptr<QSocketNotifier> notifier;
        QByteArray pending;
    };

    void acceptConnections();
    void readFrom(Connection& connection);
    void close(Connection& connection);

    std::string path_;
    int listener_ = -1;
    std::unique_ptr<QSocketNotifier> listenerNotifier_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::function<void(const QByteArray&)> onMessage_;
};

}  // namespace tilio
