#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "HelperTestSupport.hpp"
#include "Platform/Logger.hpp"
#include "Platform/Scheduling/Clock.hpp"
#include "PrivilegedHelper/HelperListener.hpp"
#include "PrivilegedHelper/RefusalLog.hpp"
#include "Shared/HelperClientRequirement.hpp"
#include "Shared/HelperChannel.hpp"
#include "Shared/HelperMessageCodec.hpp"
#include "Shared/TilioPrivilegedHelper.hpp"

using namespace tilio;
namespace fs = std::filesystem;

namespace {

int connectTo(const sockaddr_un& address) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A stuck copy of the program: holds `count` connections without ever sending
// a request, opening a new one at once whenever the helper closes one. Tells
// `ready` once each connection was accepted. Runs until killed.
[[noreturn]] void holdConnections(const fs::path& socket, int count, int ready) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    std::vector<pollfd> held(static_cast<std::size_t>(count));
    for (auto& entry : held) entry = {connectTo(address), POLLIN, 0};
    int accepted = 0;
    for (;;) {
        ::poll(held.data(), held.size(), 1000);
        for (auto& entry : held) {
            char byte;
            if (entry.fd >= 0 && !(entry.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (entry.fd >= 0 && ::read(entry.fd, &byte, 1) == 1) {
                if (++accepted == count && ::write(ready, "r", 1) != 1) ::_exit(1);
                continue;
            }
            if (entry.fd >= 0) ::close(entry.fd);
            entry.fd = connectTo(address);
            entry.revents = 0;
        }
    }
}

// Processes started by the test, killed when it ends.
class StuckCopies {
public:
    StuckCopies(const fs::path& socket, int copies, int connectionsEach) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        for (int i = 0; i < copies; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(ends[0]);
                holdConnections(socket, connectionsEach, ends[1]);
            }
            if (child > 0) pids_.push_back(child);
        }
        ::close(ends[1]);
        ready_ = ends[0];
    }
    ~StuckCopies() {
        for (pid_t pid : pids_) ::kill(pid, SIGKILL);
        for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
        if (ready_ >= 0) ::close(ready_);
    }
    const std::vector<pid_t>& pids() const { return pids_; }

    // Each reports once all its connections were accepted; gives them a while, not forever.
    void waitUntilAccepted() {
        pollfd entry{ready_, POLLIN, 0};
        char byte;
        for (std::size_t i = 0; i < pids_.size() && ::poll(&entry, 1, 3000) > 0 && ::read(ready_, &byte, 1) == 1; ++i) {
        }
    }

private:
    std::vector<pid_t> pids_;
    int ready_ = -1;
};

class HelperFloodTest : public helpertest::HelperTest {
protected:
    void expectVersion() {
        auto version = client().installedHelperVersion();
        ASSERT_TRUE(version.ok()) << version.error().description();
        EXPECT_EQ(*version, "1.1");
    }
};

}  // namespace

// Stuck copies of the program locked their own user out: a genuine query from
// another copy got no answer while they held their connections.
TEST_F(HelperFloodTest, AGenuineQueryGetsThroughItsUsersStuckCopiesWithinTheDeadline) {
    constexpr int queries = 12;
    for (int copies : {8, 10, 20}) {
        SCOPED_TRACE(std::to_string(copies) + " stuck copies");
        StuckCopies stuck(helper->socketPath(), copies, 4);
        stuck.waitUntilAccepted();
        int answered = 0;
        double slowest = 0;
        for (int i = 0; i < queries; ++i) {
            const auto start = std::chrono::steady_clock::now();
            // The arrival deadline is the time the query gets.
            const auto version = client(5.0).installedHelperVersion();
            if (version.ok() && *version == "1.1") ++answered;
            slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        EXPECT_EQ(answered, queries);
        RecordProperty("answered" + std::to_string(copies), answered);
        RecordProperty("slowestMs" + std::to_string(copies), static_cast<int>(slowest * 1000));
    }
    ASSERT_TRUE(helper->isRunning());
    // Thousands of connections gave way: the log holds the answered queries and a few of those.
    const auto log = helper->logText();
    EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 3 * queries + RefusalLog::defaultLinesPerInterval + 2) << log;
}

