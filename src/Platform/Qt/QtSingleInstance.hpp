#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Scheduling/Scheduler.hpp"

class QSocketNotifier;

namespace tilio {

// One running program per user and home folder: a second start hands its
// request ("reopen") to the running one over a local socket and ends. The
// socket lives under `serverName` in a folder only the user may enter
// ($XDG_RUNTIME_DIR, else a checked folder of the user's own), and both ends
// accept a peer only when its credentials name the same user; each request
// is one line, answered "ok" once taken. Connections are few and short:
// the oldest gives way to a new one and idle ones are dropped. Plain
// sockets on the event loop, so that starting needs no networking library.
class QtSingleInstance : public QObject {
    Q_OBJECT
public:
    // The socket name for the current user and the given home folder.
    static QString serverName(const std::string& home);
    // Where the socket named `name` lives; empty when the user has no private folder for it.
    static std::string socketPath(const QString& name);
    // The folder for the user's sockets: $XDG_RUNTIME_DIR, else <temporary folder>/tilio-<uid>, else
    // ~/Library/Caches/Tilio, the first that is a folder of the user's own nobody else may enter.
    static std::string runtimeFolder();
    enum class Handover {
        noProgramRunning,  // nobody listens: start as the program
        taken,             // the running program answered
        refused,           // the running program closed the connection unanswered
        unanswered,        // the running program is too busy to answer within the time; it reads the request later
    };
    // Sends `message` to a running program of `user`, waiting up to `timeoutMs` for its answer. A socket
    // that is not the user's, or a listener of another user, counts as no program running.
    static Handover notifyRunningInstance(const QString& name, const QByteArray& message, int timeoutMs = 1000,
                                          uid_t user = ::geteuid());

    static constexpr std::size_t maximumConnections = 8;
    static constexpr double idleLimit = 3.0;         // seconds a connection may stay open
    static constexpr double descriptorBackoff = 0.5;  // seconds without accepting once descriptors run out

    // Listens for the requests of `user`'s later starts; time goes through `scheduler`.
    QtSingleInstance(const QString& name, Scheduler& scheduler, std::function<void(const QByteArray&)> onMessage,
                     uid_t user = ::geteuid(), QObject* parent = nullptr);
    ~QtSingleInstance() override;
    bool isListening() const { return listener_ >= 0; }

private:
    struct Connection {
        int fd = -1;
        std::unique_ptr<QSocketNotifier> notifier;
        QByteArray pending;
        CancelHandle idle;
    };

    void acceptConnections();
    void readFrom(Connection& connection);
    void close(Connection& connection);
    std::size_t openConnections() const;

    std::string path_;
    Scheduler& scheduler_;
    uid_t user_;
    CancelHandle backoff_;
    int listener_ = -1;
    std::unique_ptr<QSocketNotifier> listenerNotifier_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::function<void(const QByteArray&)> onMessage_;
};

}  // namespace tilio
