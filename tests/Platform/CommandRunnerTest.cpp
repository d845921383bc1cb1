#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <csignal>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

#include <filesystem>
#include <string>
#include <vector>

#include "App/LogCapture.hpp"
#include "Platform/Logger.hpp"
#include "Platform/Processes/CommandRunner.hpp"
#include "Platform/Processes/ToolMessageLog.hpp"
#include "fixtures/ScopedEnvironment.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;

namespace {

// A command that says where it was found and leaves a mark there when it runs (with the
// shell's own commands only: PATH holds nothing else).
std::string standIn(const std::filesystem::path& folder, const std::string& place) {
    return "#!/bin/sh\n: > '" + (folder / "ran").string() + "'\necho " + place + " \"$@\"\n";
}

// Runs the test in `folder`, as the program runs in whatever folder it was started from.
class InWorkingFolder {
public:
    explicit InWorkingFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InWorkingFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

}  // namespace

// A bare name was handed to posix_spawn, which looks for it in the working folder, not along
// PATH: a stand-in on PATH never ran, and one in the folder the program started from ran instead.
TEST(ProcessCommandRunner, ABareNameRunsFromPathAndNeverFromTheWorkingFolder) {
    fixtures::TemporaryFolder folder("tilio-command-runner");
    const auto bin = folder / "bin", work = folder / "work";
    fixtures::writeExecutable(bin / "tilio-stand-in", standIn(bin, "path"));
    fixtures::writeExecutable(work / "tilio-stand-in", standIn(work, "work"));
    fixtures::writeExecutable(work / "tilio-only-here", standIn(work, "work"));
    std::vector<std::string> logged;
    Logger::shared().setSink([&](const std::string& line) { logged.push_back(line); });
    {
        InWorkingFolder inWork(work);
        fixtures::ScopedEnvironment environment;
        // Empty and relative entries would name the working folder.
        environment.set("PATH", ":.:" + bin.string() + ":");
        ProcessCommandRunner commands;

        const auto found = commands.run("tilio-stand-in", {"one", "two words"});
        ASSERT_TRUE(found) << found.error().message;
        EXPECT_EQ(found->terminationStatus, 0);
        EXPECT_EQ(found->output, "path one two words\n");

        struct {
            const char* name;
            std::string executable;
            std::string said;
        } const refused[] = {
            {"a bare name only in the working folder", "tilio-only-here", "tilio-only-here was not run: it is not on PATH"},
            {"a relative path", "./tilio-only-here", "./tilio-only-here was not run: it is neither a full path"},
            {"a relative path through a folder", "../work/tilio-only-here", "../work/tilio-only-here was not run"},
        };
        for (const auto& c : refused) {
            SCOPED_TRACE(c.name);
            logged.clear();
            const auto result = commands.run(c.executable, {});
            ASSERT_FALSE(result);
            EXPECT_NE(result.error().message.find(c.said), std::string::npos) << result.error().message;
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_NE(logged[0].find(" Processes error The command " + c.executable), std::string::npos) << logged[0];
        }
        EXPECT_FALSE(std::filesystem::exists(work / "ran")) << "a command in the working folder ran";

        // Named by its full path, a command anywhere runs.
        const auto byPath = commands.run((work / "tilio-only-here").string(), {});
        ASSERT_TRUE(byPath) << byPath.error().message;
        EXPECT_EQ(byPath->output, "work\n");
    }
    Logger::shared().setSink(nullptr);
}

namespace {

// A process's state letter and process group, from /proc; none once it is gone.
struct ProcessState {
    char state = 0;
    int group = 0;
};

std::optional<ProcessState> stateOf(const std::filesystem::path& procEntry) {
    std::ifstream file(procEntry / "stat");
    std::string stat((std::istreambuf_iterator<char>(file)), {});
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    ProcessState process;
    int parent = 0;
    fields >> process.state >> parent >> process.group;
    return process;
}

// Not gone, and not a zombie (which has ended).
bool isRunning(const std::optional<ProcessState>& process) {
    return process && process->state != 'Z' && process->state != 'X';
}

bool isRunning(int pid) { return isRunning(stateOf("/proc/" + std::to_string(pid))); }

// The processes of the group `leader` started that have not ended.
std::vector<int> runningInGroup(int leader) {
    std::vector<int> running;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto process = stateOf(entry.path());
        if (isRunning(process) && process->group == leader) running.push_back(std::stoi(name));
    }
    return running;
}

// The pids a file holds, one a line.
std::vector<int> pidsIn(const std::filesystem::path& file) {
    std::vector<int> pids;
    std::ifstream lines(file);
    for (int pid; lines >> pid;) pids.push_back(pid);
    return pids;
}

bool eventually(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A process the stand-in starts that records its own pid in `pids` (a subshell's $$ would be its
// parent's), then becomes `command`.
std::string recorded(const std::string& command) { return "/bin/sh -c 'echo $$ >> pids; exec " + command + "'"; }

}  // namespace

namespace {

// `line` again and again, cut at `bytes`.
std::string repeated(const std::string& line, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += line;
    return text.substr(0, bytes);
}

}  // namespace

// A desktop tool that hung held the program: the runner read until the output ended and then
// waited, with no deadline, also for a child that kept the output open after the tool exited.
TEST(ProcessCommandRunner, EndsACommandAtItsDeadlineWithEveryProcessItStarted) {
    fixtures::TemporaryFolder folder("tilio-command-deadline");
    const auto pidsFile = folder / "pids", survivorsFile = folder / "survivors";
    const std::string setsid = "/usr/bin/setsid";
    // Each process of a stand-in records its pid in `pids`, the tool itself first.
    const std::string start = "cd '" + folder.path().string() + "'\necho $$ >> pids\n";
    struct {
        const char* name;
        std::string script;
        int processes;  // how many record themselves in `pids`
        bool ended;
        int status;
        std::string output;
        bool survivor = false;  // it leaves a process of a session of its own, which records itself in `survivors`
    } const cases[] = {
        {"sleeps past the deadline", start + "echo partial\n" + recorded("/bin/sleep 30") + "\necho late\n", 2, true,
         128 + SIGKILL, "partial\n"},
        // The child speaks only once the tool was reaped, so its words are read only by a runner still
        // waiting after the tool itself exited.
        {"exits at once, a child holding its output",
         start + "tool=$$\n/bin/sh -c 'echo $$ >> pids; while kill -0 '$tool' 2>/dev/null; do :; done; echo child; "
                 "exec /bin/sleep 30' &\necho done\n",
         2, true, 0, "done\nchild\n"},
        {"exits at once, a child holding its standard error only",
         start + "(exec " + recorded("/bin/sleep 30") + " >/dev/null) &\necho done\n", 2, true, 0, "done\n"},
        {"exits at once, a child holding its output and ignoring SIGTERM",
         start + "(trap '' TERM; exec " + recorded("/bin/sleep 30") + ") &\nexit 3\n", 2, true, 3, ""},
        {"a large output, read while it runs", start + recorded("/usr/bin/head -c 1048576 /dev/zero") + "\n", 2, false,
         0, std::string(1048576, '\0')},
        {"closes its output, then runs on and exits",
         start + "echo before\nexec >&- 2>&-\n" + recorded("/bin/sleep 0.3") + "\nexit 4\n", 2, false, 4, "before\n"},
        {"closes its output, then runs past the deadline",
         start + "echo before\nexec >&- 2>&-\nexec /bin/sleep 30\n", 1, true, 128 + SIGKILL, "before\n"},
        // As a daemon such as a session bus launcher does.
        {"starts a process in a session of its own",
         start + setsid + " -f /bin/sh -c 'echo $$ >> survivors; exec /bin/sleep 30' >/dev/null 2>&1\necho started\n",
         1, false, 0, "started\n", true},
        {"starts a process in a session of its own that holds its output",
         start + setsid + " -f /bin/sh -c 'echo $$ >> survivors; exec /bin/sleep 30'\necho started\n", 1, true, 0,
         "started\n", true},
    };
    tilio::testing::LogCapture log;
    // The program's own deadline, long enough for a loaded machine to start the stand-ins.
    const auto deadline = ProcessCommandRunner::defaultDeadline;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.survivor && ::access(setsid.c_str(), X_OK) != 0) {
            std::cout << "[  SKIPPED ] " << c.name << ": " << setsid << " is not installed\n";
            continue;
        }
        log.clear();
        const auto tool = folder / "tool";
        std::filesystem::remove(tool);
        fixtures::writeExecutable(tool, "#!/bin/sh\n" + c.script);
        // A command that must not be ended gets all the time it needs.
        ProcessCommandRunner commands(c.ended ? deadline : std::chrono::minutes(5));
        for (int run = 0; run < 2; ++run) {
            std::filesystem::remove(pidsFile);
            std::filesystem::remove(survivorsFile);
            const auto started = std::chrono::steady_clock::now();
            const auto result = commands.run(tool.string(), {});
            const auto took = std::chrono::steady_clock::now() - started;
            ASSERT_TRUE(result) << result.error().message;
            EXPECT_EQ(result->endedAtDeadline, c.ended);
            EXPECT_EQ(result->terminationStatus, c.status);
            EXPECT_TRUE(result->output == c.output) << result->output.size() << " bytes: " << result->output.substr(0, 40);
            // Far below the 30 s the stand-ins would hold it.
            if (c.ended) {
                EXPECT_LT(took, deadline + std::chrono::seconds(10));
            }
            const auto pids = pidsIn(pidsFile);
            ASSERT_EQ(pids.size(), std::size_t(c.processes)) << "a stand-in never started";
            for (const int pid : pids) EXPECT_TRUE(eventually([&] { return !isRunning(pid); })) << pid << " is left";
            EXPECT_TRUE(eventually([&] { return runningInGroup(pids[0]).empty(); }))
                << runningInGroup(pids[0]).size() << " of its group are left";
            if (c.survivor) {
                // Its own session is no part of the command: it is left alone.
                ASSERT_TRUE(eventually([&] { return pidsIn(survivorsFile).size() == 1; })) << "it never started";
                const int survivor = pidsIn(survivorsFile)[0];
                EXPECT_TRUE(isRunning(survivor)) << "it was ended";
                ::kill(survivor, SIGKILL);
                EXPECT_TRUE(eventually([&] { return !isRunning(survivor); }));
            }
        }
        if (c.ended) {
            ASSERT_EQ(log.lines.size(), 1u) << "logged once for the runner";
            EXPECT_NE(log.lines[0].find("Processes error The command " + tool.string() +
                                        " was ended: it had not finished after 2 s"),
                      std::string::npos)
                << log.lines[0];
        } else {
            EXPECT_TRUE(log.lines.empty());
        }
    }
}

