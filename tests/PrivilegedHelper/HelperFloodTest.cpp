#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "HelperTestSupport.hpp"
#include "fixtures/StuckHelperCopies.hpp"
#include "Platform/Files/FileDescriptor.hpp"
#include "PrivilegedHelper/HelperListener.hpp"
#include "PrivilegedHelper/RefusalLog.hpp"
#include "Shared/HelperChannel.hpp"
#include "Shared/HelperMessageCodec.hpp"

using namespace tilio;
namespace fs = std::filesystem;

namespace {

class HelperFloodTest : public helpertest::HelperTest {
protected:
    void expectVersion() {
        auto version = client().installedHelperVersion();
        ASSERT_TRUE(version.ok()) << version.error().description();
        EXPECT_EQ(*version, "1.1");
    }
};

struct Tally {
    int answered = 0;
    double slowestSeconds = 0;
};

// Version queries one after another.
Tally queryVersion(const fs::path& socket, int times) {
    SocketPrivilegedHelperClient::Options options;
    options.socketPath = socket.string();
    options.versionTimeoutSeconds = 60.0;
    Tally tally;
    for (int i = 0; i < times; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto version = SocketPrivilegedHelperClient(options).installedHelperVersion();
        if (version.ok() && *version == "1.1") ++tally.answered;
        tally.slowestSeconds = std::max(
            tally.slowestSeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return tally;
}

// A process that opens `connections` connections one after another, each sending `request`
// once accepted and never reading the reply, and keeps those whose reply began to come.
// Another process that opens `connections` connections one after another and keeps each one
// accepted: left idle, or, given a `request`, sent it, its reply begun to come and never read.
class ConnectionsInTurn {
public:
    ConnectionsInTurn(const fs::path& socket, int connections, const std::string& request = {}) {
        int done[2];
        if (::pipe(done) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(done[0]);
            run(socket, connections, request, done[1]);
        }
        ::close(done[1]);
        done_ = done[0];
    }
    ~ConnectionsInTurn() {
        if (pid_ > 0) ::kill(pid_, SIGKILL), ::waitpid(pid_, nullptr, 0);
        ::close(done_);
    }
    // How many of those kept are still open once all were tried; -1 if that took over a minute.
    int held() {
        unsigned char count = 0;
        pollfd entry{done_, POLLIN, 0};
        if (::poll(&entry, 1, 60'000) != 1 || ::read(done_, &count, 1) != 1) return -1;
        return count;
    }

private:
    // Only system calls: forked from a process that may run threads.
    [[noreturn]] static void run(const fs::path& socket, int connections, const std::string& request, int done) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        std::vector<pollfd> kept;
        for (int i = 0; i < connections; ++i) {
            auto fd = HelperChannel::connect(socket.string());
            if (!fd.ok()) continue;
            pollfd entry{*fd, POLLIN, 0};
            char accepted;
            bool keep = ::poll(&entry, 1, 60'000) == 1 && ::read(*fd, &accepted, 1) == 1;
            if (keep && !request.empty()) {
                for (std::size_t sent = 0; keep && sent < request.size();) {
                    const ssize_t got = ::send(*fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
                    keep = got > 0;
                    sent += keep ? static_cast<std::size_t>(got) : 0;
                }
                entry = {*fd, POLLIN | POLLRDHUP, 0};
                keep = keep && ::poll(&entry, 1, 60'000) == 1 && !(entry.revents & (POLLRDHUP | POLLHUP | POLLERR));
            }
            if (keep)
                kept.push_back({*fd, POLLRDHUP, 0});
            else
                ::close(*fd);
        }
        // A connection that gave way was shut down before the next one was accepted.
        ::poll(kept.data(), kept.size(), 0);
        unsigned char held = 0;
        for (const auto& entry : kept) held += !(entry.revents & (POLLRDHUP | POLLHUP | POLLERR));
        if (::write(done, &held, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }

    pid_t pid_ = -1;
    int done_ = -1;
};

// Bytes of resident memory of process `pid`.
double residentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) * 1024;
    return 0;
}

}  // namespace

// Connections that announced the largest request and sent a little of it held
// all of it each from the start: one user's 8 such connections kept the root
// helper at over 130 MiB. What the helper holds follows what has arrived.
TEST(HelperFloodSlowRequests, AnnouncedRequestsHoldOnlyWhatHasArrived) {
    const int share = HelperListener::Options{}.maximumConnectionsPerUser;
    helpertest::ListenerRoot root;
    // A byte each time a connection of the listener waits with nothing left to read.
    int waits[2];
    ASSERT_EQ(::pipe2(waits, O_CLOEXEC | O_NONBLOCK), 0);
    HelperListener::Options options;
    options.requestDeadline = std::chrono::seconds(600);
    options.wait = [signal = waits[1]](pollfd& entry, int milliseconds) {
        if (const int ready = ::poll(&entry, 1, 0); ready != 0 || !(entry.events & POLLIN)) return ready;
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(signal, &byte, 1);
        return ::poll(&entry, 1, milliseconds);
    };
    helpertest::ForkedListener listener(root.path(), std::move(options));
    ::close(waits[1]);
    ASSERT_EQ(listener.startError(), "");
    ASSERT_EQ(queryVersion(listener.socket(), 1).answered, 1);
    const double atRest = residentBytes(listener.pid());

    std::vector<FileDescriptor> connections;
    std::size_t received = 0;
    for (int i = 0; i < share; ++i) {
        auto fd = HelperChannel::connect(listener.socket().string());
        ASSERT_TRUE(fd.ok());
        connections.emplace_back(*fd);
        HelperChannel channel(*fd, HelperChannel::Clock::now() + std::chrono::seconds(60));
        ASSERT_TRUE(channel.receiveExactly(1).ok());
        constexpr auto largest = static_cast<std::uint32_t>(HelperMessageCodec::maxPayloadBytes);
        ASSERT_TRUE(channel.sendAll(std::string{static_cast<char>(largest >> 24), static_cast<char>(largest >> 16),
                                                static_cast<char>(largest >> 8), static_cast<char>(largest)})
                        .ok());
    }
    for (std::size_t part : {std::size_t{16 * 1024}, std::size_t{512 * 1024}}) {
        SCOPED_TRACE(std::to_string(part) + " bytes more each");
        for (const auto& connection : connections) {
            HelperChannel channel(connection.get(), HelperChannel::Clock::now() + std::chrono::seconds(60));
            ASSERT_TRUE(channel.sendAll(std::string(part, ' ')).ok());
            received += part;
        }
        // Until the listener has taken everything sent: each of its connections then waits.
        for (;;) {
            const bool taken = std::all_of(connections.begin(), connections.end(), [](const FileDescriptor& connection) {
                int unread = -1;
                return ::ioctl(connection.get(), SIOCOUTQ, &unread) == 0 && unread == 0;
            });
            if (taken) break;
            pollfd entry{waits[0], POLLIN, 0};
            ASSERT_EQ(::poll(&entry, 1, 60'000), 1) << "the listener did not take what was sent";
            char drained[64];
            while (::read(waits[0], drained, sizeof drained) > 0) {
            }
        }
        const double grown = residentBytes(listener.pid()) - atRest;
        RecordProperty("grownKiB" + std::to_string(part), static_cast<int>(grown / 1024));
        // Twice what arrived, for a buffer that doubles as it grows, and some for each connection's thread
        // and what the allocator keeps: far from a whole announced request each.
        EXPECT_LT(grown, 2.0 * static_cast<double>(received) + share * 2.0 * 1024 * 1024)
            << "grew by " << grown / (1024 * 1024) << " MiB for " << received / 1024 << " KiB received";
    }
    ::close(waits[0]);
}

// Stuck copies of the program locked their own user out: a genuine query from
// another copy got no answer while they held their connections.
TEST_F(HelperFloodTest, AGenuineQueryGetsThroughItsUsersStuckCopies) {
    constexpr int queries = 12;
    const auto started = std::chrono::steady_clock::now();
    for (int copies : {8, 10, 20}) {
        SCOPED_TRACE(std::to_string(copies) + " stuck copies");
        fixtures::StuckHelperCopies stuck(helper->socketPath(), copies, 4);
        ASSERT_TRUE(stuck.waitUntilAccepted());
        const auto tally = queryVersion(helper->socketPath(), queries);
        EXPECT_EQ(tally.answered, queries);
        RecordProperty("slowestMs" + std::to_string(copies), static_cast<int>(tally.slowestSeconds * 1000));
    }
    ASSERT_TRUE(helper->isRunning());
    // Thousands of connections gave way: the log holds the answered queries and, for each
    // interval begun, a few of those and their count.
    const auto intervals = 1 + static_cast<int>(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() /
                                                RefusalLog::defaultInterval);
    const auto log = helper->logText();
    EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 3 * queries + intervals * (RefusalLog::defaultLinesPerInterval + 1) + 1)
        << log;
}

// Copies of the program that sent removals of long paths and never read the replies of a
// megabyte held their user's slots: the user's genuine queries got no answer.
TEST_F(HelperFloodTest, AGenuineQueryGetsThroughItsUsersUnreadReplies) {
    constexpr int queries = 12;
    const int share = HelperListener::Options{}.maximumConnectionsPerUser;
    // As many connections as the user's share, and more, so that one is always ready to take a slot that comes free.
    for (int copies : {2, 3}) {
        SCOPED_TRACE(std::to_string(copies) + " copies");
        fixtures::StuckHelperCopies unread(helper->socketPath(), copies, share / 2,
                                           fixtures::StuckHelperCopies::longRemovalRequest(root / "outside"));
        // A reply not taken within the deadline ends its connection, and its process counts as stuck.
        ASSERT_TRUE(unread.waitUntilRequestsDropped()) << "unread replies kept their connections";
        const auto tally = queryVersion(helper->socketPath(), queries);
        EXPECT_EQ(tally.answered, queries);
        RecordProperty("slowestMs" + std::to_string(copies), static_cast<int>(tally.slowestSeconds * 1000));
    }
    ASSERT_TRUE(helper->isRunning());
}

// Another user's stuck copies took every slot: this user's genuine program got no answer either.
// However the other user holds its connections (idle, or with replies it never reads), it gets no
// more than its share, and never this user's.
TEST(HelperFloodOtherUser, AnotherUsersStuckCopiesLeaveThisUsersSlotsAndQueriesAlone) {
    constexpr int queries = 12;
    const HelperListener::Options defaults;
    const int share = defaults.maximumConnectionsPerUser;
    helpertest::ListenerRoot root;
    HelperListener::Options options;
    // No connection is to be dropped for taking long: what happens here waits for nothing else.
    options.requestDeadline = std::chrono::seconds(600);
    // Every process but this test's own counts as the other user.
    options.countedUser = [self = ::getpid()](const ucred& peer) { return peer.pid == self ? peer.uid : peer.uid + 1; };
    helpertest::ForkedListener listener(root.path(), std::move(options));
    ASSERT_EQ(listener.startError(), "");
    const auto socket = listener.socket();

    // This user's process counts as stuck, once one of its own connections had to give way.
    std::vector<int> own;
    for (int i = 0; i <= share; ++i) {
        auto fd = HelperChannel::connect(socket.string());
        ASSERT_TRUE(fd.ok());
        own.push_back(*fd);
        ASSERT_TRUE(HelperChannel(*fd, HelperChannel::Clock::now() + std::chrono::seconds(60)).receiveExactly(1).ok());
    }
    for (int fd : own) ::close(fd);
    // A connection of this user, accepted and idle.
    auto idle = HelperChannel::connect(socket.string());
    ASSERT_TRUE(idle.ok());
    HelperChannel channel(*idle, HelperChannel::Clock::now() + std::chrono::seconds(60));
    ASSERT_TRUE(channel.receiveExactly(1).ok());

    // The other user's copy, stuck from its share's first connection on, takes the slots of its
    // own idle ones: were the slots not counted per user, it would take this user's idle one.
    ConnectionsInTurn stuck(socket, 2 * defaults.maximumConnections);
    EXPECT_EQ(stuck.held(), share);
    auto tally = queryVersion(socket, queries);
    EXPECT_EQ(tally.answered, queries);
    ASSERT_TRUE(channel.sendAll(HelperMessageCodec::frame(*HelperMessageCodec::encodeRequest(HelperVersionRequest{}))).ok())
        << "the idle connection was closed";
    const auto reply = channel.receiveFrame();
    ASSERT_TRUE(reply.ok()) << "the idle connection was closed: " << reply.error().message;
    const auto decoded = HelperMessageCodec::decodeReply(HelperVersionRequest{}, *reply);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(std::get<std::string>(*decoded), "1.1");
    ::close(*idle);

    // Replies never read are not cut while their process is not found stuck: only the share bounds them.
    ConnectionsInTurn unread(socket, defaults.maximumConnections,
                             fixtures::StuckHelperCopies::longRemovalRequest(root / "outside"));
    EXPECT_EQ(unread.held(), share);
    tally = queryVersion(socket, queries);
    EXPECT_EQ(tally.answered, queries);
}

// A flood of refused connections (another user's, where it was found) wrote a line
// each: the log grew by megabytes a minute.
TEST_F(HelperFloodTest, AFloodOfRefusedConnectionsLeavesAFewLinesWithTheReason) {
    constexpr int connections = 500;
    const auto before = helper->logText();
    for (int i = 0; i < connections; ++i) {
        // Writing before the helper accepted the connection gets it refused.
        auto fd = HelperChannel::connect(helper->socketPath().string());
        ASSERT_TRUE(fd.ok());
        ASSERT_EQ(::write(*fd, "x", 1), 1);
        pollfd entry{*fd, POLLIN, 0};
        ::poll(&entry, 1, 10'000);
        ::close(*fd);
    }
    expectVersion();
    const auto log = helper->logText().substr(before.size());
    EXPECT_LE(std::count(log.begin(), log.end(), '\n'), RefusalLog::defaultLinesPerInterval + 2) << log;
    EXPECT_NE(log.find("it wrote before it was accepted"), std::string::npos) << log;
}
