#include "Platform/Qt/QtSingleInstance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tilio {

namespace {

constexpr qsizetype longestRequest = 64;
// A peer that sends this much without ending a line is not one of ours.
constexpr qsizetype longestPending = 4096;

bool fillAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// The folder a socket at `path` is bound in first, as a mkdtemp() pattern: beside the socket, with a name
// no longer than the socket's own.
std::string bindingFolderPattern(const std::string& path) { return path.substr(0, path.rfind('/')) + "/XXXXXX"; }

// Whether a socket at `path`, and the name it is bound under first, fit a socket address.
bool fits(const std::string& path) {
    constexpr std::size_t room = sizeof(sockaddr_un::sun_path);
    return !path.empty() && path.front() == '/' && path.size() < room && bindingFolderPattern(path).size() + 2 < room;
}

// Bound and listening at `path`, reachable by the user alone from the moment it appears there; -1 when not.
int listenAt(const std::string& path) {
    sockaddr_un address;
    if (!fits(path) || !fillAddress(path, address)) return -1;
    // Bound in a private folder first, so that nobody else can connect before the mode is set.
    std::string folder = bindingFolderPattern(path);
    if (!::mkdtemp(folder.data())) return -1;
    const std::string bound = folder + "/s";
    sockaddr_un boundAddress;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    bool ok = fd >= 0 && fillAddress(bound, boundAddress) &&
              ::bind(fd, reinterpret_cast<const sockaddr*>(&boundAddress), sizeof(boundAddress)) == 0 &&
              ::listen(fd, 50) == 0 && ::chmod(bound.c_str(), S_IRWXU) == 0;
    // Takes the place of a socket left behind: a running program would have answered before.
    if (ok) ok = ::rename(bound.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(bound.c_str());
    ::rmdir(folder.c_str());
    if (!ok && fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// The abstract address named `name`: a NUL, then the name. No file stands behind it, so binding it needs
// nothing writable, and it is gone with the last descriptor of the process that bound it.
socklen_t abstractAddress(const std::string& name, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::size_t size = std::min(name.size(), sizeof(address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, name.data(), size);
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size);
}

// Bound to the abstract `name` and listening, or invalid with errno telling why. Nobody else can bind the
// name while this descriptor is open: whoever binds first holds it.
FileDescriptor listenAbstract(const std::string& name) {
    sockaddr_un address;
    const socklen_t size = abstractAddress(name, address);
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd && ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), size) == 0 && ::listen(fd.get(), 50) == 0)
        return fd;
    const int error = errno;
    fd.reset();
    errno = error;
    return {};
}

// A folder of the user's own that nobody else may enter, reached without following a link.
bool isPrivateFolder(const std::string& path) {
    struct stat status {};
    return !path.empty() && path.front() == '/' && ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid() && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// Who made the other end of `fd`; a uid of -1 when the system cannot tell.
struct Peer {
    long long user = -1;
    pid_t pid = 0;
};
Peer peerOf(int fd) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return {};
    return {credentials.uid, credentials.pid};
}
long long peerUser(int fd) { return peerOf(fd).user; }

// The name a process goes by (its command name), empty when it cannot be read.
std::string processName(pid_t pid) {
    if (pid <= 0) return {};
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

int millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

struct Exchange {
    QtSingleInstance::Handover handover = QtSingleInstance::Handover::noProgramRunning;
    bool connected = false;  // something listened; `peer` says who
    int connectError = 0;    // why not, when nothing was connected to
    Peer peer;
};

enum class Connect {
    waitingForRoom,  // a listener with a full backlog is given until the timeout to make room
    atOnce,          // a listener with a full backlog is none
};

// Sends `message` as one line to whoever listens at `address` and waits up to `timeoutMs` for its answer. A
// listener of another user counts as no program running, and is not sent anything.
Exchange exchange(const sockaddr_un& address, socklen_t addressSize, const QByteArray& message, int timeoutMs,
                  uid_t user, Connect connecting = Connect::waitingForRoom) {
    using Handover = QtSingleInstance::Handover;
    Exchange result;
    const int fd =
        ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (connecting == Connect::atOnce ? SOCK_NONBLOCK : 0), 0);
    if (fd < 0) {
        result.connectError = errno;
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    // Only a running program listens: a socket left behind refuses the connection. Not waiting for room, a
    // local connection is made at once or refused (EAGAIN for a full backlog), never left in progress.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), addressSize) != 0) {
        result.connectError = errno;
        ::close(fd);
        return result;
    }
    result.connected = true;
    result.peer = peerOf(fd);
    if (result.peer.user != static_cast<long long>(user)) {
        ::close(fd);
        return result;
    }
    const QByteArray request = message + "\n";
    const bool sent = ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size();
    // The running program answers once it has taken the request.
    QByteArray answer;
    bool closed = !sent;
    while (!closed && !answer.contains('\n')) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, millisecondsLeft(deadline)) <= 0) break;
        char buffer[64];
        const ssize_t got = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (got <= 0) closed = true;
        else answer.append(buffer, got);
    }
    ::close(fd);
    const qsizetype end = answer.indexOf('\n');
    if (end >= 0) result.handover = answer.left(end).trimmed() == "ok" ? Handover::taken : Handover::refused;
    else result.handover = closed ? Handover::refused : Handover::unanswered;
    return result;
}

