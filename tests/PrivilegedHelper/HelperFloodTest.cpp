#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "HelperTestSupport.hpp"
#include "fixtures/StuckHelperCopies.hpp"
#include "Platform/Logger.hpp"
#include "PrivilegedHelper/HelperListener.hpp"
#include "PrivilegedHelper/RefusalLog.hpp"
#include "Shared/HelperClientRequirement.hpp"
#include "Shared/HelperChannel.hpp"
#include "Shared/HelperMessageCodec.hpp"
#include "Shared/TilioPrivilegedHelper.hpp"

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

// Version queries one after another, each given the helper's arrival deadline.
Tally queryVersion(const fs::path& socket, int times) {
    SocketPrivilegedHelperClient::Options options;
    options.socketPath = socket.string();
    options.versionTimeoutSeconds = 5.0;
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

}  // namespace

// Stuck copies of the program locked their own user out: a genuine query from
// another copy got no answer while they held their connections.
TEST_F(HelperFloodTest, AGenuineQueryGetsThroughItsUsersStuckCopiesWithinTheDeadline) {
    constexpr int queries = 12;
    for (int copies : {8, 10, 20}) {
        SCOPED_TRACE(std::to_string(copies) + " stuck copies");
        fixtures::StuckHelperCopies stuck(helper->socketPath(), copies, 4);
        stuck.waitUntilAccepted();
        const auto tally = queryVersion(helper->socketPath(), queries);
        EXPECT_EQ(tally.answered, queries);
        RecordProperty("slowestMs" + std::to_string(copies), static_cast<int>(tally.slowestSeconds * 1000));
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
    fixtures::StuckHelperCopies stuck(socket, 20, 4);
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

    // This user's process counts as stuck too, once one of its own connections had to give way:
    // were the slots not counted per user, the other user's copies would now take its idle one.
    std::vector<int> own;
    for (int i = 0; i <= HelperListener::Options{}.maximumConnectionsPerUser; ++i) {
        auto fd = HelperChannel::connect(socket.string());
        ASSERT_TRUE(fd.ok());
        own.push_back(*fd);
        ASSERT_TRUE(HelperChannel(*fd, HelperChannel::Clock::now() + std::chrono::seconds(10)).receiveExactly(1).ok());
    }
    for (int fd : own) ::close(fd);

    // A connection of this user, accepted and idle while the other user's copies keep taking each other's slots.
    auto idle = HelperChannel::connect(socket.string());
    ASSERT_TRUE(idle.ok());
    HelperChannel channel(*idle, HelperChannel::Clock::now() + std::chrono::seconds(10));
    ASSERT_TRUE(channel.receiveExactly(1).ok());
    constexpr int queries = 12;
    // Sent within the helper's arrival deadline, also under the sanitizers.
    auto tally = queryVersion(socket, 2);
    ASSERT_TRUE(channel.sendAll(HelperMessageCodec::frame(*HelperMessageCodec::encodeRequest(HelperVersionRequest{}))).ok())
        << "the idle connection was closed";
    const auto reply = channel.receiveFrame();
    ASSERT_TRUE(reply.ok()) << "the idle connection was closed: " << reply.error().message;
    const auto decoded = HelperMessageCodec::decodeReply(HelperVersionRequest{}, *reply);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(std::get<std::string>(*decoded), "1.1");
    ::close(*idle);

    const auto rest = queryVersion(socket, queries - 2);
    EXPECT_EQ(tally.answered + rest.answered, queries);
    RecordProperty("slowestMs", static_cast<int>(std::max(tally.slowestSeconds, rest.slowestSeconds) * 1000));

    ::kill(listener, SIGKILL);
    ::waitpid(listener, nullptr, 0);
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
