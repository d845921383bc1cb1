#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <optional>
#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "Platform/Qt/QtSingleInstance.hpp"
#include "Platform/Processes/SingleInstanceLock.hpp"
#include "Platform/Scheduling/Clock.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "fixtures/QtTestApplication.hpp"
#include "fixtures/ScopedEnvironment.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using tilio::testing::processEventsUntil;

namespace {

using Handover = QtSingleInstance::Handover;

// A second start's request, sent from another thread while this one runs the event loop as the program does.
bool notifyWhileServing(const QString& name, const QByteArray& message, int timeoutMs = 2000) {
    std::atomic<int> result{-1};
    std::thread second([&] {
        result = QtSingleInstance::notifyRunningInstance(name, message, timeoutMs) == Handover::taken ? 1 : 0;
    });
    const bool answered = processEventsUntil([&] { return result >= 0; }, 5000);
    second.join();
    return answered && result == 1;
}

// Sends raw bytes as one write and closes; what the running program makes of them is up to it.
void sendRaw(const std::string& path, const std::string& bytes) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    ::close(fd);
}

}  // namespace

TEST(QtSingleInstance, ASecondStartReachesTheRunningProgramOnlyWhileItRuns) {
    fixtures::TemporaryFolder folder("tilio-single-instance");
    ManualScheduler scheduler;
    const QString name = QString::fromStdString((folder / "tilio-socket").string());
    const std::string path = QtSingleInstance::socketPath(name);
    EXPECT_EQ(QtSingleInstance::notifyRunningInstance(name, "reopen", 200), Handover::noProgramRunning)
        << "nobody runs";
    // A socket left behind by a program that ended without closing it answers nobody, and is replaced.
    {
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ::close(stale);
    }
    EXPECT_EQ(QtSingleInstance::notifyRunningInstance(name, "reopen", 200), Handover::noProgramRunning)
        << "a stale socket";

    std::vector<QByteArray> received;
    {
        QtSingleInstance running(name, scheduler, [&](const QByteArray& message) { received.push_back(message); });
        ASSERT_TRUE(running.isListening());
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISSOCK(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0700) << "only the user may connect";

        EXPECT_TRUE(notifyWhileServing(name, "reopen"));
        EXPECT_TRUE(notifyWhileServing(name, "reopen"));
        EXPECT_EQ(received, (std::vector<QByteArray>{"reopen", "reopen"}));
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << "the running program removes its socket when it ends";
    EXPECT_EQ(QtSingleInstance::notifyRunningInstance(name, "reopen", 200), Handover::noProgramRunning);
}

TEST(QtSingleInstance, ARunningProgramTooBusyToAnswerStillRunsAndTakesTheRequestLater) {
    fixtures::TemporaryFolder folder("tilio-single-instance");
    ManualScheduler scheduler;
    const QString name = QString::fromStdString((folder / "tilio-socket").string());
    std::vector<QByteArray> received;
    QtSingleInstance running(name, scheduler, [&](const QByteArray& message) { received.push_back(message); });
    ASSERT_TRUE(running.isListening());

    // Its event loop does not run meanwhile: a second start must not take its place.
    EXPECT_EQ(QtSingleInstance::notifyRunningInstance(name, "reopen", 100), Handover::unanswered);
    ASSERT_TRUE(processEventsUntil([&] { return !received.empty(); }, 5000));
    EXPECT_EQ(received, (std::vector<QByteArray>{"reopen"})) << "read once the program is free again";
    EXPECT_TRUE(notifyWhileServing(name, "reopen")) << "and it still answers at its socket";
}

TEST(QtSingleInstance, RequestsAreLinesOfAtMost64BytesAndLongerOnesAreNeitherTakenNorAnswered) {
    fixtures::TemporaryFolder folder("tilio-single-instance");
    ManualScheduler scheduler;
    const QString name = QString::fromStdString((folder / "tilio-socket").string());
    std::vector<QByteArray> received;
    QtSingleInstance running(name, scheduler, [&](const QByteArray& message) { received.push_back(message); });
    ASSERT_TRUE(running.isListening());

    const QByteArray longest(64, 'a');
    EXPECT_TRUE(notifyWhileServing(name, longest));
    EXPECT_FALSE(notifyWhileServing(name, QByteArray(65, 'b'), 300));
    // Several requests in one write, split across lines; surrounding white space does not count, and
    // an unfinished last line is no request.
    sendRaw(QtSingleInstance::socketPath(name), "  first \nsecond\n" + std::string(80, 'c') + "\nunfinished");
    ASSERT_TRUE(processEventsUntil([&] { return received.size() >= 3; }, 5000));
    processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(received, (std::vector<QByteArray>{longest, "first", "second"}));
}

namespace {

// A listener at `path` (or at the abstract name `path`) that answers every request "ok", or closes each
// connection unanswered, or only binds, or listens with its backlog kept full by connections of its own; in a
// child process running as `user` from the moment it listens, which ends with the object.
class PlantedListener {
public:
    enum class Kind { answers, drops, bindsOnly, fullBacklog };
    PlantedListener(const std::string& path, uid_t user, bool abstract = false, Kind kind = Kind::answers) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path + (abstract ? 1 : 0), path.c_str(), sizeof(address.sun_path) - 2);
            const socklen_t size = abstract ? socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size())
                                            : socklen_t(sizeof(address));
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) ::_exit(1);
            if (user != ::geteuid() && ::setresuid(user, user, user) != 0) ::_exit(1);
            if (kind != Kind::bindsOnly && ::listen(fd, kind == Kind::fullBacklog ? 0 : 8) != 0) ::_exit(1);
            if (kind == Kind::fullBacklog) {
                int filler;
                do filler = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
                while (::connect(filler, reinterpret_cast<const sockaddr*>(&address), size) == 0);
                if (errno != EAGAIN) ::_exit(1);
            }
            (void)!::write(ready[1], "r", 1);
            for (;;) {
                if (kind == Kind::bindsOnly || kind == Kind::fullBacklog) ::pause();
                const int peer = ::accept(fd, nullptr, nullptr);
                char buffer[64];
                (void)!::read(peer, buffer, sizeof(buffer));
                if (kind == Kind::answers) (void)!::write(peer, "ok\n", 3);
                ::close(peer);
            }
        }
        ::close(ready[1]);
        char byte;
        listening_ = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~PlantedListener() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool listening() const { return listening_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool listening_ = false;
};

}  // namespace