// What a start that did not reach the process holding the guard says about it.
void describeHolder(QtSingleInstance::Beginning& beginning, pid_t holder) {
    beginning.holder = holder;
    beginning.holderName = processName(holder);
    beginning.holderIsProgram = !beginning.holderName.empty() && beginning.holderName == processName(::getpid());
}

// Hands `request` to a program of the user's own listening at the abstract socket named `name`, if one does.
// Anyone may bind that name and leave its backlog full: a listener that takes no connection at once is none.
Exchange handOverAtGuard(const std::string& name, const QByteArray& request) {
    sockaddr_un address;
    const socklen_t size = abstractAddress(name, address);
    return exchange(address, size, request, 1000, ::geteuid(), Connect::atOnce);
}

// What a start saw at the abstract socket `shown` that took no connection.
std::string untakenGuard(const std::string& shown, int error) {
    switch (error) {
    case ECONNREFUSED: return "the abstract socket " + shown + " is held by a process that does not listen";
    case EAGAIN: return "the abstract socket " + shown + " is held by a listener whose backlog is full";
    default: return "the abstract socket " + shown + " cannot be reached: " + std::strerror(error);
    }
}

// A start for `home` where no lock can be had: the user's abstract socket for the home decides instead.
// Whoever binds it runs and serves it; a later start hands its request to whoever listens there, provided
// that is a process of the user's own; held by anyone else, it is no guard and the start runs as with none.
QtSingleInstance::Beginning beginWithoutLock(const std::filesystem::path& home, const QByteArray& request,
                                             const std::string& lockProblem, const Clock& clock, double deadline,
                                             const std::function<void(double)>& pause) {
    using Start = QtSingleInstance::Start;
    using Handover = QtSingleInstance::Handover;
    const std::string name = QtSingleInstance::guardName(home);
    const std::string shown = "\"@" + name + "\"";
    const QString usual = QtSingleInstance::serverName(home.string());
    const double silenceDeadline = std::min(deadline, clock.now() + QtSingleInstance::silencePatience);
    std::string guardProblem;
    for (;;) {
        if (FileDescriptor guard = listenAbstract(name)) {
            // A program that took the lock before it became unavailable answers at its socket's usual place.
            switch (QtSingleInstance::notifyRunningInstance(usual, request)) {
            case Handover::taken: return {Start::handedOver, std::nullopt, {}};
            case Handover::unanswered: return {Start::busy, std::nullopt, {}};
            default: break;
            }
            QtSingleInstance::Beginning beginning{Start::guarded, std::nullopt, lockProblem};
            beginning.guard = std::move(guard);
            return beginning;
        }
        if (errno != EADDRINUSE) {
            guardProblem = "cannot bind the abstract socket " + shown + ": " + std::strerror(errno);
            break;
        }
        const Exchange reached = handOverAtGuard(name, request);
        if (reached.handover == Handover::taken) return {Start::handedOver, std::nullopt, {}};
        if (reached.handover == Handover::unanswered) return {Start::busy, std::nullopt, {}};
        if (reached.connected && reached.peer.user != static_cast<long long>(::geteuid())) {
            guardProblem = "the abstract socket " + shown + " is held by process " + std::to_string(reached.peer.pid) +
                           " of user " + std::to_string(reached.peer.user) + ", not by a program of this user";
            break;
        }
        // Not taken: a program of the user's between binding and listening, or with its backlog full for a
        // moment, takes connections again soon; anyone else's may never, and is given no longer.
        if (!reached.connected && clock.now() >= silenceDeadline) {
            guardProblem = untakenGuard(shown, reached.connectError);
            break;
        }
        // Dropped: the holder is ending, or dropped the request.
        if (reached.connected && clock.now() >= deadline) {
            QtSingleInstance::Beginning beginning{Start::unreachable, std::nullopt,
                                                  "it dropped the request at the abstract socket " + shown};
            describeHolder(beginning, reached.peer.pid);
            return beginning;
        }
        pause(QtSingleInstance::retryPause);
    }
    // No guard at all: only a program answering at the socket's usual place keeps this start from running.
    switch (QtSingleInstance::notifyRunningInstance(usual, request)) {
    case Handover::taken: return {Start::handedOver, std::nullopt, {}};
    case Handover::unanswered: return {Start::busy, std::nullopt, {}};
    default: return {Start::unguarded, std::nullopt, lockProblem + "; " + guardProblem};
    }
}

}  // namespace

