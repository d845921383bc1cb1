#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Logger.hpp"
#include "Platform/Processes/CommandRunner.hpp"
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

// The processes of the group `leader` started that have not ended (a zombie has).
std::vector<int> runningInGroup(int leader) {
    std::vector<int> running;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(file)), {});
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        char state = 0;
        int parent = 0, group = 0;
        fields >> state >> parent >> group;
        if (group == leader && state != 'Z' && state != 'X') running.push_back(std::stoi(name));
    }
    return running;
}

bool eventually(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

// A desktop tool that hung held the program: the runner read until the output ended and then
// waited, with no deadline, also for a child that kept the output open after the tool exited.
TEST(ProcessCommandRunner, EndsACommandAtItsDeadlineWithEveryProcessItStarted) {
    fixtures::TemporaryFolder folder("tilio-command-deadline");
    const auto leaderFile = folder / "leader";
    const std::string writeLeader = "echo $$ > '" + leaderFile.string() + "'\n";
    struct {
        const char* name;
        std::string script;
        bool ended;
        int status;
        std::string output;
    } const cases[] = {
        {"sleeps past the deadline", writeLeader + "echo partial\n/bin/sleep 30\necho late\n", true, 128 + SIGKILL,
         "partial\n"},
        {"exits at once, a child holding its output", writeLeader + "(/bin/sleep 30; echo late) &\necho done\n", true, 0,
         "done\n"},
        {"exits at once, a child holding its output and ignoring SIGTERM",
         writeLeader + "(trap '' TERM; /bin/sleep 30) &\nexit 3\n", true, 3, ""},
        {"a large output, read while it runs", writeLeader + "/usr/bin/head -c 1048576 /dev/zero\n", false, 0,
         std::string(1048576, '\0')},
    };
    std::vector<std::string> logged;
    Logger::shared().setSink([&](const std::string& line) { logged.push_back(line); });
    // The program's own deadline, long enough for a loaded machine to start the stand-ins.
    const auto deadline = ProcessCommandRunner::defaultDeadline;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        const auto tool = folder / "tool";
        std::filesystem::remove(tool);
        fixtures::writeExecutable(tool, "#!/bin/sh\n" + c.script);
        // A command that must not be ended gets all the time it needs.
        ProcessCommandRunner commands(c.ended ? deadline : std::chrono::minutes(5));
        for (int run = 0; run < 2; ++run) {
            std::filesystem::remove(leaderFile);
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
            ASSERT_TRUE(std::filesystem::exists(leaderFile)) << "the stand-in never started";
            const int leader = std::stoi(fixtures::readFile(leaderFile));
            EXPECT_TRUE(eventually([&] { return runningInGroup(leader).empty(); }))
                << runningInGroup(leader).size() << " of its processes are left";
        }
        if (c.ended) {
            ASSERT_EQ(logged.size(), 1u) << "logged once for the runner";
            EXPECT_NE(logged[0].find("Processes error The command " + tool.string() +
                                     " was ended: it had not finished after 2 s"),
                      std::string::npos)
                << logged[0];
        } else {
            EXPECT_TRUE(logged.empty());
        }
    }
    Logger::shared().setSink(nullptr);
}
