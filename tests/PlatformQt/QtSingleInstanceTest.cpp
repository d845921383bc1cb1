#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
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

// A listener at `path` that answers every request "ok", in a child process running as `user`
// from the moment it listens; the child ends with the object.
class PlantedListener {
public:
    PlantedListener(const std::string& path, uid_t user) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) ::_exit(1);
            if (user != ::geteuid() && ::setresuid(user, user, user) != 0) ::_exit(1);
            if (::listen(fd, 8) != 0) ::_exit(1);
            (void)!::write(ready[1], "r", 1);
            for (;;) {
                const int peer = ::accept(fd, nullptr, nullptr);
                char buffer[64];
                (void)!::read(peer, buffer, sizeof(buffer));
                (void)!::write(peer, "ok\n", 3);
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
        if (outcome != QtSingleInstance::Start::program && outcome != QtSingleInstance::Start::unguarded) return;
        if (begun.lock) lock.emplace(std::move(*begun.lock));
        instance = std::make_unique<QtSingleInstance>(QtSingleInstance::serverName(home.string()), scheduler,
                                                      [this](const QByteArray& message) { received.push_back(message); });
        if (instance->isListening() && lock) recorded = bool(lock->recordSocket(instance->path()));
    }
    QtSingleInstance::Start outcome;
    std::string problem;
    std::optional<SingleInstanceLock> lock;
    std::unique_ptr<QtSingleInstance> instance;
    bool recorded = false;
    std::vector<QByteArray> received;
};

// A later start for `home`, run on another thread while this one serves the running program; real time.
QtSingleInstance::Beginning laterStartWhileServing(const std::filesystem::path& home) {
    std::optional<QtSingleInstance::Beginning> result;
    std::atomic<bool> done{false};
    std::thread start([&] {
        result.emplace(QtSingleInstance::begin(home, "reopen", SystemClock::shared(), [](double seconds) {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        }));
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

}  // namespace

// Whatever environment a later start comes from (a shell without the runtime folder, another one's, a long
// home with the temporary folder taken), it reaches the program already running for the same home.
TEST(QtSingleInstance, ALaterStartFromAnyEnvironmentReachesTheProgramRunningForTheSameHome) {
    enum class Runtime { own, unset, another };
    enum class Place { runtime, temporary, caches, fresh };  // where the first start's socket goes
    enum class Guard { lock, readOnlyDataFolder, readOnlyHome, noLockService };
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
        // No lock can be had: the program runs, and a later start finds it at its socket's usual place.
        {"a read-only data folder", Runtime::own, Runtime::own, 0, false, Place::runtime, Guard::readOnlyDataFolder},
        {"a read-only home without the data folder", Runtime::own, Runtime::own, 0, false, Place::runtime,
         Guard::readOnlyHome},
        {"a file system whose lock service is down", Runtime::own, Runtime::own, 0, false, Place::runtime,
         Guard::noLockService},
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
        case Guard::lock: break;
        case Guard::readOnlyDataFolder:
            std::filesystem::create_directories(home / "Library/Application Support/Tilio");
            readOnly.emplace(home / "Library/Application Support/Tilio");
            break;
        case Guard::readOnlyHome: readOnly.emplace(home); break;
        case Guard::noLockService: lockServiceDown.emplace(); break;
        }
        if (readOnly && !readOnly->problem.empty()) {
            // Only the superuser can mount; as another user the row has nothing to stand on.
            if (::geteuid() == 0) ADD_FAILURE() << "cannot make a read-only folder: " << readOnly->problem;
            continue;
        }

        enter(c.first);
        ManualScheduler scheduler;
        RunningProgram first(home, scheduler);
        const auto expected = c.guard == Guard::lock ? QtSingleInstance::Start::program : QtSingleInstance::Start::unguarded;
        EXPECT_EQ(first.outcome, expected) << first.problem;
        if (first.outcome != expected) continue;
        if (c.guard == Guard::lock) {
            EXPECT_TRUE(first.recorded);
        } else {
            const char* cause = c.guard == Guard::noLockService ? "No locks available" : "Read-only file system";
            EXPECT_NE(first.problem.find(cause), std::string::npos) << first.problem;
        }
        ASSERT_TRUE(first.instance->isListening()) << "at " << first.instance->path();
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