std::string QtSingleInstance::guardName(const std::filesystem::path& home) {
    // The folder itself, however it was reached: HOME written another way, or through a link, names it too.
    // A missing one by its path written one way: absolute, without `.`, `..` or a separator at the end.
    struct stat status {};
    std::string folder;
    if (::stat(home.c_str(), &status) == 0) {
        folder = std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    } else {
        std::error_code error;
        std::filesystem::path path = std::filesystem::absolute(home, error);
        path = (error ? home : path).lexically_normal();
        if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
        folder = path.string();
    }
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(folder), QCryptographicHash::Sha1).toHex();
    return "tilio-guard-" + std::to_string(::geteuid()) + "-" + hash.left(12).toStdString();
}

QString QtSingleInstance::serverName(const std::string& home) {
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(home), QCryptographicHash::Sha1).toHex();
    return QString("tilio-%1-%2").arg(getuid()).arg(QString::fromLatin1(hash.left(12)));
}

std::vector<std::string> QtSingleInstance::socketFolders() {
    std::vector<std::string> folders;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) folders.push_back(runtime);
    folders.push_back(QDir::tempPath().toStdString() + "/tilio-" + std::to_string(::geteuid()));
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        folders.push_back(std::string(home) + "/Library/Caches/Tilio");
    return folders;
}

std::string QtSingleInstance::socketPath(const QString& name) {
    if (QDir::isAbsolutePath(name)) return name.toStdString();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    for (const std::string& folder : socketFolders()) {
        const std::string path = folder + "/" + name.toStdString();
        if (!fits(path)) continue;
        // The runtime folder is the system's; the others are made with no access for others, and one that
        // was there already is used only when it passes the check.
        if (!runtime || folder != runtime) {
            std::error_code error;
            std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), error);
            ::mkdir(folder.c_str(), S_IRWXU);
        }
        if (isPrivateFolder(folder)) return path;
    }
    return {};
}

QtSingleInstance::Handover QtSingleInstance::notifyRunningInstance(const QString& name, const QByteArray& message,
                                                                  int timeoutMs, uid_t user) {
    const std::string path = socketPath(name);
    sockaddr_un address;
    if (!fillAddress(path, address)) return Handover::noProgramRunning;
    // Never through a link, and only to a socket of the user's own; anything else is taken over.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode) || status.st_uid != user)
        return Handover::noProgramRunning;
    return exchange(address, sizeof(address), message, timeoutMs, user).handover;
}