// What another local user, or a program that ended badly, leaves where the socket goes never keeps the
// program from starting, and the program then listens where later starts find it.
TEST(QtSingleInstance, WhateverLiesWhereTheSocketGoesIsTakenOverAndLaterStartsReachTheProgram) {
    constexpr uid_t nobody = 65534;
    enum class Runtime { private_, unset };
    struct Case {
        const char* name;
        Runtime runtime;
        std::function<void(const fixtures::TemporaryFolder& root, const std::string& socket,
                           std::unique_ptr<PlantedListener>& planted)>
            plant;
        const char* expectedFolder;  // relative to the test's root folder
    };
    const std::string oldPlace = "tmp/" + QtSingleInstance::serverName("/home/someone").toStdString();
    const std::vector<Case> cases{
        {"a squatter answering at the predictable place in the temporary folder", Runtime::private_,
         [&](const auto& root, const auto&, auto& planted) {
             planted = std::make_unique<PlantedListener>((root / oldPlace).string(), ::geteuid());
         },
         "run"},
        {"a dangling link where the socket goes", Runtime::private_,
         [](const auto& root, const auto& socket, auto&) {
             std::filesystem::create_symlink(root / "elsewhere/socket", socket);
         },
         "run"},
        {"a listener of another user", Runtime::private_,
         [&](const auto&, const auto& socket, auto& planted) {
             if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can listen as another user";
             planted = std::make_unique<PlantedListener>(socket, nobody);
         },
         "run"},
        {"a stale socket nobody listens at", Runtime::private_,
         [](const auto&, const auto& socket, auto&) {
             const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
             ::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
             ::close(stale);
         },
         "run"},
        {"no runtime folder, and the temporary one a link to a folder anyone may enter", Runtime::unset,
         [](const auto& root, const auto&, auto&) {
             std::filesystem::create_directories(root / "open");
             std::filesystem::permissions(root / "open", std::filesystem::perms::all);
             std::filesystem::create_symlink(root / "open", root / ("tmp/tilio-" + std::to_string(::geteuid())));
         },
         "home/Library/Caches/Tilio"},
        {"no runtime folder, and the temporary one anyone may enter", Runtime::unset,
         [](const auto& root, const auto&, auto&) {
             const auto folder = root / ("tmp/tilio-" + std::to_string(::geteuid()));
             std::filesystem::create_directories(folder);
             std::filesystem::permissions(folder, std::filesystem::perms::all);
         },
         "home/Library/Caches/Tilio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TemporaryFolder root("tilio-single-instance");
        std::filesystem::create_directories(root / "tmp");
        std::filesystem::create_directories(root / "home");
        std::filesystem::create_directory(root / "run");
        std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
        fixtures::ScopedEnvironment environment;
        environment.set("TMPDIR", (root / "tmp").string()).set("HOME", (root / "home").string());
        if (c.runtime == Runtime::private_) environment.set("XDG_RUNTIME_DIR", (root / "run").string());
        else environment.unset("XDG_RUNTIME_DIR");
        const QString name = QtSingleInstance::serverName("/home/someone");
        const std::string socket = (root / "run").string() + "/" + name.toStdString();
        std::unique_ptr<PlantedListener> planted;
        c.plant(root, socket, planted);
        if (::testing::Test::IsSkipped()) continue;
        if (planted) {
            ASSERT_TRUE(planted->listening());
        }

        EXPECT_EQ(QtSingleInstance::notifyRunningInstance(name, "reopen", 300), Handover::noProgramRunning);
        ManualScheduler scheduler;
        std::vector<QByteArray> received;
        QtSingleInstance running(name, scheduler, [&](const QByteArray& message) { received.push_back(message); });
        ASSERT_TRUE(running.isListening());
        const std::string path = QtSingleInstance::socketPath(name);
        EXPECT_EQ(std::filesystem::path(path).parent_path(), root / c.expectedFolder);
        struct stat folder {}, status {};
        ASSERT_EQ(::lstat(std::filesystem::path(path).parent_path().c_str(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 0777, 0700) << "nobody else may enter the socket's folder";
        ASSERT_EQ(::lstat(path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISSOCK(status.st_mode));
        EXPECT_TRUE(notifyWhileServing(name, "reopen"));
        EXPECT_EQ(received, (std::vector<QByteArray>{"reopen"}));
    }
}

TEST(QtSingleInstance, TheRunningProgramTakesRequestsOnlyFromItsOwnUser) {
    fixtures::TemporaryFolder folder("tilio-single-instance");
    ManualScheduler scheduler;
    const QString name = QString::fromStdString((folder / "tilio-socket").string());
    std::vector<QByteArray> received;
    QtSingleInstance running(name, scheduler, [&](const QByteArray& message) { received.push_back(message); },
                             ::geteuid() + 1);
    ASSERT_TRUE(running.isListening());
    EXPECT_FALSE(notifyWhileServing(name, "reopen", 300));
    EXPECT_TRUE(received.empty());
}

TEST(QtSingleInstance, AFloodOfIdleConnectionsNeitherLocksOutAStartNorStaysOpen) {
    fixtures::TemporaryFolder folder("tilio-single-instance");
    ManualScheduler scheduler;
    const QString name = QString::fromStdString((folder / "tilio-socket").string());
    std::vector<QByteArray> received;
    QtSingleInstance running(name, scheduler, [&](const QByteArray& message) { received.push_back(message); });
    ASSERT_TRUE(running.isListening());

    const std::string path = QtSingleInstance::socketPath(name);
    std::vector<int> flood;
    for (int i = 0; i < 300; ++i) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(fd);
            processEventsUntil([] { return false; }, 10);
            continue;
        }
        flood.push_back(fd);
    }
    EXPECT_TRUE(notifyWhileServing(name, "reopen")) << "a start gets through while the flood holds on";
    const auto stillOpen = [&] {
        return std::count_if(flood.begin(), flood.end(), [](int fd) {
            char byte;
            return ::recv(fd, &byte, 1, MSG_DONTWAIT) != 0;
        });
    };
    processEventsUntil([] { return false; }, 100);
    EXPECT_LE(stillOpen(), long(QtSingleInstance::maximumConnections)) << "the program holds only a few";
    EXPECT_EQ(scheduler.pendingTimers(), 1u) << "one idle limit for all the open connections";
    scheduler.advance(QtSingleInstance::idleLimit + 0.1);
    processEventsUntil([&] { return stillOpen() == 0; }, 2000);
    EXPECT_EQ(stillOpen(), 0) << "and drops those that stay idle";
    for (int fd : flood) ::close(fd);
    EXPECT_EQ(received, (std::vector<QByteArray>{"reopen"}));
}

namespace {

// A start of the program for `home` that keeps the lock and listens as the program does.
struct RunningProgram {
    RunningProgram(const std::filesystem::path& home, Scheduler& scheduler) {
        ManualClock clock;
        auto begun = QtSingleInstance::begin(home, "reopen", clock, [&](double seconds) { clock.advance(seconds); });
        outcome = begun.outcome;
        problem = begun.problem;
        if (outcome != QtSingleInstance::Start::program && outcome != QtSingleInstance::Start::guarded &&
            outcome != QtSingleInstance::Start::unguarded)
            return;
        if (begun.lock) lock.emplace(std::move(*begun.lock));
        instance = std::make_unique<QtSingleInstance>(QtSingleInstance::serverName(home.string()), scheduler,
                                                      [this](const QByteArray& message) { received.push_back(message); });
        instance->serve(std::move(begun.guard));
        if (instance->isListening() && lock) recorded = bool(lock->recordSocket(instance->path()));
    }
    QtSingleInstance::Start outcome;
    std::string problem;
    std::optional<SingleInstanceLock> lock;
    std::unique_ptr<QtSingleInstance> instance;
    bool recorded = false;
    std::vector<QByteArray> received;
};

// A later start for `home`, run on another thread while this one serves the running program; real time
// unless the start's pauses only move a clock of its own on.
QtSingleInstance::Beginning laterStartWhileServing(const std::filesystem::path& home, bool realTime = true,
                                                   const QByteArray& request = "reopen") {
    std::optional<QtSingleInstance::Beginning> result;
    std::atomic<bool> done{false};
    std::thread start([&] {
        ManualClock clock;
        if (realTime)
            result.emplace(QtSingleInstance::begin(home, request, SystemClock::shared(), [](double seconds) {
                std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            }));
        else
            result.emplace(QtSingleInstance::begin(home, request, clock, [&](double seconds) { clock.advance(seconds); }));
        done = true;
    });
    processEventsUntil([&] { return done.load(); }, 60000);
    start.join();
    return std::move(*result);
}

// A read-only bind mount of a folder, seen by this thread and the threads it starts from then on.
struct ReadOnlyMount {
    explicit ReadOnlyMount(const std::filesystem::path& folder) : folder(folder) {
        if (::unshare(CLONE_NEWNS) != 0) {
            problem = std::string("unshare: ") + std::strerror(errno);
            return;
        }
        // Nothing mounted here may reach the namespace of the rest of the machine.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            problem = std::string("mount: ") + std::strerror(errno);
            return;
        }
        mounted = true;
        if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            problem = std::string("remount: ") + std::strerror(errno);
    }
    ~ReadOnlyMount() {
        if (mounted) ::umount2(folder.c_str(), MNT_DETACH);
    }
    std::filesystem::path folder;
    bool mounted = false;
    std::string problem;
};

// A file system whose lock service is down, as an NFS home's can be.
struct LockServiceDown {
    LockServiceDown() {
        SingleInstanceLock::setLockCall([](int, int) {
            errno = ENOLCK;
            return -1;
        });
    }
    ~LockServiceDown() { SingleInstanceLock::setLockCall(nullptr); }
};

// A start run on a thread of its own while this one looks where it waits: whether it was ever seen asleep in
// connect(), as a connection to a listener whose backlog is full waits there for room.
struct WatchedStart {
    // Whether the system shows where a thread waits.
    static bool possible() { return std::ifstream("/proc/thread-self/syscall").is_open(); }
    explicit WatchedStart(const std::function<QtSingleInstance::Beginning()>& start) {
        std::atomic<pid_t> thread{0};
        std::atomic<bool> done{false};
        std::thread runner([&] {
            thread = ::gettid();
            beginning.emplace(start());
            done = true;
        });
        while (!done) {
            if (thread) {
                std::ifstream call("/proc/self/task/" + std::to_string(thread) + "/syscall");
                long number = -1;
                if (call >> number && number == SYS_connect) waitedInConnect = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        runner.join();
    }
    std::optional<QtSingleInstance::Beginning> beginning;
    bool waitedInConnect = false;
};

}  // namespace

// Whatever environment a later start comes from (a shell without the runtime folder, another one's, a long
// home with the temporary folder taken), it reaches the program already running for the same home.
TEST(QtSingleInstance, ALaterStartFromAnyEnvironmentReachesTheProgramRunningForTheSameHome) {
    enum class Runtime { own, unset, another };
    enum class Place { runtime, temporary, caches, fresh };  // where the first start's socket goes
    // lockUnopenableLater, lockServiceGoneLater: the first start takes the lock, a later one cannot.
    enum class Guard {
        lock,
        readOnlyDataFolder,
        readOnlyHome,
        noLockService,
        lockServiceBack,
        lockUnopenableLater,
        lockServiceGoneLater
    };
    struct Case {
        const char* name;
        Runtime first, later;
        std::size_t homeLength;  // 0: short
        bool temporaryTaken;     // <tmp>/tilio-<uid> is open to anyone
        Place place;
        Guard guard;
    };
    const std::vector<Case> cases{
        {"the same runtime folder", Runtime::own, Runtime::own, 0, false, Place::runtime, Guard::lock},
        {"a later start without the runtime folder", Runtime::own, Runtime::unset, 0, false, Place::runtime, Guard::lock},
        {"a later start with another runtime folder", Runtime::own, Runtime::another, 0, false, Place::runtime, Guard::lock},
        {"a first start without the runtime folder, a later one with it", Runtime::unset, Runtime::own, 0, false,
         Place::temporary, Guard::lock},
        {"a home of 60 characters, no runtime folder, the temporary one taken", Runtime::unset, Runtime::unset, 60,
         true, Place::caches, Guard::lock},
        {"a home of 60 characters, then a start with the runtime folder", Runtime::unset, Runtime::own, 60, true,
         Place::caches, Guard::lock},
        {"a home of 100 characters, no runtime folder, the temporary one taken", Runtime::unset, Runtime::unset, 100,
         true, Place::fresh, Guard::lock},
        // No lock can be had: the program runs, guarded by its abstract socket, where every later start finds it.
        {"a read-only data folder", Runtime::own, Runtime::own, 0, false, Place::runtime, Guard::readOnlyDataFolder},
        {"a read-only data folder, a later start with another runtime folder", Runtime::own, Runtime::another, 0,
         false, Place::runtime, Guard::readOnlyDataFolder},
        {"a read-only home without the data folder", Runtime::own, Runtime::own, 0, false, Place::runtime,
         Guard::readOnlyHome},
        {"a read-only home, no runtime folder, the temporary one taken", Runtime::unset, Runtime::unset, 0, true,
         Place::fresh, Guard::readOnlyHome},
        {"a read-only home, the temporary one taken, a later start with the runtime folder", Runtime::unset,
         Runtime::own, 0, true, Place::fresh, Guard::readOnlyHome},
        {"a file system whose lock service is down", Runtime::own, Runtime::own, 0, false, Place::runtime,
         Guard::noLockService},
        {"a file system whose lock service is down, a later start without the runtime folder", Runtime::own,
         Runtime::unset, 0, false, Place::runtime, Guard::noLockService},
        {"a lock service down for the first start, back for a later one with another runtime folder", Runtime::own,
         Runtime::another, 0, false, Place::runtime, Guard::lockServiceBack},
        // The program holding the lock is found by a start that cannot take it.
        {"the lock's folder made read-only, a later start with another runtime folder", Runtime::own,
         Runtime::another, 0, false, Place::runtime, Guard::lockUnopenableLater},
        {"the lock service gone, a later start with another runtime folder", Runtime::own, Runtime::another, 0, false,
         Place::runtime, Guard::lockServiceGoneLater},
        {"the lock service gone, a later start without the runtime folder", Runtime::own, Runtime::unset, 0, false,
         Place::runtime, Guard::lockServiceGoneLater},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TemporaryFolder root("tilio-single-instance");
        std::filesystem::path home = root / "home";
        if (c.homeLength > home.string().size())
            home += std::string(c.homeLength - home.string().size(), 'h');
        ASSERT_TRUE(c.homeLength == 0 || home.string().size() == c.homeLength);
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(root / "tmp");
        for (const char* runtime : {"run", "run-elsewhere"}) {
            std::filesystem::create_directory(root / runtime);
            std::filesystem::permissions(root / runtime, std::filesystem::perms::owner_all);
        }
        if (c.temporaryTaken) {
            const auto taken = root / ("tmp/tilio-" + std::to_string(::geteuid()));
            std::filesystem::create_directories(taken);
            std::filesystem::permissions(taken, std::filesystem::perms::all);
        }
        fixtures::ScopedEnvironment environment;
        environment.set("TMPDIR", (root / "tmp").string()).set("HOME", home.string());
        const auto enter = [&](Runtime runtime) {
            if (runtime == Runtime::unset) environment.unset("XDG_RUNTIME_DIR");
            else environment.set("XDG_RUNTIME_DIR", (root / (runtime == Runtime::own ? "run" : "run-elsewhere")).string());
        };

        std::optional<ReadOnlyMount> readOnly;
        std::optional<LockServiceDown> lockServiceDown;
        switch (c.guard) {
        case Guard::readOnlyDataFolder:
            std::filesystem::create_directories(home / "Library/Application Support/Tilio");
            readOnly.emplace(home / "Library/Application Support/Tilio");
            break;
        case Guard::readOnlyHome: readOnly.emplace(home); break;
        case Guard::noLockService:
        case Guard::lockServiceBack: lockServiceDown.emplace(); break;
        case Guard::lock:
        case Guard::lockUnopenableLater:
        case Guard::lockServiceGoneLater: break;
        }
        // Only the superuser can mount; as another user the row has nothing to stand on.
        const auto mountable = [&] {
            if (readOnly && !readOnly->problem.empty() && ::geteuid() == 0)
                ADD_FAILURE() << "cannot make a read-only folder: " << readOnly->problem;
            return !readOnly || readOnly->problem.empty();
        };
        if (!mountable()) continue;

        enter(c.first);
        ManualScheduler scheduler;
        RunningProgram first(home, scheduler);
        const bool locked =
            c.guard == Guard::lock || c.guard == Guard::lockUnopenableLater || c.guard == Guard::lockServiceGoneLater;
        EXPECT_EQ(first.outcome, locked ? QtSingleInstance::Start::program : QtSingleInstance::Start::guarded)
            << first.problem;
        if (!first.instance) continue;
        if (locked) {
            EXPECT_TRUE(first.recorded);
        } else {
            const bool noLocks = c.guard == Guard::noLockService || c.guard == Guard::lockServiceBack;
            const char* cause = noLocks ? "No locks available" : "Read-only file system";
            EXPECT_NE(first.problem.find(cause), std::string::npos) << first.problem;
        }
        ASSERT_TRUE(first.instance->isListening()) << "at " << first.instance->path();
        EXPECT_TRUE(first.instance->isGuarding()) << "with the lock or without, the program holds the abstract socket";
        EXPECT_LT(first.instance->path().size(), sizeof(sockaddr_un::sun_path));
        const auto folder = std::filesystem::path(first.instance->path()).parent_path();
        switch (c.place) {
        case Place::runtime: EXPECT_EQ(folder, root / "run"); break;
        case Place::temporary: EXPECT_EQ(folder, root / ("tmp/tilio-" + std::to_string(::geteuid()))); break;
        case Place::caches: EXPECT_EQ(folder, home / "Library/Caches/Tilio"); break;
        case Place::fresh:
            EXPECT_EQ(folder.parent_path(), root / "tmp");
            EXPECT_EQ(folder.filename().string().substr(0, 6), "tilio-");
            break;
        }

        enter(c.later);
        if (c.guard == Guard::lockServiceBack) lockServiceDown.reset();
        if (c.guard == Guard::lockServiceGoneLater) lockServiceDown.emplace();
        if (c.guard == Guard::lockUnopenableLater) readOnly.emplace(SingleInstanceLock::folder(home));
        if (!mountable()) continue;
        const auto later = laterStartWhileServing(home);
        EXPECT_EQ(later.outcome, QtSingleInstance::Start::handedOver) << later.problem;
        EXPECT_FALSE(later.lock);
        EXPECT_EQ(first.received, (std::vector<QByteArray>{"reopen"}));
    }
}

// A program holding the lock that later starts cannot reach keeps them from running beside it: they try
// for a while, then say so, and a start that cannot have the lock at all does not run either.
TEST(QtSingleInstance, NoStartRunsWithoutTheGuardOrBesideAProgramItCannotReach) {
    fixtures::TemporaryFolder root("tilio-single-instance");
    const auto home = root / "home";
    fixtures::ScopedEnvironment environment;
    environment.set("HOME", home.string()).set("TMPDIR", (root / "tmp").string()).unset("XDG_RUNTIME_DIR");
    ManualClock clock;
    int pauses = 0;
    const auto pause = [&](double seconds) {
        ++pauses;
        clock.advance(seconds);
    };
    auto first = QtSingleInstance::begin(home, "reopen", clock, pause);
    ASSERT_EQ(first.outcome, QtSingleInstance::Start::program);
    const double started = clock.now();

    // It holds the lock but has not recorded a socket (none could be bound).
    auto later = QtSingleInstance::begin(home, "reopen", clock, pause);
    EXPECT_EQ(later.outcome, QtSingleInstance::Start::unreachable);
    EXPECT_FALSE(later.lock);
    EXPECT_NE(later.problem.find("Instance"), std::string::npos) << later.problem;
    EXPECT_NEAR(clock.now() - started, QtSingleInstance::handoverPatience, QtSingleInstance::retryPause + 1e-9);
    EXPECT_GT(pauses, 1) << "it tried again before it reported";

    // Its socket appears while a later start waits: the start gets through.
    {
        ManualScheduler scheduler;
        std::vector<QByteArray> received;
        QtSingleInstance listening(QtSingleInstance::serverName(home.string()), scheduler,
                                   [&](const QByteArray& message) { received.push_back(message); });
        ASSERT_TRUE(listening.isListening());
        std::optional<QtSingleInstance::Beginning> waiting;
        std::thread start([&] {
            int tries = 0;
            waiting.emplace(QtSingleInstance::begin(home, "reopen", clock, [&](double seconds) {
                if (++tries == 3) (void)first.lock->recordSocket(listening.path());
                clock.advance(seconds);
            }));
        });
        processEventsUntil([&] { return !received.empty(); }, 10000);
        start.join();
        EXPECT_EQ(waiting->outcome, QtSingleInstance::Start::handedOver) << waiting->problem;
        EXPECT_EQ(received, (std::vector<QByteArray>{"reopen"}));
    }

    // Once the program ends, the next start runs.
    first.lock.reset();
    first.guard.reset();
    EXPECT_EQ(QtSingleInstance::begin(home, "reopen", clock, pause).outcome, QtSingleInstance::Start::program);

    // The guard's folder is not the user's own: nobody can tell whether a program runs, so none starts.
    const auto folder = SingleInstanceLock::folder(home);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(root / "elsewhere");
    std::filesystem::create_directory_symlink(root / "elsewhere", folder);
    const auto unguarded = QtSingleInstance::begin(home, "reopen", clock, pause);
    EXPECT_EQ(unguarded.outcome, QtSingleInstance::Start::noGuard);
    EXPECT_FALSE(unguarded.lock);
    EXPECT_NE(unguarded.problem.find(folder.string() + "\": it is a symbolic link"), std::string::npos)
        << unguarded.problem;
    if (::geteuid() == 0) {
        std::filesystem::remove(folder);
        std::filesystem::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        EXPECT_EQ(QtSingleInstance::begin(home, "reopen", clock, pause).outcome, QtSingleInstance::Start::noGuard)
            << "a folder of another user";
    }
}

// Another local user can work out the abstract socket's name and bind it before the program starts: whatever
// it does there, a start that holds the lock does not wait on it, neither gives way to it nor serves it, and
// runs.
TEST(QtSingleInstance, AnotherUsersAbstractSocketNeitherHoldsUpNorStopsAStartHoldingTheLock) {
    constexpr uid_t nobody = 65534;
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can listen as another user";
    if (!WatchedStart::possible()) GTEST_SKIP() << "the system does not show where a thread waits";
    using Kind = PlantedListener::Kind;
    const std::vector<std::pair<const char*, Kind>> cases{
        {"a listener of another user that answers", Kind::answers},
        {"a listener of another user whose backlog is full", Kind::fullBacklog},
        {"a socket of another user that is bound and never listens", Kind::bindsOnly},
    };
    for (const auto& [name, kind] : cases) {
        SCOPED_TRACE(name);
        fixtures::TemporaryFolder root("tilio-single-instance");
        const auto home = root / "home";
        std::filesystem::create_directories(home);
        fixtures::ScopedEnvironment environment;
        environment.set("HOME", home.string()).set("TMPDIR", (root / "tmp").string()).unset("XDG_RUNTIME_DIR");
        PlantedListener planted(QtSingleInstance::guardName(home), nobody, true, kind);
        ASSERT_TRUE(planted.listening());

        ManualClock clock;
        const double started = clock.now();
        const WatchedStart start([&] {
            return QtSingleInstance::begin(home, "reopen", clock, [&](double seconds) { clock.advance(seconds); });
        });
        EXPECT_FALSE(start.waitedInConnect) << "the start waited for room at another user's socket";
        EXPECT_EQ(start.beginning->outcome, QtSingleInstance::Start::program) << start.beginning->problem;
        EXPECT_TRUE(start.beginning->lock);
        EXPECT_FALSE(start.beginning->guard);
        EXPECT_EQ(clock.now(), started) << "it ran without a pause";
    }
}

// Four threads connecting and closing as fast as they can until told to stop: the program keeps serving, and
// a later start that is dropped now and then tries again until the program takes its request.
TEST(QtSingleInstance, ALaterStartGetsThroughConnectionChurn) {
    fixtures::TemporaryFolder root("tilio-single-instance");
    const auto home = root / "home";
    fixtures::ScopedEnvironment environment;
    environment.set("HOME", home.string()).set("XDG_RUNTIME_DIR", (root / "run").string());
    std::filesystem::create_directory(root / "run");
    std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
    ManualScheduler scheduler;
    RunningProgram first(home, scheduler);
    ASSERT_TRUE(first.recorded);

    std::atomic<bool> stop{false};
    std::atomic<long> churned{0};
    std::vector<std::thread> churn;
    for (int i = 0; i < 4; ++i)
        churn.emplace_back([&] {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, first.instance->path().c_str(), sizeof(address.sun_path) - 1);
            while (!stop) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) ++churned;
                ::close(fd);
            }
        });
    // The churn is under way, a thousand connections through, before the starts come; it goes on until they
    // are done, however slow the machine.
    const bool churning = processEventsUntil([&] { return churned > 1000; }, 120000);
    std::vector<QtSingleInstance::Start> outcomes;
    if (churning)
        for (int i = 0; i < 5; ++i) outcomes.push_back(laterStartWhileServing(home).outcome);
    stop = true;
    for (auto& thread : churn) thread.join();
    ASSERT_TRUE(churning) << "only " << churned << " connections got through";
    EXPECT_EQ(outcomes, std::vector<QtSingleInstance::Start>(5, QtSingleInstance::Start::handedOver));
    processEventsUntil([&] { return first.received.size() >= 5; }, 10000);
    EXPECT_EQ(first.received, std::vector<QByteArray>(5, "reopen"));
}