// gsettings' list came after a dconf warning on standard error, and the two read as one output
// were no list: the Dock icon's place was never known.
TEST(ProcessCommandRunner, TheAnswerIsStandardOutputWhatAToolSaysAsideIsLoggedOnce) {
    fixtures::TemporaryFolder folder("tilio-command-stderr");
    const std::string warning = "dconf-CRITICAL **: unable to create directory '/run/user/0/dconf': Permission "
                                "denied.  dconf will not work properly.";
    // Each run of a stand-in records its pid in `pid`, which its warning names as GLib's do.
    const std::string start = "cd '" + folder.path().string() + "'\necho $$ > pid\n";
    const std::string warn = "echo \"(process:$$): " + warning + "\" >&2\n";
    struct {
        const char* name;
        std::string script;
        int status;
        int signal;
        std::string output;
        std::string errorOutput;  // "PID" stands for the pid of the run
        std::string logged;       // how the line the runner logs once ends; empty: none
    } const cases[] = {
        {"a warning, then its answer", warn + "echo \"['a.desktop', 'b.desktop']\"\n", 0, 0,
         "['a.desktop', 'b.desktop']\n", "(process:PID): " + warning + "\n", warning},
        {"its answer and a warning, interleaved",
         "echo one\n" + warn + "echo two\necho 'and more' >&2\nexit 3\n", 3, 0, "one\ntwo\n",
         "(process:PID): " + warning + "\nand more\n", warning + " and more"},
        {"white space only on standard error", "echo ' ' >&2\necho answer\n", 0, 0, "answer\n", " \n", ""},
        // Far more than a pipe holds, on both pipes: neither may wait for the other to be read. What
        // is kept and logged of it is cut short.
        {"a large standard error, then a large answer",
         "/usr/bin/yes warning | /usr/bin/head -c 1048576 >&2\n/usr/bin/yes answer | /usr/bin/head -c 1048576\n", 0,
         0, repeated("answer\n", 1048576), repeated("warning\n", ProcessCommandRunner::maxErrorOutputBytes),
         "warning warning …"},
        {"fails after 1 MiB on standard error",
         "/usr/bin/yes 'cannot connect' | /usr/bin/head -c 1048576 >&2\nexit 1\n", 1, 0, "",
         repeated("cannot connect\n", ProcessCommandRunner::maxErrorOutputBytes),
         "cannot connect cannot connect c…"},
        {"killed", "kill -KILL $$\necho never\n", 128 + SIGKILL, SIGKILL, "", "", ""},
        {"crashed", "echo partial\nkill -SEGV $$\n", 128 + SIGSEGV, SIGSEGV, "partial\n", "", ""},
        {"aborted after saying why", "echo 'assertion failed' >&2\nkill -ABRT $$\n", 128 + SIGABRT, SIGABRT, "",
         "assertion failed\n", "assertion failed"},
    };
    tilio::testing::LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const auto tool = folder / "tool";
        std::filesystem::remove(tool);
        fixtures::writeExecutable(tool, "#!/bin/sh\n" + start + c.script);
        // Two runners, as the program has, each with all the time it needs: none of them is ended.
        ToolMessageLog messages;
        ProcessCommandRunner commands[] = {ProcessCommandRunner(std::chrono::minutes(1), messages),
                                       ProcessCommandRunner(std::chrono::minutes(1), messages)};
        for (int run = 0; run < 2; ++run) {
            const auto result = commands[run].run(tool.string(), {});
            ASSERT_TRUE(result) << result.error().message;
            EXPECT_FALSE(result->endedAtDeadline);
            EXPECT_EQ(result->terminationStatus, c.status);
            EXPECT_EQ(result->signal, c.signal);
            EXPECT_TRUE(result->output == c.output) << result->output.size() << " bytes: " << result->output.substr(0, 40);
            std::string errorOutput = c.errorOutput;
            const auto pids = pidsIn(folder / "pid");
            ASSERT_EQ(pids.size(), 1u);
            if (const auto at = errorOutput.find("PID"); at != std::string::npos)
                errorOutput.replace(at, 3, std::to_string(pids[0]));
            EXPECT_TRUE(result->errorOutput == errorOutput)
                << result->errorOutput.size() << " bytes: " << result->errorOutput.substr(0, 40);
        }
        if (c.logged.empty()) {
            EXPECT_TRUE(log.lines.empty()) << log.lines[0];
            continue;
        }
        ASSERT_EQ(log.lines.size(), 1u) << "logged once for both runners, the pids in it apart";
        const std::string said = " Processes error The command " + tool.string() + " wrote on standard error: ";
        const auto at = log.lines[0].find(said);
        ASSERT_NE(at, std::string::npos) << log.lines[0];
        EXPECT_TRUE(log.lines[0].ends_with(c.logged + "\n")) << log.lines[0].substr(0, 200);
        EXPECT_LE(log.lines[0].size() - at - said.size(), ToolMessageLog::maxQuotedBytes + std::strlen("…\n"))
            << "a line, not a megabyte";
    }
}

