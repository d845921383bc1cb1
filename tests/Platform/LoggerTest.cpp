/*
 * Checks the logger's line format, that debug messages are neither written nor even built while
 * debug is off, and that size-based rotation loses and splits no line. In the rotation test, three
 * threads and a forked child each write through their own Logger object to one shared file. Files
 * are read back through linesOf, and the rotation test skips files whose names contain .lock.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include "Platform/Logger.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
namespace fs = std::filesystem;

namespace {

// Reads a file as lines without their line endings; a file that cannot be opened gives an empty
// vector.
std::vector<std::string> linesOf(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
}  // namespace

TEST(Logger, WritesOneLinePerEntryWithTimeSubsystemCategoryAndLevel) {
    fixtures::TemporaryFolder dir("tilio-logger-line");
    Logger logger("com.brenvik.Tilio", dir / "Tilio" / "Tilio.log");
    // The embedded newline must come out as a space so that one call stays one line, which the
    // single-line assertion checks.
    logger.info("Activation", "F4 pressed\nsecond line");
    auto lines = linesOf(dir / "Tilio" / "Tilio.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z com\.brenvik\.Tilio Activation info F4 pressed second line)")))
        << lines[0];
}

TEST(Logger, DebugLinesAreNeitherWrittenNorBuiltWhileDebugIsOff) {
    Logger logger;
    // The debug macro goes through the shared logger, so it is pointed at this local one here and
    // set back to null at the end, before the local is destroyed.
    Logger::setShared(&logger);
    std::vector<std::string> seen;
    logger.setSink([&](const std::string& line) { seen.push_back(line); });
    int built = 0;
    auto expensive = [&] {
        ++built;
        return std::string("details");
    };
    // With debug off the macro must not evaluate its message argument, so built stays 0.
    TILIO_LOG_DEBUG("Activation", expensive());
    EXPECT_EQ(built, 0);
    EXPECT_TRUE(seen.empty());
    logger.setDebugEnabled(true);
    TILIO_LOG_DEBUG("Activation", expensive());
    EXPECT_EQ(built, 1);
    EXPECT_EQ(seen.size(), 1u);
    Logger::setShared(nullptr);
}

TEST(Logger, RotatesBySizeKeepingWholeLinesAcrossThreadsAndProcesses) {
    fixtures::TemporaryFolder dir("tilio-logger-rotate");
    auto file = dir / "Tilio.log";
    const std::string message(100, 'x');
    auto writeMany = [&](const std::string& tag, int count) {
        Logger logger("com.brenvik.Tilio", file);
        logger.setRotation(20'000, 50);
        for (int i = 0; i < count; ++i) logger.info(tag, message);
    };
    pid_t child = ::fork();
    if (child == 0) {
        writeMany("Child", 400);
        ::_exit(0);
    }
    std::vector<std::thread> threads;
    // The child's 400 lines plus three threads of 400 each give the 1600 lines counted below.
    for (int t = 0; t < 3; ++t) threads.emplace_back([&, t] { writeMany("Thread" + std::to_string(t), 400); });
    for (auto& thread : threads) thread.join();
    int status = 0;
    ::waitpid(child, &status, 0);

    std::size_t total = 0;
    int files = 0;
    const std::regex whole(R"(\S+ com\.brenvik\.Tilio (Child|Thread\d) info x{100})");
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (entry.path().filename().string().find(".lock") != std::string::npos) continue;
        ++files;
        for (const auto& line : linesOf(entry.path())) {
            EXPECT_TRUE(std::regex_match(line, whole)) << line;
            ++total;
        }
    }
    EXPECT_EQ(total, 1600u);  // nothing lost while rotating
    EXPECT_GT(files, 2);
    // A line is about 155 bytes (a 24-character timestamp, subsystem, tag, level and 100 x's), so
    // 200 bytes of slack allows at most one line past the 20,000-byte limit.
    EXPECT_LE(fs::file_size(file), 20'000u + 200u);
}