namespace {

// A child process that holds the lock on `file`, opened as it is, running `program` (or sleeping) from
// the moment the lock is taken; it ends with the object.
class LockHolder {
public:
    LockHolder(const std::filesystem::path& file, const char* program = nullptr) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const int fd = ::open(file.c_str(), O_RDWR);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            if (program) {
                // The lock goes along (the descriptor is kept); the pipe closes when the program starts.
                ::execl(program, program, "60", static_cast<char*>(nullptr));
                ::_exit(1);
            }
            (void)!::write(ready[1], "r", 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte;
        const ssize_t got = ::read(ready[0], &byte, 1);
        holding_ = program ? got == 0 : got == 1;
        ::close(ready[0]);
        int status;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            holding_ = false;
            pid_ = -1;
        }
    }
    ~LockHolder() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool holding() const { return holding_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool holding_ = false;
};

}  // namespace

// Whatever stands where the running program writes its socket's place first (left from a time the folder
// was open, or planted) neither holds the start up nor receives the record, and later starts read it.
TEST(QtSingleInstance, WhateverStandsWhereTheSocketsPlaceIsWrittenFirstNeitherHoldsUpTheStartNorTakesTheRecord) {
    constexpr uid_t nobody = 65534;
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& planted, const std::filesystem::path& elsewhere)> plant;
    };
    const std::vector<Case> cases{
        {"a FIFO", [](const auto& planted, const auto&) { ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0); }},
        {"a link to a file elsewhere",
         [](const auto& planted, const auto& elsewhere) { std::filesystem::create_symlink(elsewhere, planted); }},
        {"a file of another user anyone may write",
         [](const auto& planted, const auto&) {
             if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file to another user";
             fixtures::writeFile(planted, "");
             ASSERT_EQ(::chown(planted.c_str(), nobody, nobody), 0);
             std::filesystem::permissions(planted, std::filesystem::perms::all);
         }},
        {"a folder", [](const auto& planted, const auto&) { std::filesystem::create_directory(planted); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TemporaryFolder root("tilio-single-instance");
        const auto home = root / "home";
        const auto elsewhere = root / "elsewhere";
        fixtures::writeFile(elsewhere, "kept\n");
        std::filesystem::create_directories(SingleInstanceLock::folder(home));
        const auto planted = SingleInstanceLock::folder(home) / "socket.new";
        c.plant(planted, elsewhere);
        if (::testing::Test::IsSkipped()) continue;

        ManualClock clock;
        auto begun = QtSingleInstance::begin(home, "reopen", clock, [&](double seconds) { clock.advance(seconds); });
        ASSERT_EQ(begun.outcome, QtSingleInstance::Start::program) << begun.problem;
        const std::string socket = (root / "socket").string();
        std::atomic<bool> done{false};
        Status recorded = Status::failure("not yet");
        std::thread record([&] {
            recorded = begun.lock->recordSocket(socket);
            done = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(done) << "the start hangs where it writes the record";
        // A reader lets the writer go.
        const int reader = done ? -1 : ::open(planted.c_str(), O_RDONLY | O_NONBLOCK);
        record.join();
        if (reader >= 0) ::close(reader);
        EXPECT_TRUE(recorded) << (recorded ? "" : recorded.error().message);
        auto later = SingleInstanceLock::open(home);
        ASSERT_TRUE(later);
        EXPECT_EQ(later->recordedSocket(), socket) << "a later start reads the place back";
        EXPECT_EQ(fixtures::readFile(elsewhere), "kept\n");
        struct stat status {};
        ASSERT_EQ(::lstat((SingleInstanceLock::folder(home) / "socket").c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_uid, ::geteuid());
        EXPECT_EQ(status.st_mode & 0777, 0600);
    }
}

// A lock file that someone else could open may be held by a descriptor opened while it was open to them:
// it is replaced before it is used, and the start runs.
TEST(QtSingleInstance, ALockFileOthersCouldOpenIsReplacedBeforeItIsUsed) {
    constexpr uid_t nobody = 65534;
    struct Case {
        const char* name;
        std::filesystem::perms mode;
        bool anotherUser;
    };
    const std::vector<Case> cases{
        {"open to anyone", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                               std::filesystem::perms::others_read | std::filesystem::perms::others_write,
         false},
        {"readable by the group", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                      std::filesystem::perms::group_read,
         false},
        {"of another user", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.anotherUser && ::geteuid() != 0) continue;  // only the superuser can give a file away
        fixtures::TemporaryFolder root("tilio-single-instance");
        const auto home = root / "home";
        const auto lockFile = SingleInstanceLock::folder(home) / "lock";
        std::filesystem::create_directories(lockFile.parent_path());
        fixtures::writeFile(lockFile, "");
        std::filesystem::permissions(lockFile, c.mode);
        if (c.anotherUser) {
            ASSERT_EQ(::chown(lockFile.c_str(), nobody, nobody), 0);
        }
        LockHolder squatter(lockFile);
        ASSERT_TRUE(squatter.holding());

        ManualClock clock;
        const auto begun = QtSingleInstance::begin(home, "reopen", clock, [&](double seconds) { clock.advance(seconds); });
        EXPECT_EQ(begun.outcome, QtSingleInstance::Start::program) << QtSingleInstance::refusal(begun);
        struct stat status {};
        ASSERT_EQ(::lstat(lockFile.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, ::geteuid());
        EXPECT_EQ(status.st_mode & 0777, 0600);
    }
}

// A start that does not run says what holds the lock: the program itself, or another process of the user.
TEST(QtSingleInstance, ARefusedStartSaysWhichProcessHoldsTheLock) {
    fixtures::TemporaryFolder root("tilio-single-instance");
    const auto home = root / "home";
    fixtures::ScopedEnvironment environment;
    environment.set("HOME", home.string()).set("TMPDIR", (root / "tmp").string()).unset("XDG_RUNTIME_DIR");
    ManualClock clock;
    const auto pause = [&](double seconds) { clock.advance(seconds); };
    ASSERT_TRUE(SingleInstanceLock::open(home));
    {
        LockHolder other(SingleInstanceLock::folder(home) / "lock", "/bin/sleep");
        ASSERT_TRUE(other.holding());
        const auto refused = QtSingleInstance::begin(home, "reopen", clock, pause);
        ASSERT_EQ(refused.outcome, QtSingleInstance::Start::unreachable);
        const std::string message = QtSingleInstance::refusal(refused);
        EXPECT_EQ(message.find("Tilio is already running"), std::string::npos) << message;
        EXPECT_NE(message.find("\"sleep\" (process " + std::to_string(other.pid()) + ")"), std::string::npos) << message;
    }
    auto program = QtSingleInstance::begin(home, "reopen", clock, pause);
    ASSERT_EQ(program.outcome, QtSingleInstance::Start::program);
    const auto refused = QtSingleInstance::begin(home, "reopen", clock, pause);
    ASSERT_EQ(refused.outcome, QtSingleInstance::Start::unreachable);
    const std::string message = QtSingleInstance::refusal(refused);
    EXPECT_NE(message.find("Tilio is already running for this home folder (process " + std::to_string(::getpid()) + ")"),
              std::string::npos)
        << message;
}

namespace {

// A home of its own, on a file system whose lock service is down, with no runtime folder.
struct HomeWithoutLocks {
    HomeWithoutLocks() {
        std::filesystem::create_directories(home);
        environment.set("HOME", home.string()).set("TMPDIR", (root / "tmp").string()).unset("XDG_RUNTIME_DIR");
    }
    LockServiceDown lockServiceDown;
    fixtures::TemporaryFolder root{"tilio-single-instance"};
    std::filesystem::path home = root / "home";
    fixtures::ScopedEnvironment environment;
};

}  // namespace

// Where no lock can be had, starts at the same moment leave one program: one holds the abstract socket, and
// the others hand their request to it.
TEST(QtSingleInstance, WithoutTheLockStartsAtTheSameMomentLeaveOneProgram) {
    constexpr int starts = 4;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        HomeWithoutLocks without;
        const auto& root = without.root;
        const auto& home = without.home;
        ManualScheduler scheduler;
        std::vector<QByteArray> received;
        QtSingleInstance program(QString::fromStdString((root / "socket").string()), scheduler,
                                 [&](const QByteArray& message) { received.push_back(message); });

        std::mutex mutex;
        std::vector<QtSingleInstance::Start> outcomes;
        FileDescriptor won;
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < starts; ++i)
            threads.emplace_back([&] {
                ++ready;
                while (!go) std::this_thread::yield();
                auto begun = QtSingleInstance::begin(home, "reopen", SystemClock::shared(), [](double seconds) {
                    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
                });
                std::lock_guard guard(mutex);
                outcomes.push_back(begun.outcome);
                if (begun.guard) won = std::move(begun.guard);
            });
        while (ready < starts) std::this_thread::yield();
        go = true;
        // The one that runs serves its socket as soon as it has it, as the program does.
        processEventsUntil([&] {
            std::lock_guard guard(mutex);
            if (won) program.serve(std::move(won));
            return outcomes.size() == std::size_t(starts);
        });
        for (auto& thread : threads) thread.join();
        const auto count = [&](QtSingleInstance::Start start) { return std::ranges::count(outcomes, start); };
        EXPECT_EQ(count(QtSingleInstance::Start::guarded), 1);
        EXPECT_EQ(count(QtSingleInstance::Start::handedOver) + count(QtSingleInstance::Start::busy), starts - 1);
        processEventsUntil([&] { return received.size() >= std::size_t(starts - 1); }, 10000);
        EXPECT_EQ(received, std::vector<QByteArray>(starts - 1, "reopen"));
    }
}

// What holds the abstract socket where no lock can be had decides a start: another user's process is no
// guard of ours, nor is one that takes no connection (bound and never listening, or its backlog full), so the
// start runs soon, without waiting on it, and says what it saw; a process of the user's that drops every
// request keeps it from running, as a holder of the lock would.
TEST(QtSingleInstance, WithoutTheLockOnlyAProcessOfTheUsersOwnListeningAtTheAbstractSocketKeepsAStartFromRunning) {
    constexpr uid_t nobody = 65534;
    using Kind = PlantedListener::Kind;
    struct Case {
        const char* name;
        bool anotherUser;
        Kind kind;
        QtSingleInstance::Start expected;
        const char* problem;
    };
    const std::vector<Case> cases{
        {"a listener of another user", true, Kind::answers, QtSingleInstance::Start::unguarded,
         "not by a program of this user"},
        {"a listener of another user whose backlog is full", true, Kind::fullBacklog,
         QtSingleInstance::Start::unguarded, "held by a listener whose backlog is full"},
        {"a process of the user's that binds it and never listens", false, Kind::bindsOnly,
         QtSingleInstance::Start::unguarded, "held by a process that does not listen"},
        {"a process of the user's whose backlog is full", false, Kind::fullBacklog, QtSingleInstance::Start::unguarded,
         "held by a listener whose backlog is full"},
        {"a process of the user's that drops every request", false, Kind::drops, QtSingleInstance::Start::unreachable,
         "dropped the request at the abstract socket"},
        {"a process of the user's that takes the request", false, Kind::answers, QtSingleInstance::Start::handedOver,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.anotherUser && ::geteuid() != 0) continue;  // only the superuser can listen as another user
        HomeWithoutLocks without;
        const auto& home = without.home;
        PlantedListener planted(QtSingleInstance::guardName(home), c.anotherUser ? nobody : ::geteuid(), true, c.kind);
        ASSERT_TRUE(planted.listening());

        ManualClock clock;
        const double started = clock.now();
        int pauses = 0;
        const WatchedStart start([&] {
            return QtSingleInstance::begin(home, "reopen", clock, [&](double seconds) {
                ++pauses;
                clock.advance(seconds);
            });
        });
        const auto& begun = *start.beginning;
        EXPECT_EQ(begun.outcome, c.expected) << begun.problem;
        EXPECT_NE(begun.problem.find(c.problem), std::string::npos) << begun.problem;
        EXPECT_FALSE(begun.guard);
        EXPECT_FALSE(start.waitedInConnect) << "the start waited for room at the abstract socket";
        if (c.expected == QtSingleInstance::Start::unguarded) {
            EXPECT_NE(begun.problem.find("No locks available"), std::string::npos) << begun.problem;
            EXPECT_NE(QtSingleInstance::warning(begun).find("without the abstract socket"), std::string::npos);
            EXPECT_LT(clock.now() - started, 0.5) << "a socket held but not answering costs the start well under a second";
        }
        if (c.kind == Kind::drops) {
            EXPECT_EQ(begun.holder, planted.pid());
            EXPECT_GT(pauses, 1) << "it tried again before it reported";
        }
    }
}

// The abstract socket takes what the socket in a folder takes: a line of at most 64 bytes from the user's own
// processes; anyone may connect to it, as no folder keeps others out.
TEST(QtSingleInstance, TheAbstractSocketTakesOnlyShortRequestsOfItsOwnUser) {
    struct Case {
        const char* name;
        uid_t served;  // whose requests the program takes
        QByteArray request;
        bool taken;
    };
    const std::vector<Case> cases{
        {"a request of 64 bytes", ::geteuid(), QByteArray(64, 'a'), true},
        {"a request of 65 bytes", ::geteuid(), QByteArray(65, 'b'), false},
        {"a start of a user other than the program's", ::geteuid() + 1, "reopen", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HomeWithoutLocks without;
        const auto& root = without.root;
        const auto& home = without.home;
        ManualClock clock;
        auto first = QtSingleInstance::begin(home, "reopen", clock, [&](double seconds) { clock.advance(seconds); });
        ASSERT_EQ(first.outcome, QtSingleInstance::Start::guarded) << first.problem;
        EXPECT_NE(QtSingleInstance::warning(first).find("Tilio runs without the lock"), std::string::npos);
        ManualScheduler scheduler;
        std::vector<QByteArray> received;
        QtSingleInstance program(QString::fromStdString((root / "socket").string()), scheduler,
                                 [&](const QByteArray& message) { received.push_back(message); }, c.served);
        program.serve(std::move(first.guard));
        ASSERT_TRUE(program.isGuarding());

        const auto later = laterStartWhileServing(home, false, c.request);
        if (c.taken) {
            EXPECT_EQ(later.outcome, QtSingleInstance::Start::handedOver) << later.problem;
            EXPECT_EQ(received, std::vector<QByteArray>{c.request});
        } else {
            EXPECT_NE(later.outcome, QtSingleInstance::Start::handedOver);
            processEventsUntil([] { return false; }, 50);
            EXPECT_TRUE(received.empty());
        }
    }
}

namespace {

constexpr int cannotRun = 127;

bool holdsASocket(const std::filesystem::path& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_socket()) return true;
    return false;
}

// Why the built program cannot be run here as another user; empty when it can.
std::string programUnavailable() {
    if (::geteuid() != 0) return "only the superuser can run the program as another user";
    if (!std::filesystem::exists(std::filesystem::path(TILIO_BUILD_DIR) / "Tilio")) return "Tilio is not built";
    return {};
}

// Makes what runs of the program need beside the home in `root` (tmp, apps, the private runtime folders run-a
// and run-b, and errors for what the starts print) and gives `root` and all in it to `user`.
void prepareProgramRoot(const std::filesystem::path& root, uid_t user) {
    for (const char* folder : {"tmp", "apps", "run-a", "run-b", "errors"}) std::filesystem::create_directory(root / folder);
    ASSERT_EQ(::chown(root.c_str(), user, user), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        ASSERT_EQ(::lchown(entry.path().c_str(), user, user), 0) << entry.path();
    for (const char* folder : {"run-a", "run-b"}) std::filesystem::permissions(root / folder, std::filesystem::perms::owner_all);
}

// The built program started offscreen as `user` with HOME set to `home`, beside it the folders of `root`
// (prepareProgramRoot()), with the runtime folder given (none when empty), its standard error in `errors`;
// once `gate` (the read end of a pipe whose write end is `gateWriter`) is given, it starts when the pipe's
// last writer closes. It is ended with the object unless it ended first.
class ProgramStart {
public:
    ProgramStart(const std::filesystem::path& root, const std::string& home, const std::filesystem::path& runtime,
                 const std::filesystem::path& errors, uid_t user, int gate = -1, int gateWriter = -1) {
        const std::filesystem::path program = std::filesystem::path(TILIO_BUILD_DIR) / "Tilio";
        std::vector<std::string> variables{"QT_QPA_PLATFORM=offscreen", "HOME=" + home,
                                           "TMPDIR=" + (root / "tmp").string(),
                                           "TILIO_APPLICATION_ROOTS=" + (root / "apps").string(), "PATH=/usr/bin:/bin"};
        if (!runtime.empty()) variables.push_back("XDG_RUNTIME_DIR=" + runtime.string());
        for (const char* kept : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* value = std::getenv(kept)) variables.push_back(std::string(kept) + "=" + value);
        std::vector<char*> environment;
        for (std::string& variable : variables) environment.push_back(variable.data());
        environment.push_back(nullptr);
        std::string path = program.string();
        std::string flag = "--launched-at-login";
        char* arguments[] = {path.data(), flag.data(), nullptr};
        const int error = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_ = ::fork();
        if (pid_ == 0) {
            if (gateWriter >= 0) ::close(gateWriter);
            char byte;
            if (gate >= 0) (void)!::read(gate, &byte, 1);
            if (error < 0 || ::dup2(error, STDERR_FILENO) < 0 || ::setgroups(0, nullptr) != 0 ||
                ::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0)
                ::_exit(cannotRun);
            ::execve(path.c_str(), arguments, environment.data());
            ::_exit(cannotRun);
        }
        if (error >= 0) ::close(error);
    }
    ~ProgramStart() {
        if (pid_ > 0 && !ended()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool ended() {
        if (!ended_ && pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
        return ended_ || pid_ <= 0;
    }
    // The exit status once ended normally; -1 otherwise.
    int exitStatus() { return ended() && pid_ > 0 && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
    // Waits until it listens in `folder`, or ends; whether it runs.
    bool listensIn(const std::filesystem::path& folder) {
        processEventsUntil([&] { return ended() || holdsASocket(folder); });
        return !ended();
    }
    // Asks it to end, as a session does, and waits for it.
    void stop() {
        if (ended()) return;
        ::kill(pid_, SIGTERM);
        if (!processEventsUntil([&] { return ended(); }, 20000)) ::kill(pid_, SIGKILL);
        processEventsUntil([&] { return ended(); }, 20000);
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

// A later start of the program over `home` while `first` runs: it hands its request over and ends with 0,
// and the first runs on.
void expectLaterStartEnds(ProgramStart& first, const std::filesystem::path& root, const std::string& home,
                          const std::filesystem::path& runtime, uid_t user) {
    ProgramStart later(root, home, runtime, root / "errors/later", user);
    EXPECT_TRUE(processEventsUntil([&] { return later.ended(); }, 30000)) << "a second program runs";
    EXPECT_EQ(later.exitStatus(), 0) << fixtures::readFile(root / "errors/later");
    EXPECT_FALSE(first.ended()) << "the first program ended";
}

}  // namespace

// The program itself, for a user whose lock file cannot be opened (mode 000, nobody else may change it):
// a start from another environment hands its request to the program already running and ends with 0, and
// of two starts at the same moment one runs; the one that runs says on standard error that it has no lock.
TEST(QtSingleInstance, AProgramWithoutTheLockIsTheOnlyOneForStartsFromOtherEnvironmentsAndAtTheSameMoment) {
    constexpr uid_t nobody = 65534;
    if (const std::string why = programUnavailable(); !why.empty()) GTEST_SKIP() << why;
    fixtures::TemporaryFolder root("tilio-single-instance");
    const auto home = root / "home";
    const auto lockFile = SingleInstanceLock::folder(home) / "lock";
    std::filesystem::create_directories(lockFile.parent_path());
    fixtures::writeFile(lockFile, "");
    ASSERT_NO_FATAL_FAILURE(prepareProgramRoot(root.path(), nobody));
    std::filesystem::permissions(lockFile.parent_path(), std::filesystem::perms::owner_all);
    std::filesystem::permissions(lockFile, std::filesystem::perms::none);
    const auto errors = [&](const std::string& name) { return root / "errors" / name; };

    {
        ProgramStart first(root.path(), home.string(), root / "run-a", errors("first"), nobody);
        if (!first.listensIn(root / "run-a") && first.exitStatus() == cannotRun)
            GTEST_SKIP() << "nobody cannot run " << TILIO_BUILD_DIR << "/Tilio";
        ASSERT_FALSE(first.ended()) << fixtures::readFile(errors("first"));
        for (const char* runtime : {"run-b", ""}) {
            SCOPED_TRACE(std::string("a later start with the runtime folder \"") + runtime + "\"");
            expectLaterStartEnds(first, root.path(), home.string(), *runtime ? root / runtime : std::filesystem::path(),
                                 nobody);
        }
        EXPECT_NE(fixtures::readFile(errors("first")).find("Tilio runs without the lock"), std::string::npos)
            << fixtures::readFile(errors("first"));
        first.stop();
    }

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("two starts at the same moment, round " + std::to_string(round + 1));
        int gate[2];
        ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
        std::vector<std::unique_ptr<ProgramStart>> starts;
        for (const char* name : {"one", "two"})
            starts.push_back(std::make_unique<ProgramStart>(root.path(), home.string(), root / "run-a", errors(name),
                                                            nobody, gate[0], gate[1]));
        ::close(gate[0]);
        ::close(gate[1]);
        const auto ended = [&] { return std::ranges::count_if(starts, [](auto& start) { return start->ended(); }); };
        EXPECT_TRUE(processEventsUntil([&] { return ended() > 0; }, 30000)) << "two programs run";
        EXPECT_EQ(ended(), 1) << fixtures::readFile(errors("one")) << fixtures::readFile(errors("two"));
        for (auto& start : starts)
            if (start->ended()) {
                EXPECT_EQ(start->exitStatus(), 0);
            }
        for (auto& start : starts) start->stop();
    }
}

// The program holding the lock, its lock file then made unopenable (mode 000): a start from another
// environment, which cannot take the lock, still finds the program, hands its request over and ends with 0.
TEST(QtSingleInstance, AProgramHoldingTheLockIsFoundByALaterStartThatCannotOpenTheLock) {
    constexpr uid_t nobody = 65534;
    if (const std::string why = programUnavailable(); !why.empty()) GTEST_SKIP() << why;
    fixtures::TemporaryFolder root("tilio-single-instance");
    const auto home = root / "home";
    std::filesystem::create_directories(home);
    ASSERT_NO_FATAL_FAILURE(prepareProgramRoot(root.path(), nobody));

    ProgramStart first(root.path(), home.string(), root / "run-a", root / "errors/first", nobody);
    if (!first.listensIn(root / "run-a") && first.exitStatus() == cannotRun)
        GTEST_SKIP() << "nobody cannot run " << TILIO_BUILD_DIR << "/Tilio";
    ASSERT_FALSE(first.ended()) << fixtures::readFile(root / "errors/first");
    const auto lockFile = SingleInstanceLock::folder(home) / "lock";
    ASSERT_TRUE(std::filesystem::exists(lockFile));
    std::filesystem::permissions(lockFile, std::filesystem::perms::none);
    for (const char* runtime : {"run-b", ""}) {
        SCOPED_TRACE(std::string("a later start with the runtime folder \"") + runtime + "\"");
        expectLaterStartEnds(first, root.path(), home.string(), *runtime ? root / runtime : std::filesystem::path(),
                             nobody);
    }
    EXPECT_EQ(fixtures::readFile(root / "errors/first").find("Tilio runs without the lock"), std::string::npos)
        << "the first start held the lock";
    first.stop();
}

// However a missing home is written (a separator at the end, `.` or `..` in it, relative to the folder the
// start runs in), it names one abstract socket, and another missing home another.
TEST(QtSingleInstance, EverySpellingOfAMissingHomeNamesOneAbstractSocket) {
    fixtures::TemporaryFolder root("tilio-single-instance");
    const std::string missing = (root / "missing").string();
    const std::string name = QtSingleInstance::guardName(missing);
    const std::vector<std::string> spellings{
        missing + "/",
        missing + "//",
        root.path().string() + "/./missing",
        root.path().string() + "//other/../missing/.",
        std::filesystem::path(missing).lexically_relative(std::filesystem::current_path()).string(),
        std::filesystem::path(missing).lexically_relative(std::filesystem::current_path()).string() + "/",
    };
    for (const std::string& spelling : spellings) EXPECT_EQ(QtSingleInstance::guardName(spelling), name) << spelling;
    EXPECT_NE(QtSingleInstance::guardName(missing + "-too"), name);
}

// The program for a home that is missing and cannot be made: a start with the home written another way finds
// it, hands its request over and ends with 0.
TEST(QtSingleInstance, EverySpellingOfAMissingHomeReachesTheOneProgram) {
    constexpr uid_t nobody = 65534;
    if (const std::string why = programUnavailable(); !why.empty()) GTEST_SKIP() << why;
    fixtures::TemporaryFolder root("tilio-single-instance");
    ASSERT_NO_FATAL_FAILURE(prepareProgramRoot(root.path(), nobody));
    // The superuser's: nobody cannot make the home in it.
    std::filesystem::create_directory(root / "sealed");
    const std::string home = (root / "sealed/missing").string();

    ProgramStart first(root.path(), home, root / "run-a", root / "errors/first", nobody);
    if (!first.listensIn(root / "run-a") && first.exitStatus() == cannotRun)
        GTEST_SKIP() << "nobody cannot run " << TILIO_BUILD_DIR << "/Tilio";
    ASSERT_FALSE(first.ended()) << fixtures::readFile(root / "errors/first");
    EXPECT_NE(fixtures::readFile(root / "errors/first").find("Tilio runs without the lock"), std::string::npos)
        << fixtures::readFile(root / "errors/first");
    for (const std::string& spelling :
         {home + "/", root.path().string() + "/sealed/./missing", root.path().string() + "/sealed/../sealed/missing//"}) {
        SCOPED_TRACE("a later start with HOME=" + spelling);
        expectLaterStartEnds(first, root.path(), spelling, root / "run-b", nobody);
    }
    EXPECT_FALSE(std::filesystem::exists(home));
    first.stop();
}
