/*
 * Runs the built tilio-sample-home tool through the shell from an empty work folder: help and bad
 * arguments must exit with the listed status, print the listed text and leave the folder empty,
 * while a real folder argument writes a sample home inside it.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;

// "--help" once wrote a sample home into a folder named "--help": options the
// tool does not know write nothing; --help prints the usage.
TEST(SampleHomeTool, HelpAndUnknownOptionsWriteNothing) {
    // The TILIO_BUILD_DIR environment variable, when set, wins over the compiled-in build folder.
    const char* build = std::getenv("TILIO_BUILD_DIR");
    const std::filesystem::path tool = std::filesystem::path(build ? build : TILIO_BUILD_DIR) / "tilio-sample-home";
    fixtures::TemporaryFolder folder{"tilio-sample-tool"};
    const auto work = folder / "work";
    std::filesystem::create_directories(work);
    struct Case {
        const char* arguments;
        int status;
        const char* output;
    };
    const Case cases[] = {
        {"--help", 0, "usage: tilio-sample-home <folder>"},
        {"-h", 0, "usage: tilio-sample-home <folder>"},
        {"--bogus", 2, "unknown option --bogus"},
        {"", 2, "usage: tilio-sample-home <folder>"},
        {"one two", 2, "usage: tilio-sample-home <folder>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto out = folder / "out.txt";
        // Arguments go in unquoted, so "one two" reaches the tool as two arguments and "" as none;
        // output goes outside work so its file never counts as written.
        const std::string command = "cd '" + work.string() + "' && '" + tool.string() + "' " + c.arguments + " >'" +
                                    out.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        // std::system returns a wait status; a tool killed by a signal fails here.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_NE(fixtures::readFile(out).find(c.output), std::string::npos) << fixtures::readFile(out);
        EXPECT_TRUE(std::filesystem::is_empty(work)) << "something was written";
    }
    // The relative "sample" resolves inside work because of the cd.
    const std::string command = "cd '" + work.string() + "' && '" + tool.string() + "' sample >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(work / "sample/home"));
}
