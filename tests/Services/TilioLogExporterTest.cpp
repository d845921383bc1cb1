/*
 * Checks the app-log export end to end. TilioLogExporter::exportAppLog runs a command through a
 * CommandRunner, then either writes a fixed header plus the command's output to a file, or returns
 * an error and writes nothing. FakeRunner records the executable and arguments it was given and
 * returns a scripted CommandOutput, so the exact command line and the header and body rules can be
 * checked without a real log tool. The LogShowCommand tests swap in a runner that reads log files
 * from disk and filters them by subsystem and by the clock. That runs the same export path against
 * file contents, an unreadable file and a missing one.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/LogShowCommand.hpp"
#include "Platform/Processes/ToolMessageLog.hpp"
#include "Platform/Scheduling/Clock.hpp"
#include "Services/TilioLogExporter.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
namespace fs = std::filesystem;

namespace {


// Returns the whole file as bytes, opened in binary mode so line endings come back unchanged; the
// written export is compared with the exact expected text.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// `line` again and again, cut at `bytes`.
std::string repeatedTo(const std::string& line, std::size_t bytes) {
    // For example, a 20-byte line and 50 bytes gives three copies, 60 bytes, cut to the first 50,
    // so the result can end mid-line.
    std::string text;
    while (text.size() < bytes) text += line;
    return text.substr(0, bytes);
}

// Runner whose run never fails: it keeps the last executable and argument list it received and
// hands back reply as set by the test.
class FakeRunner : public CommandRunner {
public:
    CommandOutput reply;
    std::string executable;
    std::vector<std::string> arguments;
    Result<CommandOutput> run(const std::string& exe, const std::vector<std::string>& args) override {
        executable = exe;
        arguments = args;
        return reply;
    }
};

// 2026-12-14T12:00:00Z
const Clock::WallTime kNow = Clock::WallTime(std::chrono::seconds(1797249600));

// Expected header with debug off; the export body follows directly after its blank line, and the
// Exported At line is expected to come from kNow through the ManualClock each test builds.
const std::string kHeader =
    "Tilio Debug Log\n"
    "Exported At: 2026-12-14T12:00:00Z\n"
    "Debug Enabled: false\n"
    "Range: last 15 minutes\n"
    "Levels: info, debug, default\n"
    "Included Logs: Tilio app logs\n"
    "\n";

}  // namespace

TEST(TilioLogExporter, RunsTheFixedCommandAndWritesTheHeaderAndOutput) {
    fixtures::TemporaryFolder dir("tilio-logexport-fixed");
    ManualClock clock(0, kNow);
    struct Case {
        std::string output;
        bool debug;
        std::string expectedBody;
        std::string errorOutput = "";
    };
    // Empty output becomes the no-entries line, and so does output holding the bytes of the fourth
    // case; whitespace-only output is kept as it is; text on errorOutput alongside a successful
    // run does not change the body.
    const Case cases[] = {
        {"", false, "No matching log entries found."},
        {"  \n", false, "  \n"},  // white space is output, written unchanged
        {"line one\nline two\n", true, "line one\nline two\n"},
        {std::string("bad \xff\xfe utf8"), false, "No matching log entries found."},
        {"line one\n", false, "line one\n", "log: a warning\n"},  // what it said aside is no entry
    };
    for (const auto& c : cases) {
        FakeRunner runner;
        runner.reply = CommandOutput{.output = c.output, .errorOutput = c.errorOutput};
        auto status = TilioLogExporter::exportAppLog(dir / "out.txt", c.debug, runner, clock);
        ASSERT_TRUE(status.ok()) << status.error().message;
        // The command line is fixed: every case expects the same executable and arguments whatever
        // the debug flag, so debug only changes the header.
        EXPECT_EQ(runner.executable, "/usr/bin/log");
        EXPECT_EQ(runner.arguments, (std::vector<std::string>{"show", "--style", "compact", "--info", "--debug",
                                                               "--last", "15m", "--predicate",
                                                               "subsystem == \"com.brenvik.Tilio\""}));
        std::string header = kHeader;
        // kHeader contains "false" only in its Debug Enabled line, so replacing that 5-character
        // match turns it into "Debug Enabled: true".
        if (c.debug) header.replace(header.find("false"), 5, "true");
        EXPECT_EQ(readAll(dir / "out.txt"), header + c.expectedBody);
    }
}

TEST(TilioLogExporter, AFailingCommandWritesNothingAndSaysWhy) {
    fixtures::TemporaryFolder dir("tilio-logexport-fail");
    ManualClock clock(0, kNow);
    struct Case {
        std::string output;
        std::string errorOutput;
        std::string message;
    };
    // A nonzero status makes the export fail. The reason quoted is errorOutput with its trailing
    // newline dropped, even when output has text; when errorOutput is only whitespace, output is
    // quoted instead. A reason holding the bytes of the fourth case, or no text at all, leaves the
    // bare "Log export failed.". A longer reason is cut to ToolMessageLog::maxQuotedBytes bytes
    // and followed by an ellipsis.
    const Case cases[] = {
        {"", "cannot read the log\n", "Log export failed: cannot read the log"},
        {"partial entries\n", "cannot read the log\n", "Log export failed: cannot read the log"},
        {"cannot read the log\n", " \n", "Log export failed: cannot read the log"},
        {"", std::string("bad \xff\xfe utf8"), "Log export failed."},
        {"", "", "Log export failed."},
        // What the user is shown holds at most 4 KiB of what the command said.
        {"", repeatedTo("cannot read the log\n", 1 << 20),
         "Log export failed: " + repeatedTo("cannot read the log\n", ToolMessageLog::maxQuotedBytes) + "…"},
        {repeatedTo("partial entries\n", 1 << 20), "",
         "Log export failed: " + repeatedTo("partial entries\n", ToolMessageLog::maxQuotedBytes) + "…"},
    };
    for (const auto& c : cases) {
        FakeRunner runner;
        runner.reply = CommandOutput{.terminationStatus = 1, .output = c.output, .errorOutput = c.errorOutput};
        auto status = TilioLogExporter::exportAppLog(dir / "out.txt", false, runner, clock);
        ASSERT_FALSE(status.ok());
        EXPECT_TRUE(status.error().message == c.message) << status.error().message.substr(0, 200);
        // A failure must leave no partial file behind, even when the command printed entries
        // before failing.
        EXPECT_FALSE(fs::exists(dir / "out.txt"));
    }
}

TEST(LogShowCommand, PrintsOnlyTheSubsystemsEntriesOfTheLastFifteenMinutesOldestFirst) {
    fixtures::TemporaryFolder dir("tilio-logexport-show");
    auto log = dir / "Tilio.log";
    ASSERT_TRUE(AtomicFile::write(fs::path(log.string() + ".1"),
                                  "2026-12-14T11:40:00.000Z com.brenvik.Tilio Activation info too old\n"
                                  "2026-12-14T11:46:00.000Z com.brenvik.Tilio Activation info rotated but recent\n")
                    .ok());
    ASSERT_TRUE(AtomicFile::write(log,
                                  "2026-12-14T11:50:00.250Z com.brenvik.Tilio Uninstaller error removal failed\n"
                                  "2026-12-14T11:51:00.000Z com.brenvik.Tilio.PrivilegedHelper Helper info other subsystem\n"
                                  "not a log line\n"
                                  "2026-12-14T11:59:59.999Z com.brenvik.Tilio Activation debug F4 seen\n")
                    .ok());
    ManualClock clock(0, kNow);
    LogShowCommand command(log, clock);
    // These are the exporter's own arguments, so this run applies the export's filter. The clock
    // reads 12:00:00 and the window is 15 minutes, so the 11:40 entry in the rotated .1 file is
    // dropped while its 11:46 entry is kept. The entry from a longer subsystem name and the
    // unparseable line are skipped. Entries from both files come out in time order, with levels
    // shown as I, E and Db.
    auto result = command.run("/usr/bin/log", TilioLogExporter::commandArguments());
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->terminationStatus, 0);
    EXPECT_EQ(result->output,
              "2026-12-14 11:46:00.000 I  [com.brenvik.Tilio:Activation] rotated but recent\n"
              "2026-12-14 11:50:00.250 E  [com.brenvik.Tilio:Uninstaller] removal failed\n"
              "2026-12-14 11:59:59.999 Db [com.brenvik.Tilio:Activation] F4 seen\n");

    // Any subcommand other than show is answered with a nonzero status and a message on
    // errorOutput, not with a failed Result.
    auto unknown = command.run("/usr/bin/log", {"stream"});
    ASSERT_TRUE(unknown.ok());
    EXPECT_NE(unknown->terminationStatus, 0);
    EXPECT_EQ(unknown->output, "");
    EXPECT_EQ(unknown->errorOutput, "log: only 'show' is supported\n");
}

// The user was shown "Log export failed." with nothing after it: the stand-in's reason was not where
// a failed command's reason is read from.
TEST(LogShowCommand, AnExportOfALogThatCannotBeReadSaysWhy) {
    fixtures::TemporaryFolder dir("tilio-logexport-unreadable");
    // A socket where the log file should be: no one, root included, can open it for reading.
    const auto log = dir / "Tilio.log";
    // Opening a bound Unix-domain socket path for reading fails with ENXIO, which is the reason
    // the exporter is expected to quote together with the log path.
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a fixed-size array; the path and its terminating zero must fit before strcpy
    // copies it.
    ASSERT_LT(log.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, log.c_str());
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    ManualClock clock(0, kNow);
    LogShowCommand command(log, clock);
    // The real LogShowCommand is the runner here, so its read failure must travel through the
    // command's errorOutput to reach the message.
    const auto status = TilioLogExporter::exportAppLog(dir / "out.txt", false, command, clock);
    ::close(socket);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message,
              "Log export failed: log: cannot read " + log.string() + ": " + std::strerror(ENXIO));
    EXPECT_FALSE(fs::exists(dir / "out.txt"));
}

TEST(LogShowCommand, ExportOfAnEmptyLogSaysNoEntries) {
    fixtures::TemporaryFolder dir("tilio-logexport-empty");
    ManualClock clock(0, kNow);
    // A log path that does not exist reads as no entries, so the export succeeds with the
    // no-entries line rather than failing.
    LogShowCommand command(dir / "missing.log", clock);
    ASSERT_TRUE(TilioLogExporter::exportAppLog(dir / "out.txt", false, command, clock).ok());
    EXPECT_EQ(readAll(dir / "out.txt"), kHeader + "No matching log entries found.");
}
