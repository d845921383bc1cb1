/*
 * Tests that the privileged helper, reached over its Unix socket, answers nothing to callers it
 * must refuse and keeps serving others afterwards. Some tests spawn this same test program, or a
 * copy of it, with a gtest filter that runs only a disabled HelperChildProcess test. They pass the
 * socket and target paths in two environment variables; the child asks for a removal and expects
 * no answer, and the parent checks that the target survived and that the helper's log names the
 * child's pid. Other tests speak the wire format directly through HelperChannel: take the one
 * accept byte, send framed or broken bytes, half-close and read until the helper hangs up. The
 * CallerProcessState tests give CallerValidator::judgeProcess hand-built facts and facts read from
 * real processes.
 */
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "HelperTestSupport.hpp"
#include "PrivilegedHelper/CallerValidator.hpp"
#include "PrivilegedHelper/HelperListener.hpp"
#include "Shared/HelperChannel.hpp"
#include "Shared/HelperMessageCodec.hpp"

using namespace tilio;
using tilio::fixtures::UninstallFixtureFolder;
namespace fs = std::filesystem;

// The process environment is copied into every spawned child, after the variables the test adds.
extern char** environ;

namespace {
// Adds to the shared helper fixture a reader of everything a connection receives, a check that the
// helper still answers, and the framed bytes of a removal request.
class HelperCallerTest : public helpertest::HelperTest {
protected:
    // Everything the helper sends on `fd` until it closes the connection.
    static std::string drain(int fd) {
        std::string received;
        char buffer[256];
        for (;;) {
            pollfd entry{fd, POLLIN, 0};
            // Each wait lasts up to 30 seconds; if neither data nor a close arrives, the "<no
            // close>" marker is appended, so a hung connection fails the equality checks instead
            // of blocking the test.
            if (::poll(&entry, 1, 30'000) <= 0) return received + "<no close>";
            ssize_t got = ::read(fd, buffer, sizeof buffer);
            // A read of 0 is the helper's close; a read error also ends the loop and returns what
            // came before it.
            if (got <= 0) return received;
            received.append(buffer, static_cast<std::size_t>(got));
        }
    }

    // ASSERT in a void helper only returns from the helper, so every caller places this check
    // last.
    void expectStillServing() {
        ASSERT_TRUE(helper->isRunning());
        auto version = client().installedHelperVersion();
        ASSERT_TRUE(version.ok()) << version.error().description();
        EXPECT_EQ(*version, "1.1");
    }

    // The encode result is dereferenced unchecked, so the path given must be one the codec can
    // encode.
    std::string removalFrame(const fs::path& target) {
        return HelperMessageCodec::frame(*HelperMessageCodec::encodeRequest(HelperRemovalRequest{{target.string()}}));
    }
};
// The child's side: ask the helper to remove the target and expect no answer.
void requestRemovalAndExpectNoAnswer() {
    // Both variables are set only by the parent tests that spawn this program; run any other way,
    // the test skips.
    const char* socket = std::getenv("TILIO_HELPER_CHILD_SOCKET");
    const char* target = std::getenv("TILIO_HELPER_CHILD_TARGET");
    if (!socket || !target) GTEST_SKIP() << "only run as a child of HelperCallerTest";
    SocketPrivilegedHelperClient::Options options;
    options.socketPath = socket;
    // A refused caller gets no reply, and the client must report that as connectionFailed, not as
    // an error the helper sent.
    auto reply = SocketPrivilegedHelperClient(options).removeItems({target});
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().kind, TilioPrivilegedHelperClientError::Kind::connectionFailed);
}

}  // namespace

// Run only by the test below, from a copy of this program: a caller whose program is
// not the recorded file must get no answer.
TEST(HelperChildProcess, DISABLED_RemovalRequestFromACopiedProgram) {
    // The parent spawns this from a file at another path with the same bytes, so only the
    // program's location differs from a genuine caller.
    requestRemovalAndExpectNoAnswer();
}

TEST_F(HelperCallerTest, RefusesACopyOfTheProgramElsewhere) {
    const auto target = home() / "Library/Caches/com.acme.tool";
    UninstallFixtureFolder::writeFile(target / "data");
    const auto copy = root / "copy" / "test_PrivilegedHelper";
    UninstallFixtureFolder::makeFolder(copy.parent_path());
    // /proc/self/exe resolves to the running test program's file, so the copy is byte for byte the
    // same program.
    fs::copy_file(fs::read_symlink("/proc/self/exe"), copy);

    // The two test variables come first and the inherited environment follows, ending in the null
    // pointer posix_spawn requires.
    std::string socketVariable = "TILIO_HELPER_CHILD_SOCKET=" + helper->socketPath().string();
    std::string targetVariable = "TILIO_HELPER_CHILD_TARGET=" + target.string();
    std::vector<char*> environment = {socketVariable.data(), targetVariable.data()};
    for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
    environment.push_back(nullptr);
    // The filter selects only disabled tests, so the second flag is needed for the child to run
    // anything at all.
    std::string program = copy.string(), filter = "--gtest_filter=HelperChildProcess.*", disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {program.data(), filter.data(), disabled.data(), nullptr};
    pid_t child = -1;
    ASSERT_EQ(::posix_spawn(&child, argv[0], nullptr, nullptr, argv, environment.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit status 0 means the child's own expectations held, that is, its request got no answer.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the copy was answered";
    EXPECT_TRUE(fs::exists(target / "data"));
    // The pid after "Rejected connection from pid" ties the refusal in the log to this spawn and
    // not to some earlier connection.
    EXPECT_NE(helper->logText().find("Rejected connection from pid " + std::to_string(child) + ":"), std::string::npos)
        << helper->logText();
    expectStillServing();
}

TEST_F(HelperCallerTest, RefusesAnotherProgramOnAConnectionOpenedByTheRightOne) {
    // The connection is opened by a child of this program, which then becomes
    // /bin/cat and writes a removal request into it.
    const auto target = home() / "Library/Caches/com.acme.tool";
    UninstallFixtureFolder::writeFile(target / "data");
    const auto request = root / "request.bin";
    // The request file holds a complete framed removal of the target, ready to be written by cat
    // unchanged.
    UninstallFixtureFolder::writeFile(request, removalFrame(target));

    // dup2 clears close-on-exec on the descriptor it creates, so cat keeps the connection as its
    // standard output while the original descriptor closes at exec.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, helper->socketPath().c_str());
    std::string requestPath = request.string();
    // The parent keeps its own copy of the connected socket, so it can read the helper's side
    // after cat has exited.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit code 3 marks a failed connect and 4 a failed exec; the parent rejects both below.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
        ::dup2(fd, STDOUT_FILENO);
        ::execl("/bin/cat", "cat", requestPath.c_str(), static_cast<char*>(nullptr));
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // cat may die of a broken pipe once the helper hangs up; it must have connected and run.
    ASSERT_FALSE(WIFEXITED(status) && (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 4));
    // The parent reads the connection through its own copy; the helper hung up, so this ends
    // without the 30-second wait.
    std::string answer = drain(fd);
    ::close(fd);
    // At most the accept byte, given before the child became cat; never a reply.
    EXPECT_LE(answer.size(), 1u) << answer;
    EXPECT_TRUE(fs::exists(target / "data"));
    // exec keeps the pid, so the log line naming the forked child's pid is the one about cat's
    // request.
    EXPECT_NE(helper->logText().find("connection from pid " + std::to_string(child) + ":"), std::string::npos)
        << helper->logText();
    expectStillServing();
}

TEST_F(HelperCallerTest, SurvivesBadMessagesAndKeepsServing) {
    // Builds the 4-byte big-endian length prefix: 100 gives the bytes 0, 0, 0, 100, and keeping
    // only its first two bytes makes a truncated header.
    auto header = [](std::uint32_t length) {
        return std::string{static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                           static_cast<char>(length >> 8), static_cast<char>(length)};
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each case is bytes the helper must neither act on nor answer: broken content inside a valid
    // frame, a header cut short, a body shorter than its declared length, or a declared length
    // above maxPayloadBytes.
    const std::vector<Case> cases = {
        {"nothing at all", ""},
        {"not JSON", HelperMessageCodec::frame("hello")},
        {"a list", HelperMessageCodec::frame("[1,2,3]")},
        {"unknown method", HelperMessageCodec::frame(R"({"method":"formatDisk","path":"/"})")},
        {"wrong types", HelperMessageCodec::frame(R"({"method":"removeItems","paths":"/home"})")},
        {"missing path", HelperMessageCodec::frame(R"({"method":"moveApplicationToTrash"})")},
        {"invalid UTF-8", HelperMessageCodec::frame("{\"method\":\"getVersion\",\"x\":\"\xff\xfe\"}")},
        {"deep nesting", HelperMessageCodec::frame(std::string(200000, '[') + std::string(200000, ']'))},
        {"truncated header", header(100).substr(0, 2)},
        {"truncated body", header(100) + R"({"method":)"},
        {"oversized", header(0xffffffffu) + "{}"},
        {"just over the cap", header(HelperMessageCodec::maxPayloadBytes + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh connection per case, so each bad message can only end its own connection and the
        // next case starts clean.
        auto fd = HelperChannel::connect(helper->socketPath().string());
        ASSERT_TRUE(fd.ok());
        HelperChannel channel(*fd, HelperChannel::Clock::now() + std::chrono::seconds(30));
        // The helper sends one byte on accepting a connection; writing before it is taken gets the
        // connection refused.
        auto accepted = channel.receiveExactly(1);
        ASSERT_TRUE(accepted.ok());
        ASSERT_TRUE(channel.sendAll(c.bytes).ok());
        ::shutdown(*fd, SHUT_WR);
        // After the write side is shut, the helper knows nothing more is coming; an empty result
        // means it closed without a reply, and "<no close>" would mean it hung.
        EXPECT_EQ(drain(*fd), "");
        ::close(*fd);
    }
    expectStillServing();
}

// A stuck copy of the program holding connections open (idle, or sending a request a byte at a time)
// keeps them only a few seconds, and only a few of them: another process is served meanwhile.
TEST_F(HelperCallerTest, ACallerHoldingConnectionsNeitherLocksOutOthersNorKeepsThemLong) {
    const HelperListener::Options defaults;
    std::vector<int> held;
    // Eight more connections than maximumConnections, all from this one process and user; each
    // still receives its accept byte, so none is refused at the door.
    for (int i = 0; i < defaults.maximumConnections + 8; ++i) {
        auto fd = HelperChannel::connect(helper->socketPath().string());
        ASSERT_TRUE(fd.ok());
        HelperChannel channel(*fd, HelperChannel::Clock::now() + std::chrono::seconds(10));
        ASSERT_TRUE(channel.receiveExactly(1).ok()) << "connection " << i << " was refused";
        held.push_back(*fd);
    }
    // Each connection beyond the user's share took the place of the one that had waited longest.
    const std::size_t share = static_cast<std::size_t>(defaults.maximumConnectionsPerUser);
    // With the accept byte already consumed, a zero-timeout poll reports a connection readable
    // only once the helper has closed it. Index i must be closed exactly when i + share <
    // held.size(): with 20 connections and a share of 4, indexes 0 to 15 are closed and 16 to 19
    // remain open.
    for (std::size_t i = 0; i < held.size(); ++i) {
        pollfd entry{held[i], POLLIN, 0};
        EXPECT_EQ(::poll(&entry, 1, 0) == 1, i + share < held.size()) << "connection " << i;
    }
    // One of those still open drips an unfinished request.
    ASSERT_TRUE(HelperChannel(held.back(), HelperChannel::Clock::now() + std::chrono::seconds(1)).sendAll("\0\0").ok());

    // A separate process, so the helper sees a caller other than the one holding the connections.
    const pid_t other = ::fork();
    // _exit skips the parent's gtest state in the child; the exit code alone carries the result.
    if (other == 0) ::_exit(client().installedHelperVersion().ok() ? 0 : 1);
    int status = -1;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process is served";

    // Every held connection must end without a byte, and draining all of them must take less than
    // three request deadlines, so idle and dripping ones are cut at the deadline rather than kept.
    const auto start = std::chrono::steady_clock::now();
    for (int fd : held) {
        EXPECT_EQ(drain(fd), "") << "dropped without a word";
        ::close(fd);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3 * defaults.requestDeadline)
        << "dropped at the deadline, not kept for longer";
    expectStillServing();
}

// Every reply must fit in a frame, so a request is bounded and a larger one
// is refused before the helper acts; the program splits long removals.
TEST_F(HelperCallerTest, RequestsAreBoundedSoEveryReplyFits) {
    std::vector<std::string> paths;
    // Using <= makes maxPathsPerRequest + 1 paths, one more than a single request may carry.
    for (std::size_t i = 0; i <= HelperMessageCodec::maxPathsPerRequest; ++i) {
        const auto target = home() / "Library/Caches" / ("com.acme.tool" + std::to_string(i));
        UninstallFixtureFolder::writeFile(target / "data");
        paths.push_back(target.string());
    }
    auto fd = HelperChannel::connect(helper->socketPath().string());
    ASSERT_TRUE(fd.ok());
    HelperChannel channel(*fd, HelperChannel::Clock::now() + std::chrono::seconds(30));
    ASSERT_TRUE(channel.receiveExactly(1).ok());
    // The encoder accepts the oversized list, so it is the helper's refusal that this part checks.
    const auto request = HelperMessageCodec::encodeRequest(HelperRemovalRequest{paths});
    ASSERT_TRUE(request.ok());
    ASSERT_TRUE(channel.sendAll(HelperMessageCodec::frame(*request)).ok());
    ::shutdown(*fd, SHUT_WR);
    // The refusal is a close without any reply, and the loop below checks that not one of the
    // paths was removed.
    EXPECT_EQ(drain(*fd), "");
    ::close(*fd);
    for (const auto& path : paths) ASSERT_TRUE(fs::exists(path)) << "acted on a refused request";

    // Through the program's client: three requests, every path accounted for.
    for (std::size_t i = paths.size(); i < 600; ++i) {
        const auto target = home() / "Library/Caches" / ("com.acme.tool" + std::to_string(i));
        UninstallFixtureFolder::writeFile(target / "data");
        paths.push_back(target.string());
    }
    // The home prefix plus maxPathBytes characters exceeds the limit; the client reports this path
    // as failed instead of failing the whole call.
    paths.push_back(home().string() + "/Library/Caches/" + std::string(HelperMessageCodec::maxPathBytes, 'x'));
    auto reply = client().removeItems(paths);
    ASSERT_TRUE(reply.ok()) << reply.error().description();
    // Every real path is removed and only the overlong one fails, with the client's own message.
    EXPECT_EQ(reply->removed.size(), 600u);
    ASSERT_EQ(reply->failed.size(), 1u);
    EXPECT_EQ(reply->failed[0].second, "The path is too long for the privileged helper.");
    for (std::size_t i = 0; i < 600; ++i) EXPECT_FALSE(fs::exists(paths[i]));
    expectStillServing();
}

// What the caller's /proc entry shows decides too: a traced caller, one
// started with a loader variable or with toolkit settings that load plugins
// from a folder or a file (the genuine program, started with QT_PLUGIN_PATH
// naming a folder of the user's, was accepted), and (for a root helper serving
// another user) a dumpable one could be steered by another process.
TEST(CallerProcessState, RefusesCallersAnotherProcessCouldSteer) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded NULs, so the string has the /proc environ layout of
    // NUL-separated entries.
    const std::string plain = "HOME=/home/ann\0PATH=/usr/bin\0"s;
    // Each case gives the facts /proc would show for a caller, the caller's uid, whether the
    // helper runs as root, and the expected refusal message.
    struct Case {
        const char* state;
        uid_t procOwner;
        pid_t tracer;
        std::string environment;  // "-": unreadable
        uid_t caller;
        bool helperIsRoot;
        std::string refusal;  // empty: accepted
        std::string commandLine = "/usr/bin/Tilio\0--launched-at-login\0"s;  // "-": unreadable
        std::optional<bool> inHelpersUserNamespace = true;                  // none: unreadable
    };
    const std::string started = "/usr/bin/Tilio\0"s;
    // In these cases a procOwner of 0 stands for a not-dumpable caller, and dumpable is refused
    // only when the helper is root. Variable names match whole, so look-alikes pass; a last entry
    // without a trailing NUL still counts. Toolkit settings naming a system plugin pass, paths are
    // refused, and generic plugins are refused even by name. Options count in either dash form,
    // but the first command-line element is the program, and the "=" form of -platformpluginpath
    // passes.
    const std::vector<Case> cases = {
        {"not dumpable, untraced, plain start", 0, 0, plain, 1000, true, ""},
        {"dumpable", 1000, 0, plain, 1000, true, "it is dumpable, so other processes of its user could control it"},
        {"dumpable, helper not root", 1000, 0, plain, 1000, false, ""},
        {"root caller", 0, 0, plain, 0, true, ""},
        {"traced", 0, 4242, plain, 1000, true, "it is traced by pid 4242"},
        {"preloaded", 0, 0, plain + "LD_PRELOAD=/tmp/x.so\0"s, 1000, true, "it was started with LD_PRELOAD"},
        {"library path", 0, 0, "LD_LIBRARY_PATH=\0"s + plain, 1000, true, "it was started with LD_LIBRARY_PATH"},
        {"audited", 0, 0, "LD_AUDIT=/tmp/a.so", 1000, true, "it was started with LD_AUDIT"},
        {"look-alike names", 0, 0, "MY_LD_PRELOAD=x\0LD_PRELOADED=y\0"s, 1000, true, ""},
        {"unreadable start environment", 0, 0, "-", 1000, true, "its start environment cannot be read"},
        {"toolkit plugin folders", 0, 0, plain + "QT_PLUGIN_PATH=/home/ann/plugins\0"s, 1000, true,
         "it was started with QT_PLUGIN_PATH"},
        {"toolkit platform plugin folder", 0, 0, "QT_QPA_PLATFORM_PLUGIN_PATH=/tmp/p\0"s + plain, 1000, true,
         "it was started with QT_QPA_PLATFORM_PLUGIN_PATH"},
        {"toolkit generic plugins with a path", 0, 0, plain + "QT_QPA_GENERIC_PLUGINS=evdevtouch:/tmp/event\0"s, 1000,
         true, "it was started with QT_QPA_GENERIC_PLUGINS"},
        {"toolkit platform theme that is a path", 0, 0, plain + "QT_QPA_PLATFORMTHEME=/tmp/libtheme.so"s, 1000, true,
         "it was started with QT_QPA_PLATFORMTHEME"},
        {"toolkit graphics library", 0, 0, plain + "QT_VULKAN_LIB=/tmp/libvulkan.so\0"s, 1000, true,
         "it was started with QT_VULKAN_LIB"},
        {"toolkit plugins chosen by name among the system's", 0, 0,
         plain + "QT_QPA_PLATFORM=xcb\0QT_IM_MODULE=ibus\0QT_STYLE_OVERRIDE=fusion\0QT_PLUGIN_PATHS=x\0"
                 "QT_QPA_PLATFORMTHEME=gtk3\0"s,
         1000, true, ""},
        {"toolkit generic plugins by name", 0, 0, plain + "QT_QPA_GENERIC_PLUGINS=tslib\0"s, 1000, true,
         "it was started with QT_QPA_GENERIC_PLUGINS"},
        {"platform plugin folder option", 0, 0, plain, 1000, true, "it was started with -platformpluginpath",
         "Tilio\0-platformpluginpath\0/tmp/p\0"s},
        {"the same with two dashes", 0, 0, plain, 1000, true, "it was started with --platformpluginpath",
         "Tilio\0--launched-at-login\0--platformpluginpath\0/tmp/p\0"s},
        {"generic plugin option with a path", 0, 0, plain, 1000, true, "it was started with -plugin",
         "Tilio\0-plugin\0evdevtouch:/tmp/event"s},
        {"platform theme option with a path", 0, 0, plain, 1000, true, "it was started with --platformtheme",
         "Tilio\0--platformtheme\0/tmp/libtheme.so\0"s},
        {"platform theme option by name", 0, 0, plain, 1000, true, "", "Tilio\0--platformtheme\0gtk3\0"s},
        {"generic plugin option by name", 0, 0, plain, 1000, true, "it was started with -plugin",
         "Tilio\0--platformtheme\0gtk3\0-plugin\0evdevtouch\0"s},
        {"platform chosen by name, program named like an option", 0, 0, plain, 1000, true, "",
         "-plugin\0-platform\0xcb\0-platformpluginpath=/tmp/p\0"s},
        {"unreadable command line", 0, 0, plain, 1000, true, "its command line cannot be read", "-"},
        // Whoever made the namespace may trace it; not dumpable there only means its root is not mapped.
        {"in a user namespace of its own", 0, 0, plain, 1000, true, "it runs in a user namespace of its own", started,
         false},
        {"in a user namespace of its own that maps its root to its user", 1000, 0, plain, 1000, true,
         "it runs in a user namespace of its own", started, false},
        {"in a user namespace of its own, helper not root", 1000, 0, plain, 1000, false,
         "it runs in a user namespace of its own", started, false},
        {"unreadable user namespace", 0, 0, plain, 1000, true, "its user namespace cannot be read", started,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        CallerProcessFacts facts;
        facts.procOwner = c.procOwner;
        facts.tracerPid = c.tracer;
        // "-" leaves the optional empty, which stands for an entry that cannot be read.
        if (c.environment != "-") facts.startEnvironment = c.environment;
        if (c.commandLine != "-") facts.commandLine = c.commandLine;
        facts.inHelpersUserNamespace = c.inHelpersUserNamespace;
        // An accepted caller is compared as the empty string, so the refusal column doubles as the
        // verdict.
        auto judged = CallerValidator::judgeProcess(facts, c.caller, c.helperIsRoot);
        EXPECT_EQ(judged ? std::string() : judged.error().message, c.refusal);
    }
    // This test process's own facts must come back untraced, in the helper's user namespace, with
    // its environment and command line readable.
    auto own = CallerValidator::readProcessFacts(::getpid());
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->tracerPid, 0);
    EXPECT_EQ(own->inHelpersUserNamespace, true);
    EXPECT_TRUE(own->startEnvironment.has_value());
    EXPECT_TRUE(own->commandLine.has_value());
}

// The same judgement over the facts /proc shows of a real process that gave up
// root for an unprivileged user, as the program does when a user starts it.
TEST(CallerProcessState, JudgesARealUnprivilegedProcessByItsDumpableState) {
    // Switching the child to another user needs root, so without it the whole test skips.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can start a process as another user";
    const uid_t nobody = 65534;
    struct Case {
        const char* state;
        int dumpable;
        bool traced;
        const char* refusal;  // empty: accepted
    } cases[] = {
        {"not dumpable", 0, false, ""},
        {"dumpable", 1, false, "it is dumpable, so other processes of its user could control it"},
        {"not dumpable but traced", 0, true, "it is traced by pid "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // ready tells the parent that the child has become nobody; hold keeps the child alive,
        // blocked in read, until the parent closes its write end after reading the facts.
        int ready[2], hold[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(hold), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            // Groups go before the gid and the gid before the uid, since an unprivileged process
            // could no longer change them. The dumpable flag is set last because changing
            // credentials resets it.
            if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
                ::setresuid(nobody, nobody, nobody) != 0 || ::prctl(PR_SET_DUMPABLE, c.dumpable, 0, 0, 0) != 0)
                ::_exit(1);
            char byte = 1;
            if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
            [[maybe_unused]] const auto closed = ::read(hold[0], &byte, 1);  // until the test closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child could not become nobody";
        if (c.traced) {
            // PTRACE_SEIZE attaches without stopping the child, so it stays blocked on hold while
            // its tracer pid shows in /proc.
            ASSERT_EQ(::ptrace(PTRACE_SEIZE, child, nullptr, nullptr), 0) << std::strerror(errno);
        }
        // The facts are read while the child still lives under nobody, before hold is closed and
        // it exits.
        const auto facts = CallerValidator::readProcessFacts(child);
        ::close(hold[1]);
        ::close(ready[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(facts.has_value());
        const auto judged = CallerValidator::judgeProcess(*facts, nobody, /*helperIsRoot=*/true);
        const std::string refusal = judged ? std::string() : judged.error().message;
        // A traced refusal ends with the tracer's pid, which changes every run, so only the
        // expected prefix is compared; the next check stops an empty prefix from matching a real
        // refusal.
        EXPECT_EQ(refusal.substr(0, std::strlen(c.refusal)), c.refusal);
        EXPECT_EQ(refusal.empty(), *c.refusal == 0) << refusal;
    }
}

// Run only by the test below: the right program, started with settings that load code.
TEST(HelperChildProcess, DISABLED_RemovalRequestWithSettingsThatLoadCode) {
    // The parent starts this from the genuine program file, so only a loader or toolkit setting
    // can explain a refusal.
    requestRemovalAndExpectNoAnswer();
}

TEST_F(HelperCallerTest, RefusesTheRightProgramStartedWithSettingsThatLoadCode) {
    const auto target = home() / "Library/Caches/com.acme.tool";
    UninstallFixtureFolder::writeFile(target / "data");
    // The folder stays empty: naming it in the start settings is enough to be refused, nothing has
    // to be loaded from it.
    const auto libraries = root / "libraries";
    UninstallFixtureFolder::makeFolder(libraries);
    struct Case {
        std::string variable;               // empty: none
        std::vector<std::string> arguments;  // after the test's own
        std::string refusal;
        bool first = false;  // the variable comes first in the environment
    };
    // The second case puts the variable ahead of every other entry in the environment, the others
    // place it after the two test variables.
    const std::vector<Case> cases = {
        {"LD_LIBRARY_PATH=" + libraries.string(), {}, "started with LD_LIBRARY_PATH"},
        {"LD_LIBRARY_PATH=" + libraries.string(), {}, "started with LD_LIBRARY_PATH", true},
        {"QT_PLUGIN_PATH=" + libraries.string(), {}, "started with QT_PLUGIN_PATH"},
        {"", {"-platformpluginpath", libraries.string()}, "started with -platformpluginpath"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal + (c.first ? ", its first variable" : ""));
        std::string socketVariable = "TILIO_HELPER_CHILD_SOCKET=" + helper->socketPath().string();
        std::string targetVariable = "TILIO_HELPER_CHILD_TARGET=" + target.string();
        std::string variable = c.variable;
        std::vector<char*> environment = {socketVariable.data(), targetVariable.data()};
        // Inserting at the front or back of the two test variables, before the inherited
        // environment is appended.
        if (!variable.empty()) environment.insert(c.first ? environment.begin() : environment.end(), variable.data());
        for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
        environment.push_back(nullptr);
        // /proc/self/exe is the genuine program, unlike the copy used earlier.
        std::vector<std::string> arguments = {fs::read_symlink("/proc/self/exe").string(),
                                              "--gtest_filter=HelperChildProcess.DISABLED_RemovalRequestWithSettingsThatLoadCode",
                                              "--gtest_also_run_disabled_tests"};
        // The case's options follow the gtest flags, so they appear in the child's command line,
        // where the helper reads them.
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t child = -1;
        ASSERT_EQ(::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environment.data()), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the caller was answered";
        EXPECT_TRUE(fs::exists(target / "data"));
        // The logged reason reads "pid N is refused: it was " followed by the judgeProcess
        // message, whose text already begins with "it was".
        EXPECT_NE(helper->logText().find("pid " + std::to_string(child) + " is refused: it was " + c.refusal),
                  std::string::npos)
            << helper->logText();
    }
    expectStillServing();
}
