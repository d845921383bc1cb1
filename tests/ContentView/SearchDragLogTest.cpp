/*
 * Tests the search-drag log writer against a fresh temporary folder and a ManualClock, so paths
 * and timestamps are fixed. The writer derives the log path under the user folder's
 * Library/Logs/Tilio. It prefixes each message with a bracketed UTC millisecond stamp and appends
 * rather than overwrites. When the folder or file cannot be written it leaves what is on disk
 * untouched, and it rotates into a ".1" file to keep the size bounded.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "Platform/Files/UserFolders.hpp"
#include "Platform/Scheduling/Clock.hpp"
#include "Views/ContentView/Core/SearchDragLog.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;

namespace {
// Reads in binary mode so the newlines come back exactly as written and whole contents can be
// compared.
std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

TEST(SearchDragLog, AppendsLinesAndCreatesTheFile) {
    fixtures::TemporaryFolder folder{"tilio-search-drag-log"};
    const auto file = SearchDragLog::url(UserFolders(folder.path()));
    EXPECT_EQ(file, folder.path() / "Library/Logs/Tilio/search-drag.log");
    // The wall time ends in 500 ms, which shows up as the .500 fraction in the stamp; both writes
    // share one stamp because the manual clock is never advanced here.
    ManualClock clock(0, Clock::WallTime(std::chrono::milliseconds(1'800'000'000'500)));

    // The message follows the stamp verbatim, commas included, and the second write must append
    // rather than truncate.
    SearchDragLog::write("enterSearch: pageBeforeSearch=2, totalPages=1", file, clock);
    SearchDragLog::write("second", file, clock);
    EXPECT_EQ(contents(file),
              "[2027-01-15T08:00:00.500Z] enterSearch: pageBeforeSearch=2, totalPages=1\n"
              "[2027-01-15T08:00:00.500Z] second\n");
}

TEST(SearchDragLog, FailuresLeaveTheFileAsItWas) {
    fixtures::TemporaryFolder folder{"tilio-search-drag-log"};
    ManualClock clock;
    // "Logs/Tilio" cannot be made: a file stands where the folder should be.
    std::filesystem::create_directories(folder.path() / "Library");
    // A plain file named Logs sits where the directory must go, so creating Logs/Tilio has to fail
    // and the write must give up without touching that file.
    std::ofstream(folder.path() / "Library/Logs") << "not a folder";
    SearchDragLog::write("lost", SearchDragLog::url(UserFolders(folder.path())), clock);
    EXPECT_EQ(contents(folder.path() / "Library/Logs"), "not a folder");

    // A log that cannot be opened for writing is not replaced by the new line.
    const auto file = folder.path() / "other/search-drag.log";
    // This first write also has to create the missing "other" folder.
    SearchDragLog::write("kept", file, clock);
    ::chmod(file.c_str(), 0400);
    // With the file read-only, the line has to be dropped rather than the file being replaced.
    SearchDragLog::write("dropped", file, clock);
    ::chmod(file.c_str(), 0600);
    // Root ignores permission bits, so the read-only step would not fail and the check is skipped.
    if (::geteuid() != 0) {
        const auto text = contents(file);
        EXPECT_NE(text.find("kept"), std::string::npos);
        EXPECT_EQ(text.find("dropped"), std::string::npos);
    }
}

TEST(SearchDragLog, KeepsItsSizeCapped) {
    fixtures::TemporaryFolder folder{"tilio-search-drag-log"};
    ManualClock clock;
    const auto file = folder.path() / "search-drag.log";
    const std::string message(1000, 'x');
    // Writes three caps' worth of data, which forces at least one rotation into the ".1" file.
    for (std::uintmax_t written = 0; written < 3 * SearchDragLog::maxFileBytes; written += message.size())
        SearchDragLog::write(message, file, clock);
    // Each line is the 1000-byte message plus a stamp and a newline, so 1100 bytes of slack allows
    // a single line past the cap before rotation.
    EXPECT_LE(std::filesystem::file_size(file), SearchDragLog::maxFileBytes + 1100);
    EXPECT_LE(std::filesystem::file_size(file.string() + ".1"), SearchDragLog::maxFileBytes + 1100);
}