QtSingleInstance::Beginning QtSingleInstance::begin(const std::filesystem::path& home, const QByteArray& request,
                                                    const Clock& clock, const std::function<void(double)>& pause) {
    auto lock = SingleInstanceLock::open(home);
    if (!lock) return {Start::noGuard, std::nullopt, lock.error().message};
    const double deadline = clock.now() + handoverPatience;
    std::string problem;
    for (;;) {
        switch (lock->tryLock()) {
        case SingleInstanceLock::Taken::unavailable:
            return beginWithoutLock(home, request, lock->unavailability(), clock, deadline, pause);
        case SingleInstanceLock::Taken::held: {
            // A program started before the lock was kept answers only at its socket's usual place.
            if (notifyRunningInstance(serverName(home.string()), request) == Handover::taken)
                return {Start::handedOver, std::nullopt, {}};
            // The holder of the lock holds the abstract socket too: a start that cannot take the lock (its
            // file made unopenable, the lock service gone) finds the program there, from any environment.
            const std::string name = guardName(home);
            Beginning beginning{Start::program, std::move(*lock), {}};
            beginning.guard = listenAbstract(name);
            if (beginning.guard || errno != EADDRINUSE) return beginning;
            // Held by a program that started while no lock could be had (a lock service down for a while),
            // or by someone else's process, which is no reason not to run.
            switch (handOverAtGuard(name, request).handover) {
            case Handover::taken: return {Start::handedOver, std::nullopt, {}};
            case Handover::unanswered: return {Start::busy, std::nullopt, {}};
            default: return beginning;
            }
        }
        case SingleInstanceLock::Taken::heldElsewhere: break;
        }
        const std::string socket = lock->recordedSocket();
        if (socket.empty()) {
            problem = "it has not recorded where it listens in \"" + lock->path().string() + "\"";
        } else {
            switch (notifyRunningInstance(QString::fromStdString(socket), request)) {
            case Handover::taken: return {Start::handedOver, std::nullopt, {}};
            case Handover::unanswered: return {Start::busy, std::nullopt, {}};
            case Handover::refused: problem = "it dropped the request at \"" + socket + "\""; break;
            case Handover::noProgramRunning: problem = "nothing of the user's answers at \"" + socket + "\""; break;
            }
        }
        if (clock.now() >= deadline) {
            Beginning beginning{Start::unreachable, std::nullopt, problem};
            describeHolder(beginning, lock->holder());
            return beginning;
        }
        pause(retryPause);
    }
}

std::string QtSingleInstance::refusal(const Beginning& beginning) {
    switch (beginning.outcome) {
    case Start::noGuard:
        return "Tilio cannot make sure that it runs only once for this home folder (" + beginning.problem +
               "), so it does not start.";
    case Start::unreachable: {
        const std::string process = "process " + std::to_string(beginning.holder);
        if (beginning.holderIsProgram)
            return "Tilio is already running for this home folder (" + process + ") but could not be reached (" +
                   beginning.problem + "); this start ends.";
        if (beginning.holder > 0)
            return "Another process of the user, \"" + beginning.holderName + "\" (" + process +
                   "), holds the lock that keeps Tilio to one program for this home folder (" + beginning.problem +
                   "); this start ends.";
        return "A process that cannot be told holds the lock that keeps Tilio to one program for this home folder (" +
               beginning.problem + "); this start ends.";
    }
    default: return {};
    }
}

std::string QtSingleInstance::warning(const Beginning& beginning) {
    const std::string without =
        "Tilio runs without the lock that keeps it to one program for this home folder (" + beginning.problem + ")";
    switch (beginning.outcome) {
    case Start::guarded: return without + "; later starts of this user reach it through its abstract socket instead.";
    case Start::unguarded:
        return without + ", and without the abstract socket that stands in for it: a later start runs a second "
                         "program unless it finds this one at its socket's usual place.";
    default: return {};
    }
}

QtSingleInstance::QtSingleInstance(const QString& name, Scheduler& scheduler,
                                   std::function<void(const QByteArray&)> onMessage, uid_t user, QObject* parent)
    : QObject(parent), path_(socketPath(name)), scheduler_(scheduler), user_(user), onMessage_(std::move(onMessage)) {
    listener_ = listenAt(path_);
    // No checked place would do (the home and the temporary folder too long, or taken): a fresh folder of
    // its own with a short name, which later starts find through the recorded place.
    for (const std::string& base : {QDir::tempPath().toStdString(), std::string("/tmp")}) {
        if (listener_ >= 0 || QDir::isAbsolutePath(name)) break;
        std::string folder = base + "/tilio-XXXXXX";
        if (!fits(folder + "/" + name.toStdString()) || !::mkdtemp(folder.data())) continue;
        path_ = folder + "/" + name.toStdString();
        listener_ = listenAt(path_);
        if (listener_ >= 0) ownFolder_ = folder;
        else ::rmdir(folder.c_str());
    }
    if (listener_ < 0) return;
    listenerNotifier_ = std::make_unique<QSocketNotifier>(listener_, QSocketNotifier::Read);
    connect(listenerNotifier_.get(), &QSocketNotifier::activated, this, [this] { acceptConnections(listener_); });
}

void QtSingleInstance::serve(FileDescriptor listener) {
    guardNotifier_.reset();
    guard_ = std::move(listener);
    if (!guard_) return;
    guardNotifier_ = std::make_unique<QSocketNotifier>(guard_.get(), QSocketNotifier::Read);
    connect(guardNotifier_.get(), &QSocketNotifier::activated, this, [this] { acceptConnections(guard_.get()); });
}

