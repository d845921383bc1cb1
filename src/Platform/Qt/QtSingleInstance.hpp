#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Processes/SingleInstanceLock.hpp"
#include "Platform/Scheduling/Scheduler.hpp"

class QSocketNotifier;

namespace tilio {

// One running program per user and home folder: the start that holds the
// home's SingleInstanceLock runs, and a later start hands its request
// ("reopen") to it over a local socket and ends. The start that runs also
// holds the user's abstract socket for the home, guardName(): every
// environment of the user names the same one, so a start that cannot take the
// lock (a read-only home, a lock file the user cannot open, a file system
// without locks) finds the program there, and where no lock can be had at all
// binding it stands in for the lock, as binding is atomic and needs no file.
// Anyone may bind that name: one that takes no connection at once is no
// guard, so nobody else can hold up a start. The socket lives under
// `serverName` in a folder only the user may enter ($XDG_RUNTIME_DIR, else a
// checked folder of the user's own, else a fresh private one), recorded
// beside the lock; both ends accept a peer only when its credentials name the
// same user; each request is one line, answered "ok" once taken. Connections
// are few and short: the oldest gives way to a new one and idle ones are
// dropped. Plain sockets on the event loop, so that starting needs no
// networking library.
class QtSingleInstance : public QObject {
    Q_OBJECT
public:
    // The socket name for the current user and the given home folder.
    static QString serverName(const std::string& home);
    // Where the socket named `name` lives: the first of socketFolders() where its name, and the name it is
    // bound under first, fit a socket address; empty when there is none.
    static std::string socketPath(const QString& name);
    // The folders for the user's sockets: $XDG_RUNTIME_DIR, <temporary folder>/tilio-<uid> and
    // ~/Library/Caches/Tilio, those that are folders of the user's own nobody else may enter.
    static std::vector<std::string> socketFolders();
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
    // The abstract socket name (without its leading NUL) that guards `home` for the current user: from the
    // user and the home folder itself, whatever path reached it; a missing home from its path made absolute
    // and normal, however it was written.
    static std::string guardName(const std::filesystem::path& home);

    enum class Start {
        program,      // this start holds the lock and runs as the program
        handedOver,   // the running program took the request
        busy,         // the running program is too busy to answer; it reads the request later
        guarded,      // no lock can be had here; this start holds the abstract socket in its place and runs
        unguarded,    // no lock and no abstract socket can be had, and no program answers at the usual socket: runs
        unreachable,  // the lock is held but its holder could not be reached within handoverPatience
        noGuard,      // the lock's folder may be steered by someone else: nobody can tell whether a program runs
    };
    struct Beginning {
        Start outcome;
        std::optional<SingleInstanceLock> lock;  // held when the outcome is `program`
        std::string problem;                     // why, for `guarded`, `unguarded`, `unreachable` and `noGuard`
        pid_t holder = 0;                        // for `unreachable`: the process holding the lock, 0 when unknown
        std::string holderName = {};
        bool holderIsProgram = false;            // the holder runs the same program as this start
        FileDescriptor guard = {};  // for `program` and `guarded`: the abstract socket, listening; serve() it
    };
    static constexpr double handoverPatience = 5.0;  // seconds a start keeps trying to reach the running program
    // Seconds a start without the lock keeps trying an abstract socket that is held but takes no connection.
    static constexpr double silencePatience = 0.3;
    static constexpr double retryPause = 0.1;
    // A start of the program for `home`: takes the home's lock and the abstract socket and runs, or hands
    // `request` to the program holding the lock. Where no lock can be had the abstract socket decides the
    // same way; where that is held by another user's process, or by one that takes no connection, it runs
    // unless a program answers at the socket's usual place. Dropped or not yet listening, it tries again
    // `retryPause` apart (through `pause`) until `handoverPatience` seconds of `clock` have passed, or
    // `silencePatience` seconds while no connection is taken.
    static Beginning begin(const std::filesystem::path& home, const QByteArray& request, const Clock& clock,
                           const std::function<void(double seconds)>& pause);
    // What a start that does not run (`unreachable`, `noGuard`) tells the user.
    static std::string refusal(const Beginning& beginning);
    // What a start that runs without the lock (`guarded`, `unguarded`) tells the user.
    static std::string warning(const Beginning& beginning);

    static constexpr std::size_t maximumConnections = 8;
    static constexpr double idleLimit = 3.0;         // seconds a connection may stay open
    static constexpr double descriptorBackoff = 0.5;  // seconds without accepting once descriptors run out

    // Listens for the requests of `user`'s later starts; time goes through `scheduler`.
    QtSingleInstance(const QString& name, Scheduler& scheduler, std::function<void(const QByteArray&)> onMessage,
                     uid_t user = ::geteuid(), QObject* parent = nullptr);
    ~QtSingleInstance() override;
    bool isListening() const { return listener_ >= 0; }
    const std::string& path() const { return path_; }  // where it listens
    // Takes requests on `listener` too, a socket already listening (a start's `guard`), as on its own.
    void serve(FileDescriptor listener);
    bool isGuarding() const { return guard_.isValid(); }

private:
    struct Connection {
        int fd = -1;
        std::unique_ptr<QSocketNotifier> notifier;
        QByteArray pending;
        double opened = 0;  // scheduler time of the accept
    };

    void acceptConnections(int listener);
    void setAccepting(bool accepting);
    void readFrom(Connection& connection);
    // Reads what came, answers each request and closes the connection once its peer has; the requests.
    std::vector<QByteArray> take(Connection& connection);
    void handle(const std::vector<QByteArray>& requests);
    void close(Connection& connection);
    // Closes the connections open for idleLimit; one delayed post for all of them.
    void closeIdle();
    std::size_t openConnections() const;

    std::string path_;
    std::string ownFolder_;  // a fresh folder made for the socket when no other place would do
    Scheduler& scheduler_;
    uid_t user_;
    CancelHandle backoff_;
    CancelHandle idleSweep_;
    int listener_ = -1;
    std::unique_ptr<QSocketNotifier> listenerNotifier_;
    FileDescriptor guard_;
    std::unique_ptr<QSocketNotifier> guardNotifier_;
    std::vector<std::unique_ptr<Connection>> connections_;
    bool erasing_ = false;  // closed connections are to be erased
    std::function<void(const QByteArray&)> onMessage_;
};

}  // namespace tilio
