/*
 * Tests SocketPrivilegedHelperClient against FakeHelper, a Unix-domain socket server that serves
 * one connection on its own thread. A connection follows this order: the helper sends
 * HelperMessageCodec's accept byte, the client sends one framed JSON request, and the helper
 * answers with one framed reply. The tests check the exact request text, how replies become
 * results or typed errors, that a silent helper is cut off by the time limit, and the text of each
 * error. A test that needs the client's log installs its own Logger as the shared one and removes
 * it before the Logger goes away.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

#include "Platform/Logger.hpp"
#include "Services/SocketPrivilegedHelperClient.hpp"
#include "Shared/HelperChannel.hpp"
#include "Shared/HelperMessageCodec.hpp"
#include "fixtures/UninstallFixtureFolder.hpp"

using namespace tilio;
using Kind = TilioPrivilegedHelperClientError::Kind;

namespace {
// A stand-in for the helper that serves one connection with `behaviour`.
class FakeHelper {
public:
    using Behaviour = std::function<void(int connection)>;

    // The socket is bound and listening before the constructor returns, so a client created right
    // after can connect at once; only one connection is ever accepted.
    explicit FakeHelper(Behaviour behaviour) {
        listening_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socketPath().c_str());
        EXPECT_EQ(::bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listening_, 4), 0);
        // The thread uses `this`, so the destructor joins it before the members it reads are
        // destroyed.
        thread_ = std::thread([this, behaviour = std::move(behaviour)] {
            int connection = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
            // When accept fails, as it can once the destructor shuts the listening socket down
            // with no client having come, the thread ends without running the behaviour.
            if (connection < 0) return;
            behaviour(connection);
            ::close(connection);
        });
    }
    // The shutdown comes first so that a thread still blocked in accept returns and join can
    // finish; the socket is closed only after the thread is done with it.
    ~FakeHelper() {
        ::shutdown(listening_, SHUT_RDWR);
        thread_.join();
        ::close(listening_);
    }

    std::string socketPath() const { return (folder_ / "helper.sock").string(); }

    // Accepts the caller, reads its request and answers with `reply` as it is.
    static Behaviour replying(std::string reply, std::string* request = nullptr) {
        return [reply = std::move(reply), request](int fd) {
            // Each channel step on the helper's side gets 30 seconds, far more than a working
            // client needs.
            HelperChannel channel(fd, HelperChannel::Clock::now() + std::chrono::seconds(30));
            ASSERT_TRUE(channel.sendAll(std::string(1, HelperMessageCodec::acceptByte)).ok());
            auto received = channel.receiveFrame();
            ASSERT_TRUE(received.ok());
            if (request) *request = *received;
            ASSERT_TRUE(channel.sendAll(HelperMessageCodec::frame(reply)).ok());
        };
    }

private:
    // Declared first so it is created before the constructor body uses socketPath and removed only
    // after the destructor has closed the socket.
    fixtures::UninstallFixtureFolder folder_;
    int listening_ = -1;
    std::thread thread_;
};

// The same limit in seconds is used for the version query and for every other operation; the
// stuck-helper case passes 0.05 so its wait ends quickly.
SocketPrivilegedHelperClient clientOf(const std::string& socketPath, double timeout = 30.0) {
    SocketPrivilegedHelperClient::Options options;
    options.socketPath = socketPath;
    options.versionTimeoutSeconds = timeout;
    options.operationTimeoutSeconds = timeout;
    return SocketPrivilegedHelperClient(options);
}
}  // namespace

// The three replies cover a move with a destination, a reply that claims success but gives no
// destination, and a refusal with the helper's own message. The last two both become moveFailed
// errors, and both write a log line naming the source path and the reason.
TEST(PrivilegedHelperClient, MapsMoveRepliesAsTheProgramExpects) {
    struct Case {
        const char* reply;
        std::optional<std::string> destination;
        std::string failure;
        std::string loggedReason;
    };
    const std::vector<Case> cases = {
        {R"({"ok":true,"destinationPath":"/home/bob/.local/share/Trash/files/Tool 2.app","errorMessage":null})",
         "/home/bob/.local/share/Trash/files/Tool 2.app", "", ""},
        {R"({"ok":true,"destinationPath":null,"errorMessage":null})", std::nullopt,
         "Privileged helper did not move the app.", "reason=<missing>"},
        {R"({"ok":false,"destinationPath":null,"errorMessage":"The requested app bundle does not exist."})",
         std::nullopt, "The requested app bundle does not exist.", "reason=The requested app bundle does not exist."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        std::string log;
        Logger logger;
        // The client logs through the shared Logger, so it is replaced for the time of the call
        // and reset at once afterwards, before the checks, so no failure can leave a pointer to
        // this loop's Logger behind.
        logger.setSink([&](const std::string& line) { log += line; });
        Logger::setShared(&logger);
        std::string request;
        // Declared after the Logger, so the fake's thread is joined before the Logger goes away.
        FakeHelper fake(FakeHelper::replying(c.reply, &request));
        auto moved = clientOf(fake.socketPath()).moveApplicationToTrash("/Applications/Tool.app");
        Logger::setShared(nullptr);
        // The request carries the method name first, then the path, in compact JSON.
        EXPECT_EQ(request, R"({"method":"moveApplicationToTrash","path":"/Applications/Tool.app"})");
        if (c.destination) {
            ASSERT_TRUE(moved.ok()) << moved.error().description();
            EXPECT_EQ(*moved, *c.destination);
        } else {
            ASSERT_FALSE(moved.ok());
            EXPECT_EQ(moved.error().kind, Kind::moveFailed);
            EXPECT_EQ(moved.error().description(), c.failure);
            EXPECT_NE(log.find("Privileged helper app move failed. source='/Applications/Tool.app' " + c.loggedReason),
                      std::string::npos)
                << log;
        }
    }
}

// Duplicate paths are sent and reported as removed as often as they appear. A path that is not
// valid UTF-8 is kept out of the request and listed first among the failures, before the failures
// the helper reports.
TEST(PrivilegedHelperClient, ListsRemovalsAndFailuresAndSendsEvenAnEmptyRequest) {
    std::string request;
    FakeHelper fake(FakeHelper::replying(R"({"removedPaths":["/h/a","/h/a"],"failures":{"/h/b":"Permission denied"}})",
                                         &request));
    auto removal = clientOf(fake.socketPath()).removeItems({"/h/a", "/h/a", "/h/b", "/h/\xff"});
    ASSERT_TRUE(removal.ok()) << removal.error().description();
    EXPECT_EQ(request, R"({"method":"removeItems","paths":["/h/a","/h/a","/h/b"]})");
    EXPECT_EQ(removal->removed, (std::vector<std::string>{"/h/a", "/h/a"}));
    // A path JSON cannot carry fails on the spot; the others are still sent.
    EXPECT_EQ(removal->failed, (std::vector<std::pair<std::string, std::string>>{
                                   {"/h/\xff", "The path is not valid UTF-8 text."}, {"/h/b", "Permission denied"}}));

    // `request` is reused, so the check below reads what this second fake received; an empty list
    // still makes a full request with an empty array.
    FakeHelper empty(FakeHelper::replying(R"({"removedPaths":[],"failures":{}})", &request));
    auto none = clientOf(empty.socketPath()).removeItems({});
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(request, R"({"method":"removeItems","paths":[]})");
    EXPECT_TRUE(none->removed.empty() && none->failed.empty());
}

// Each case has its own scope, so its fake helper and thread are gone before the next one starts.
TEST(PrivilegedHelperClient, FailsClearlyWhenTheHelperIsMissingRefusesOrIsStuck) {
    {
        fixtures::UninstallFixtureFolder nowhere;
        // With no socket file the error is connectionFailed, and its text ends with the system's
        // description of the error, here that of a missing file.
        auto version = clientOf((nowhere / "missing.sock").string()).installedHelperVersion();
        ASSERT_FALSE(version.ok());
        EXPECT_EQ(version.error().kind, Kind::connectionFailed);
        EXPECT_EQ(version.error().description(), "Could not connect to the privileged helper at " +
                                                     (nowhere / "missing.sock").string() + ": No such file or directory");
    }
    {
        // The connection is closed straight after accept, before the accept byte is sent.
        FakeHelper refusing([](int) {});  // hangs up without a word, as for a caller it does not trust
        auto version = clientOf(refusing.socketPath()).installedHelperVersion();
        ASSERT_FALSE(version.ok());
        EXPECT_EQ(version.error().description(), "The privileged helper closed the connection without answering.");
    }
    {
        // A helper that accepts and never answers must not hold the program: the time limit ends the wait.
        FakeHelper stuck([](int fd) {
            ::send(fd, &HelperMessageCodec::acceptByte, 1, MSG_NOSIGNAL);
            char byte;
            while (::recv(fd, &byte, 1, 0) > 0) {
            }
        });
        auto removal = clientOf(stuck.socketPath(), 0.05).removeItems({"/h/a"});
        ASSERT_FALSE(removal.ok());
        EXPECT_EQ(removal.error().kind, Kind::connectionFailed);
        // The time limit is written into the message as given, 0.05 seconds here.
        EXPECT_EQ(removal.error().description(), "The privileged helper did not answer within 0.05 seconds.");
    }
    {
        // A reply that installedHelperVersion does not accept is reported as invalidProxy with the
        // generic text, not with anything taken from the reply.
        FakeHelper garbled(FakeHelper::replying(R"({"version":11})"));
        auto version = clientOf(garbled.socketPath()).installedHelperVersion();
        ASSERT_FALSE(version.ok());
        EXPECT_EQ(version.error().kind, Kind::invalidProxy);
        EXPECT_EQ(version.error().description(), "Could not connect to the privileged helper.");
    }
}

// authorizationFailed always names its status and adds the message after a space when there is
// one; blessFailed uses its message when there is one and its own text otherwise; moveFailed shows
// the message as it is.
TEST(PrivilegedHelperClient, DescribesEveryError) {
    struct Case {
        TilioPrivilegedHelperClientError error;
        const char* text;
    };
    for (const auto& c : std::vector<Case>{
             {{Kind::authorizationFailed, -60006, ""}, "Administrator authorization failed with status -60006."},
             {{Kind::authorizationFailed, 127,
               "Error executing command as another user: No authentication agent found."},
              "Administrator authorization failed with status 127. Error executing command as another user: No "
              "authentication agent found."},
             {{Kind::blessFailed, 0, ""}, "Could not install the privileged helper."},
             {{Kind::blessFailed, 0, "Disk full."}, "Disk full."},
             {{Kind::moveFailed, 0, "Only .app bundles can be moved by the helper."},
              "Only .app bundles can be moved by the helper."},
             {{Kind::invalidProxy, 0, ""}, "Could not connect to the privileged helper."},
         }) {
        EXPECT_EQ(c.error.description(), c.text);
    }
}