void QtSingleInstance::setAccepting(bool accepting) {
    for (QSocketNotifier* notifier : {listenerNotifier_.get(), guardNotifier_.get()})
        if (notifier) notifier->setEnabled(accepting);
}

QtSingleInstance::~QtSingleInstance() {
    backoff_.cancel();
    idleSweep_.cancel();
    for (auto& connection : connections_) close(*connection);
    guardNotifier_.reset();
    if (listener_ >= 0) {
        listenerNotifier_.reset();
        ::close(listener_);
        ::unlink(path_.c_str());
        if (!ownFolder_.empty()) ::rmdir(ownFolder_.c_str());
    }
}

void QtSingleInstance::acceptConnections(int listener) {
    std::vector<QByteArray> requests;
    // A few at a time: under a stream of connections the event loop, and the reading, go on in between.
    for (std::size_t accepted = 0; accepted < maximumConnections; ++accepted) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            // Out of descriptors the connection stays queued and the notifier would fire at once again.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                setAccepting(false);
                backoff_ = scheduler_.postAfter(descriptorBackoff, [this] { setAccepting(true); });
            }
            break;
        }
        if (peerUser(fd) != static_cast<long long>(user_)) {
            ::close(fd);
            continue;
        }
        if (openConnections() >= maximumConnections) {
            // Before one gives way: what was sent is taken, and those their peers closed leave first.
            for (auto& connection : connections_)
                if (connection->fd >= 0) std::ranges::move(take(*connection), std::back_inserter(requests));
        }
        if (openConnections() >= maximumConnections) {
            const auto oldest = std::find_if(connections_.begin(), connections_.end(), [](const auto& c) { return c->fd >= 0; });
            close(**oldest);
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        Connection* raw = connection.get();
        connect(raw->notifier.get(), &QSocketNotifier::activated, this, [this, raw] { readFrom(*raw); });
        raw->opened = scheduler_.clock().now();
        connections_.push_back(std::move(connection));
        if (!idleSweep_.isValid()) idleSweep_ = scheduler_.postAfter(idleLimit, [this] { closeIdle(); });
    }
    handle(requests);
}

void QtSingleInstance::closeIdle() {
    idleSweep_ = {};
    const double now = scheduler_.clock().now();
    double next = -1;
    for (auto& connection : connections_) {
        if (connection->fd < 0) continue;
        const double limit = connection->opened + idleLimit;
        if (limit <= now) close(*connection);
        else if (next < 0 || limit < next) next = limit;
    }
    if (next >= 0) idleSweep_ = scheduler_.postAfter(next - now, [this] { closeIdle(); });
}

void QtSingleInstance::readFrom(Connection& connection) { handle(take(connection)); }

std::vector<QByteArray> QtSingleInstance::take(Connection& connection) {
    const int fd = connection.fd;
    char buffer[512];
    ssize_t got;
    while ((got = ::recv(fd, buffer, sizeof(buffer), 0)) > 0) connection.pending.append(buffer, got);
    const bool ended = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    QByteArray pending = std::exchange(connection.pending, {});
    qsizetype start = 0;
    std::vector<QByteArray> requests;
    for (qsizetype end; (end = pending.indexOf('\n', start)) >= 0; start = end + 1) {
        const QByteArray line = pending.mid(start, end - start).trimmed();
        if (line.size() > longestRequest) continue;
        ::send(fd, "ok\n", 3, MSG_NOSIGNAL | MSG_DONTWAIT);
        requests.push_back(line);
    }
    connection.pending = pending.mid(start);
    if (ended || connection.pending.size() > longestPending) close(connection);
    return requests;
}

void QtSingleInstance::handle(const std::vector<QByteArray>& requests) {
    // Last, after the connections are left as they are: handling a request may run the event loop.
    for (const QByteArray& request : requests)
        if (onMessage_) onMessage_(request);
}

std::size_t QtSingleInstance::openConnections() const {
    return std::size_t(std::count_if(connections_.begin(), connections_.end(), [](const auto& c) { return c->fd >= 0; }));
}

void QtSingleInstance::close(Connection& connection) {
    if (connection.fd < 0) return;
    connection.notifier->setEnabled(false);
    connection.notifier.release()->deleteLater();
    ::close(connection.fd);
    connection.fd = -1;
    // Later: the connection may be the one being read. Once for all closed meanwhile.
    if (std::exchange(erasing_, true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            erasing_ = false;
            std::erase_if(connections_, [](const auto& c) { return c->fd < 0; });
        },
        Qt::QueuedConnection);
}

}  // namespace tilio
