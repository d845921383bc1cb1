#include <gtest/gtest.h>
#include <unistd.h>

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