// A gsettings that wrote 64 MiB of warnings before its answer raised the program's memory by some
// 200 MiB for each look: the runner kept all that every tool wrote.
TEST(ProcessCommandRunner, KeepsTheStartOfEachOutputAndReadsTheRestToItsEnd) {
    const std::size_t kept = ProcessCommandRunner::maxOutputBytes;
    const std::size_t keptAside = ProcessCommandRunner::maxErrorOutputBytes;
    const std::string flood = std::to_string(64 << 20);
    const std::string answers = "/usr/bin/yes answer | /usr/bin/head -c ";
    const std::string warnings = "/usr/bin/yes warning | /usr/bin/head -c ";
    struct {
        const char* name;
        std::string script;
        int status;
        int signal;
        std::string output;
        bool cut;
        std::string errorOutput;
    } const cases[] = {
        {"64 MiB of warnings, then its answer", warnings + flood + " >&2\necho answer\n", 0, 0, "answer\n", false,
         repeated("warning\n", keptAside)},
        {"an answer of 64 MiB", answers + flood + "\n", 0, 0, repeated("answer\n", kept), true, ""},
        {"64 MiB on both at once, then a failure",
         warnings + flood + " >&2 &\n" + answers + flood + "\nwait\nexit 3\n", 3, 0, repeated("answer\n", kept),
         true, repeated("warning\n", keptAside)},
        {"64 MiB of warnings, then a signal", warnings + flood + " >&2\nkill -TERM $$\n", 128 + SIGTERM, SIGTERM, "",
         false, repeated("warning\n", keptAside)},
        {"as much as is kept of each",
         answers + std::to_string(kept) + "\n" + warnings + std::to_string(keptAside) + " >&2\n", 0, 0,
         repeated("answer\n", kept), false, repeated("warning\n", keptAside)},
        {"one byte more than is kept", answers + std::to_string(kept + 1) + "\n", 0, 0, repeated("answer\n", kept),
         true, ""},
    };
    fixtures::TemporaryFolder folder("tilio-command-flood");
    const auto tool = folder / "tool";
    tilio::testing::LogCapture log;
    const std::string cutLine = " Processes error The command " + tool.string() +
                                " printed more than 1 MiB on standard output: only its start was read";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        std::filesystem::remove(tool);
        fixtures::writeExecutable(tool, "#!/bin/sh\n" + c.script);
        // Ended at this deadline, it would have been blocked on a full pipe.
        ToolMessageLog messages;
        ProcessCommandRunner commands(std::chrono::minutes(1), messages);
        for (int run = 0; run < 2; ++run) {
            const auto result = commands.run(tool.string(), {});
            ASSERT_TRUE(result) << result.error().message;
            EXPECT_FALSE(result->endedAtDeadline) << "it was left blocked";
            EXPECT_EQ(result->terminationStatus, c.status);
            EXPECT_EQ(result->signal, c.signal);
            EXPECT_EQ(result->outputCut, c.cut);
            EXPECT_TRUE(result->output == c.output)
                << result->output.size() << " bytes: " << result->output.substr(0, 40);
            EXPECT_TRUE(result->errorOutput == c.errorOutput)
                << result->errorOutput.size() << " bytes: " << result->errorOutput.substr(0, 40);
            EXPECT_LE(result->output.capacity(), kept);
            EXPECT_LE(result->errorOutput.capacity(), keptAside);
        }
        EXPECT_EQ(log.count(cutLine), c.cut ? 1 : 0) << "once for the runner";
    }
}

