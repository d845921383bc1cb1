#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/Files/AtomicFile.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
namespace fs = std::filesystem;

TEST(AtomicFile, ReplacesTheWholeFileAndLeavesNoTemporaryFileBehind) {
    fixtures::TemporaryFolder folder("tilio-atomic");
    const auto file = folder / "settings.plist";
    ASSERT_TRUE(AtomicFile::write(file, std::string(100'000, 'a')).ok());
    ASSERT_TRUE(AtomicFile::write(file, "short").ok());
    EXPECT_EQ(*AtomicFile::read(file, 1 << 20), "short");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator{}), 1);

    // A missing folder is created only when asked; a failed write names the folder.
    EXPECT_FALSE(AtomicFile::write(folder / "missing" / "x", "1").ok());
    EXPECT_TRUE(AtomicFile::write(folder / "made" / "x", "1", true).ok());
}

TEST(AtomicFile, TextMadeInPiecesIsWrittenWholeOrNotAtAll) {
    fixtures::TemporaryFolder folder("tilio-atomic");
    const auto file = folder / "pages.json";
    auto pieces = [](Status outcome) {
        return [outcome](const AtomicFile::Sink& sink) {
            for (const char* piece : {"{", "\"a\"", "}"})
                if (!sink(piece)) return Status::failure("the sink refused");
            return outcome;
        };
    };
    ASSERT_TRUE(AtomicFile::write(file, pieces(Status::success())).ok());
    EXPECT_EQ(*AtomicFile::read(file, 1 << 20), "{\"a\"}");

    // A producer that gives up after handing pieces over leaves the previous file and no temporary file.
    ASSERT_TRUE(AtomicFile::write(file, "before").ok());
    auto given = AtomicFile::write(file, pieces(Status::failure("too large")));
    ASSERT_FALSE(given.ok());
    EXPECT_EQ(given.error().message, "too large");
    EXPECT_EQ(*AtomicFile::read(file, 1 << 20), "before");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator{}), 1);
}

TEST(AtomicFile, ReadRefusesWhatIsNotASmallRegularFileWithoutHanging) {
    fixtures::TemporaryFolder folder("tilio-atomic");
    ASSERT_TRUE(AtomicFile::write(folder / "big", std::string(2048, 'x')).ok());
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    fs::create_directories(folder / "dir");

    struct Case {
        const char* name;
        std::size_t cap;
        const char* mention;
    };
    const Case cases[] = {{"big", 1024, "larger than 1024 bytes"},
                          {"pipe", 1024, "is not a regular file"},
                          {"dir", 1024, "is not a regular file"},
                          {"absent", 1024, "cannot open"}};
    for (const auto& c : cases) {
        auto read = AtomicFile::read(folder / c.name, c.cap);
        ASSERT_FALSE(read.ok()) << c.name;
        EXPECT_NE(read.error().message.find(c.mention), std::string::npos) << read.error().message;
    }
    EXPECT_EQ(AtomicFile::read(folder / "big", 2048)->size(), 2048u);
}

TEST(AtomicFile, ReadIntoCallersMemoryAsksForMoreWhenTheFileGrowsAndStopsWhenRefused) {
    fixtures::TemporaryFolder folder("tilio-atomic");
    ASSERT_TRUE(AtomicFile::write(folder / "text", "layout").ok());
    std::vector<std::string> blocks;
    auto storage = [&](std::size_t size) {
        blocks.emplace_back(size, '\0');
        return blocks.back().data();
    };
    blocks.reserve(16);
    auto text = AtomicFile::read(folder / "text", 1024, storage);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, "layout");
    EXPECT_EQ(blocks.size(), 1u);  // the size and one byte to see the end

    // A file that reports no size grows while read: the bytes read so far move to the larger block.
    blocks.clear();
    text = AtomicFile::read("/proc/self/status", 1 << 20, storage);
    ASSERT_TRUE(text.ok());
    EXPECT_GT(blocks.size(), 1u);
    EXPECT_TRUE(text->starts_with("Name:")) << *text;
    EXPECT_EQ(text->data(), blocks.back().data());

    auto refused = AtomicFile::read(folder / "text", 1024, [](std::size_t) -> char* { return nullptr; });
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message.find("no memory"), std::string::npos);
}

// A file that reports no size (the kernel's files in /proc) grows while it is read into a string:
// the first block is small enough for the string's own buffer, and the bytes read into it must
// reach the larger one (read so, a process's memory map and start environment lost their first byte).
TEST(AtomicFile, ReadsAFileThatReportsNoSizeWhole) {
    for (const char* file : {"/proc/self/cmdline", "/proc/self/environ"}) {
        std::ifstream in(file, std::ios::binary);
        const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(expected.empty()) << file;
        for (std::size_t spare : {0u, 64u}) {
            auto text = AtomicFile::read(file, 1 << 20, spare);
            ASSERT_TRUE(text.ok()) << file;
            EXPECT_EQ(*text, expected) << file << ", spare " << spare;
            EXPECT_GE(text->capacity(), text->size() + spare);
        }
    }
}