// Another user's stuck copies took every slot: this user's genuine program got no answer either.
TEST(HelperFloodOtherUser, AnotherUsersStuckCopiesLeaveThisUsersSlotsAndQueriesAlone) {
    fixtures::UninstallFixtureFolder root;
    for (const char* folder : {"home", "Applications", "run"}) fixtures::UninstallFixtureFolder::makeFolder(root / folder);
    const auto socket = root / "run" / "helper.sock";
    auto listening = HelperListener::bindSocket(socket);
    ASSERT_TRUE(listening.ok()) << listening.error().message;

    // The flooding user's copies connect first, so that the helper knows them when it starts.
    StuckCopies stuck(socket, 20, 4);
    const pid_t listener = ::fork();
    ASSERT_GE(listener, 0);
    if (listener == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        static Logger logger(std::string(TilioPrivilegedHelper::label), root / "run" / "helper.log");
        Logger::setShared(&logger);
        HelperListener::Options options;
        options.applicationsRoot = root / "Applications";
        options.homeOverride = root / "home";
        options.countedUser = [flooding = stuck.pids()](const ucred& peer) {
            const bool theirs = std::find(flooding.begin(), flooding.end(), peer.pid) != flooding.end();
            return theirs ? peer.uid + 1 : peer.uid;
        };
        HelperListener(std::move(*listening), HelperClientRequirement::forProgram(fs::read_symlink("/proc/self/exe")),
                       std::move(options))
            .run();
    }
    listening->reset();
    stuck.waitUntilAccepted();

    // A connection of this user, accepted and idle while the other user's copies keep taking each other's slots.
    auto idle = HelperChannel::connect(socket.string());
    ASSERT_TRUE(idle.ok());
    HelperChannel channel(*idle, HelperChannel::Clock::now() + std::chrono::seconds(10));
    ASSERT_TRUE(channel.receiveExactly(1).ok());

    constexpr int queries = 12;
    int answered = 0;
    double slowest = 0;
    SocketPrivilegedHelperClient::Options options;
    options.socketPath = socket.string();
    options.versionTimeoutSeconds = 5.0;
    for (int i = 0; i < queries; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto version = SocketPrivilegedHelperClient(options).installedHelperVersion();
        if (version.ok() && *version == "1.1") ++answered;
        slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    EXPECT_EQ(answered, queries);
    RecordProperty("slowestMs", static_cast<int>(slowest * 1000));

    // Its idle connection kept its slot: the request it brings now is answered.
    ASSERT_TRUE(channel.sendAll(HelperMessageCodec::frame(*HelperMessageCodec::encodeRequest(HelperVersionRequest{}))).ok());
    const auto reply = channel.receiveFrame();
    ASSERT_TRUE(reply.ok()) << "the idle connection was closed: " << reply.error().message;
    const auto decoded = HelperMessageCodec::decodeReply(HelperVersionRequest{}, *reply);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(std::get<std::string>(*decoded), "1.1");
    ::close(*idle);

    ::kill(listener, SIGKILL);
    ::waitpid(listener, nullptr, 0);
}

// Another user's flood wrote a line per refused connection: the log grew by megabytes a minute.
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

// The first refusals of an interval are written whole, the rest counted by
// reason and written once the interval is over.
TEST(RefusalLog, WritesTheFirstFewAndThenACountPerReasonEachInterval) {
    ManualClock clock;
    Logger logger("test");
    std::vector<std::string> lines;
    logger.setSink([&](const std::string& line) { lines.push_back(line.substr(line.find(" error ") + 7)); });
    RefusalLog log(clock, logger, "Helper", 3, 60.0);

    for (int i = 0; i < 1000; ++i) log.refused("Rejected connection from pid " + std::to_string(100 + i) + ": it wrote before it was accepted");
    for (int i = 0; i < 500; ++i) log.refused("Rejected connection from pid 7: pid 7 runs as user 1001, not as the user whose data is acted on (1000)");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Rejected connection from pid 100: it wrote before it was accepted\n");
    EXPECT_EQ(log.summaryDue(), clock.now() + 60.0);

    clock.advance(59.9);
    log.flush();
    EXPECT_EQ(lines.size(), 3u) << "counted until the interval is over";
    clock.advance(0.1);
    log.flush();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3],
              "Refused or dropped 1497 more connections in 60 s without logging each: "
              "997 x [Rejected connection from pid #: it wrote before it was accepted] "
              "500 x [Rejected connection from pid #: pid # runs as user #, not as the user whose data is acted on (#)]\n");
    EXPECT_EQ(log.summaryDue(), 0.0);

    // A new interval starts with the next refusal; a quiet one writes nothing.
    clock.advance(3600);
    log.flush();
    log.refused("Dropped the request of pid 9: The other side did not answer in time.");
    EXPECT_EQ(lines.size(), 5u);

    // Reasons beyond the few counted apart are counted together.
    for (std::size_t i = 0; i < RefusalLog::maximumReasons + 4; ++i)
        for (int copy = 0; copy < 3; ++copy) log.refused("Rejected connection from pid 1: reason " + std::string(1, char('a' + i)));
    clock.advance(60);
    log.flush();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_NE(lines.back().find("12 x [other reasons]"), std::string::npos) << lines.back();
}