namespace {

// A tool that writes its first argument on standard error, with PID standing for its pid and HEX
// for it in hexadecimal, as GLib's warnings name a process and an address.
const char* const sayingTool = "#!/bin/sh\n"
                               "echo \"$1\" | /usr/bin/sed \"s/PID/$$/g; s/HEX/$(printf %x $$)/g\" >&2\n";

}  // namespace

// The Dock's and the wallpaper's runners each logged a warning once more, and one naming a pid, an
// address or a temporary file was logged again at every look: 26 lines for 11 looks.
TEST(ProcessCommandRunner, WhatToolsSayIsLoggedOnceAMessageAndTenMessagesAtMost) {
    fixtures::TemporaryFolder folder("tilio-command-messages");
    const auto tool = folder / "tool";
    fixtures::writeExecutable(tool, sayingTool);
    fixtures::ScopedEnvironment environment;
    environment.set("TMPDIR", "/srv/scratch/");
    environment.set("XDG_RUNTIME_DIR", "/run/session");
    // What the tool says at two runs: the same message in other words, or (`two`) two messages.
    struct {
        const char* first;
        const char* then;
        bool two = false;
    } const messages[] = {
        {"(process:PID): dconf-CRITICAL **: unable to create directory", nullptr},
        {"GLib-GObject-CRITICAL **: instance 0xHEX has no handler", nullptr},
        {"12:00:01.250: the session bus did not answer", "12:00:03.125: the session bus did not answer"},
        {"cannot read '/tmp/tilio-abcdef/cache': no such file",
         "cannot read '/tmp/tilio-ghijkl/cache': no such file"},
        {"cannot lock file:///var/tmp/abcdef.lock", "cannot lock file:///var/tmp/ghijkl.lock"},
        {"cannot write /srv/scratch/abcdef: disk full", "cannot write /srv/scratch/ghijkl: disk full"},
        {"/run/session/bus-abcdef refused the connection", "/run/session/bus-ghijkl refused the connection"},
        {"job    7 ended", "job 1234 ended"},
        // /srv/tmp is no temporary folder, though its name ends as one does.
        {"cannot read /srv/tmp/abcdef", "cannot read /srv/tmp/ghijkl", true},
    };
    tilio::testing::LogCapture log;
    // Two runners sharing a record, as every runner of the program shares its one record.
    ToolMessageLog record;
    ProcessCommandRunner commands[] = {ProcessCommandRunner(std::chrono::minutes(1), record),
                                       ProcessCommandRunner(std::chrono::minutes(1), record)};
    const auto say = [&](int runner, const std::string& words) {
        const auto result = commands[runner].run(tool.string(), {words});
        EXPECT_TRUE(result && !result->errorOutput.empty()) << "the tool did not run";
        return result ? result->errorOutput : std::string();
    };
    const std::string logged = " Processes error The command " + tool.string() + " wrote on standard error: ";
    std::size_t messagesSaid = 0;
    for (const auto& message : messages) {
        SCOPED_TRACE(message.first);
        log.clear();
        const std::string said = say(0, message.first);
        const std::string then = say(1, message.then ? message.then : message.first);
        say(0, message.first);
        messagesSaid += message.two ? 2 : 1;
        ASSERT_EQ(log.lines.size(), message.two ? 2u : 1u);
        // As the tool said it, its pid and address in it.
        EXPECT_NE(log.lines[0].find(logged), std::string::npos) << log.lines[0];
        EXPECT_TRUE(log.lines[0].ends_with(": " + said)) << log.lines[0];
        if (message.two) {
            EXPECT_TRUE(log.lines[1].ends_with(": " + then)) << log.lines[1];
        }
    }
    ASSERT_EQ(messagesSaid, ToolMessageLog::maxMessages);

    log.clear();
    say(1, "one message more");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.count(" Processes notice Tools wrote more than 10 different messages on standard error: further "
                        "messages of tools are not logged"),
              1)
        << log.lines[0];
    say(0, "one message more");
    say(1, "yet another message");
    say(0, messages[0].first);
    EXPECT_TRUE(log.lines.size() == 1) << log.lines.back();
}

// The record runners share unless given their own is the program's one. The same words from
// another tool are its own message.
TEST(ProcessCommandRunner, RunnersShareTheProgramsRecordOfWhatToolsSay) {
    fixtures::TemporaryFolder folder("tilio-command-shared");
    const auto tool = folder / "tool", other = folder / "other";
    fixtures::writeExecutable(tool, sayingTool);
    fixtures::writeExecutable(other, sayingTool);
    tilio::testing::LogCapture log;
    ProcessCommandRunner wallpaper(std::chrono::minutes(1)), dock(std::chrono::minutes(1));
    ToolMessageLog own;
    ProcessCommandRunner apart(std::chrono::minutes(1), own);
    for (auto* commands : {&wallpaper, &dock, &apart}) {
        for (const auto& program : {tool, other}) {
            const auto result = commands->run(program.string(), {"(process:PID): dconf will not work properly"});
            ASSERT_TRUE(result) << result.error().message;
        }
    }
    for (const auto& program : {tool, other}) {
        EXPECT_EQ(log.count("The command " + program.string() + " wrote on standard error: (process:"), 2)
            << program << ": once in the program's record, once in the runner's own";
    }
}
