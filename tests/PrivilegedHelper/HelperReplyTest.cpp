#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <thread>

#include "HelperTestSupport.hpp"
#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Scheduling/Clock.hpp"
#include "PrivilegedHelper/HelperListener.hpp"
#include "Shared/HelperChannel.hpp"
#include "Shared/HelperMessageCodec.hpp"
#include "fixtures/StuckHelperCopies.hpp"

using namespace tilio;
namespace fs = std::filesystem;

namespace {

// A clock in memory shared with the forked listener: the test moves it, the
// listener reads it.
class SharedClock final : public Clock {
public:
    static SharedClock& create() {
        void* memory = ::mmap(nullptr, sizeof(SharedClock), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        return *new (memory) SharedClock;
    }
    double now() const override { return now_.load(); }
    WallTime wallNow() const override { return WallTime(std::chrono::seconds(1'800'000'000)); }
    void advance(double seconds) { now_.fetch_add(seconds); }

private:
    static_assert(std::atomic<double>::is_always_lock_free, "shared across processes");
    std::atomic<double> now_{1000.0};
};

// Takes what had arrived when called, at most a socket buffer, however much
// comes meanwhile; false at the end of the connection.
bool takeArrived(int fd, std::string& into) {
    int queued = 0;
    if (::ioctl(fd, SIOCINQ, &queued) != 0) return false;
    if (queued == 0) {
        char probe;
        return ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) != 0;
    }
    const std::size_t start = into.size();
    into.resize(start + static_cast<std::size_t>(queued));
    for (std::size_t got = 0; got < static_cast<std::size_t>(queued);) {
        const ssize_t n = ::recv(fd, into.data() + start + got, static_cast<std::size_t>(queued) - got, 0);
        if (n <= 0) {
            into.resize(start + got);
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Whether `received` is all of the reply to a removal of the most paths, with every path in it.
::testing::AssertionResult isWholeRemovalReply(const std::string& received) {
    if (received.size() < HelperMessageCodec::headerBytes) return ::testing::AssertionFailure() << "no header came";
    const auto length = HelperMessageCodec::payloadLength(received.substr(0, HelperMessageCodec::headerBytes));
    if (!length) return ::testing::AssertionFailure() << length.error().message;
    if (received.size() != HelperMessageCodec::headerBytes + *length)
        return ::testing::AssertionFailure() << received.size() << " of " << HelperMessageCodec::headerBytes + *length
                                             << " bytes came";
    const auto reply = HelperMessageCodec::decodeReply(
        HelperRemovalRequest{}, std::string_view(received).substr(HelperMessageCodec::headerBytes));
    if (!reply) return ::testing::AssertionFailure() << reply.error().message;
    const auto& removal = std::get<HelperRemovalReply>(*reply);
    if (removal.removedPaths.size() + removal.failures.size() != HelperMessageCodec::maxPathsPerRequest)
        return ::testing::AssertionFailure() << "paths are missing from the reply";
    return ::testing::AssertionSuccess();
}

// A new connection to the listener at `socket` that has sent `request` once accepted; -1 when that failed.
int sendOnNewConnection(const fs::path& socket, const std::string& request) {
    auto fd = HelperChannel::connect(socket.string());
    if (!fd) return -1;
    HelperChannel channel(*fd, HelperChannel::Clock::now() + std::chrono::seconds(60));
    if (channel.receiveExactly(1) && channel.sendAll(request)) return *fd;
    ::close(*fd);
    return -1;
}

// How a reader takes a large reply.
struct ReaderCase {
    const char* name;
    int partsBeforeStopping;  // -1: reads to the end
};
constexpr ReaderCase readerCases[] = {
    {"reads to the end", -1},
    {"stops after two parts", 2},
    {"never reads", 0},
};

// Until something arrives or the helper hangs up; false after a minute.
bool waitForData(int fd) {
    pollfd entry{fd, POLLIN | POLLRDHUP, 0};
    return ::poll(&entry, 1, 60'000) == 1;
}

}  // namespace

// A caller still reading a large reply when the deadline came got it cut: a
// removal of 256 paths the helper had carried out was reported as failed. A
// reader that keeps taking its reply gets all of it however long that takes;
// one that takes none of it for the deadline is still cut off.
TEST(HelperReply, ASlowReaderGetsItWholeAndOneThatStopsIsCutOff) {
    helpertest::ListenerRoot root;
    SharedClock& clock = SharedClock::create();
    HelperListener::Options options;
    options.clock = &clock;
    // The shortest: the listener notices a reader that stopped once its wait for room ends, as long in real time.
    options.requestDeadline = std::chrono::seconds(1);
    const double deadline = std::chrono::duration<double>(options.requestDeadline).count();
    helpertest::ForkedListener listener(root.path(), options);
    ASSERT_EQ(listener.startError(), "");
    const std::string request = fixtures::StuckHelperCopies::longRemovalRequest(root / "outside");

    for (const auto& c : readerCases) {
        SCOPED_TRACE(c.name);
        const int fd = sendOnNewConnection(listener.socket(), request);
        ASSERT_GE(fd, 0);
        // Time moves once the reply has begun: the request is carried out, whatever follows.
        ASSERT_TRUE(waitForData(fd));

        // Each step takes what has arrived and lets most of the deadline pass: the
        // reply takes several deadlines to read.
        std::string received;
        int steps = 0;
        bool open = true;
        while (open && steps != c.partsBeforeStopping) {
            ASSERT_TRUE(waitForData(fd));
            open = takeArrived(fd, received);
            clock.advance(0.8 * deadline);
            ++steps;
        }
        if (open) {
            // Time passes and nothing more is read until the helper hangs up: reading
            // would make room. The helper may still use the room the last read made,
            // at a later time, and be given the deadline again from then.
            bool hungUp = false;
            for (int round = 0; round < 60 && !hungUp; ++round) {
                clock.advance(deadline);
                pollfd entry{fd, POLLRDHUP, 0};
                hungUp = ::poll(&entry, 1, 1'000) == 1;
            }
            ASSERT_TRUE(hungUp) << "the connection was kept open";
            while (takeArrived(fd, received)) {
            }
        }
        ::close(fd);

        ASSERT_GE(received.size(), HelperMessageCodec::headerBytes);
        if (c.partsBeforeStopping < 0) {
            EXPECT_TRUE(isWholeRemovalReply(received));
            EXPECT_GT(steps * 0.8, 3.0) << "reading it took several deadlines";
        } else {
            EXPECT_FALSE(isWholeRemovalReply(received)) << "the reply was cut off";
        }
    }
    std::ifstream file(root / "run" / "helper.log");
    std::stringstream log;
    log << file.rdbuf();
    EXPECT_NE(log.str().find("none of it was taken for"), std::string::npos) << log.str();
}

// A reader that kept taking a large reply had it cut once the first allowance
// had passed. The allowance counts again from each part taken: a reader that
// takes what has arrived each time the sender waits on a full buffer gets all
// of it however many allowances that takes, and one that stops is cut off
// then and only then. Time moves only while the sender waits.
TEST(HelperReply, TheAllowanceCountsAgainFromEachPartTaken) {
    // Seconds of the manual clock; a wait of the sender lasts at most as long in real time.
    constexpr double allowance = 0.2;
    for (const auto& c : readerCases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        FileDescriptor sending(ends[0]);
        FileDescriptor reading(ends[1]);
        // The kernel's least: the buffer fills many times over.
        int buffer = 1;
        socklen_t length = sizeof buffer;
        ASSERT_EQ(::setsockopt(sending.get(), SOL_SOCKET, SO_SNDBUF, &buffer, length), 0);
        ASSERT_EQ(::getsockopt(sending.get(), SOL_SOCKET, SO_SNDBUF, &buffer, &length), 0);
        std::string bytes(32 * static_cast<std::size_t>(buffer), '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);

        ManualClock clock;
        const double start = clock.now();
        HelperChannel channel(sending.get(), clock, start);
        std::mutex mutex;
        std::condition_variable changed;
        int waits = 0;
        bool done = false;
        channel.setWait([&](pollfd& entry, int milliseconds) {
            {
                std::lock_guard lock(mutex);
                ++waits;
            }
            changed.notify_all();
            return ::poll(&entry, 1, milliseconds);
        });
        Status sent;
        std::thread sender([&] {
            sent = channel.sendAllWhileTaken(bytes, allowance);
            ::shutdown(sending.get(), SHUT_WR);
            {
                std::lock_guard lock(mutex);
                done = true;
            }
            changed.notify_all();
        });

        std::string received;
        int parts = 0;
        for (int seen = 0;;) {
            std::unique_lock lock(mutex);
            if (!changed.wait_for(lock, std::chrono::minutes(1), [&] { return done || waits > seen; })) {
                ADD_FAILURE() << "the sender neither waited nor ended";
                clock.advance(1e6);
                break;
            }
            if (done) break;
            seen = waits;
            lock.unlock();
            if (parts == c.partsBeforeStopping) {
                clock.advance(allowance);
                continue;
            }
            // Most of the allowance, then all that has arrived: the sender has room again.
            clock.advance(0.8 * allowance);
            takeArrived(reading.get(), received);
            ++parts;
        }
        sender.join();
        while (takeArrived(reading.get(), received)) {
        }

        if (c.partsBeforeStopping < 0) {
            EXPECT_TRUE(sent.ok()) << sent.error().message;
            EXPECT_EQ(received.size(), bytes.size());
            EXPECT_TRUE(received == bytes) << "what arrived is what was sent";
            EXPECT_GT(clock.now() - start, 3 * allowance) << "taking it took several allowances";
        } else {
            EXPECT_FALSE(sent.ok()) << "the reader that stopped was cut off";
            EXPECT_EQ(parts, c.partsBeforeStopping) << "the sender went on while the reader took parts";
            EXPECT_LT(received.size(), bytes.size());
        }
    }
}

// The listener's side of the same: a listener sending the whole reply under
// the one deadline it started with cut off a reader that kept taking it. Time
// moves only while the listener waits on a full buffer, and the listener goes
// on only once the reader has had its turn, so nothing depends on how fast
// either side runs.
TEST(HelperReply, TheListenerCountsTheDeadlineAgainFromEachPartTaken) {
    helpertest::ListenerRoot root;
    SharedClock& clock = SharedClock::create();
    // The listener tells of each wait for room on `waited` and goes on once the test writes to `turn`.
    int waited[2], turn[2];
    ASSERT_EQ(::pipe2(waited, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(turn, O_CLOEXEC), 0);
    HelperListener::Options options;
    options.clock = &clock;
    options.wait = [waited = waited[1], turn = turn[0]](pollfd& entry, int milliseconds) {
        const int ready = ::poll(&entry, 1, 0);
        if (ready != 0) return ready;
        if (!(entry.events & POLLOUT)) return ::poll(&entry, 1, milliseconds);
        char byte = 1;
        if (::write(waited, &byte, 1) != 1 || ::read(turn, &byte, 1) != 1) return -1;
        return ::poll(&entry, 1, 0);
    };
    const double deadline = std::chrono::duration<double>(options.requestDeadline).count();
    helpertest::ForkedListener listener(root.path(), options);
    ::close(waited[1]);
    ::close(turn[0]);
    ASSERT_EQ(listener.startError(), "");
    const std::string request = fixtures::StuckHelperCopies::longRemovalRequest(root / "outside");

    for (const auto& c : readerCases) {
        SCOPED_TRACE(c.name);
        const int fd = sendOnNewConnection(listener.socket(), request);
        ASSERT_GE(fd, 0);
        FileDescriptor connection(fd);

        const double start = clock.now();
        std::string received;
        int parts = 0;
        int idleDeadlines = 0;
        for (;;) {
            // The listener's next wait for room, or its end of the connection.
            pollfd entries[] = {{waited[0], POLLIN, 0}, {fd, POLLRDHUP, 0}};
            ASSERT_GT(::poll(entries, 2, 60'000), 0) << "the listener neither waited nor hung up";
            if (!(entries[0].revents & POLLIN)) break;
            char byte;
            ASSERT_EQ(::read(waited[0], &byte, 1), 1);
            if (parts == c.partsBeforeStopping) {
                ASSERT_LT(++idleDeadlines, 10) << "the connection was kept open";
                clock.advance(deadline);
            } else {
                // Most of the deadline, then all that has arrived: the listener has room again.
                clock.advance(0.8 * deadline);
                takeArrived(fd, received);
                ++parts;
            }
            ASSERT_EQ(::write(turn[1], &byte, 1), 1);
        }
        while (takeArrived(fd, received)) {
        }

        ASSERT_GE(received.size(), HelperMessageCodec::headerBytes);
        if (c.partsBeforeStopping < 0) {
            EXPECT_TRUE(isWholeRemovalReply(received)) << "the reader that kept taking the reply was cut off";
            EXPECT_GT(clock.now() - start, 3 * deadline) << "taking it took several deadlines";
        } else {
            EXPECT_FALSE(isWholeRemovalReply(received)) << "the reader that stopped was cut off";
            EXPECT_EQ(parts, c.partsBeforeStopping) << "the listener went on while the reader took parts";
        }
    }
    ::close(waited[0]);
    ::close(turn[1]);
}
