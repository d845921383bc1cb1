/*
 * Tests how LayoutFileWriter keeps a copy of a layout file under a label and a UTC time stamp, and
 * how it prunes those copies. The first test runs keepAside on a plain file and on a symbolic
 * link, each with and without a link call that refuses hard links, and checks that the copy keeps
 * the old bytes after the file is rewritten. The second test fills a folder with matching and
 * near-matching names and checks that keepNewestAside removes only the older matching copies. File
 * times are set against the order of the names, so the order can only come from the names.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Platform/Files/AtomicFile.hpp"
#include "Services/LayoutFileWriter.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using fixtures::readFile;
using fixtures::TemporaryFolder;
using fixtures::writeFile;
namespace fs = std::filesystem;

namespace {

// 2027-01-15 08:00:00 UTC
const Clock::WallTime noon = Clock::WallTime(std::chrono::seconds(1'800'000'000));

// Has the shape of a LinkCall and fails every call with EPERM, so keepAside has to make its copy
// without a hard link.
int noHardLinks(const char*, const char*) {
    errno = EPERM;  // what a file system without hard links answers
    return -1;
}

// Uses lstat so the link itself is examined and not what it points to; a missing path gives false.
bool isSymbolicLink(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

// What is kept is the bytes on disk at the time, whatever later writes to the
// file, or to what it links to, do.
TEST(LayoutFileWriter, KeptCopyHoldsTheBytesThatWereThere) {
    // A null link leaves keepAside without a replacement link call; noHardLinks makes every
    // hard-link attempt fail.
    struct Case {
        const char* name;
        bool symbolicLink;
        LayoutFileWriter::LinkCall link;
    };
    const Case cases[] = {
        {"plain file", false, nullptr},
        {"symbolic link", true, nullptr},
        {"plain file, no hard links", false, noHardLinks},
        {"symbolic link, no hard links", true, noHardLinks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder home("tilio-kept");
        const fs::path file = home / "Tilio" / "pages.json";
        // In the link cases the bytes live in a dotfiles folder and `file` is only a symbolic link
        // to them, so writes to `stored` show through `file`.
        const fs::path stored = c.symbolicLink ? home / "dotfiles" / "pages.json" : file;
        writeFile(stored, "{\"pages\":[\"before\"]}");
        fs::create_directories(file.parent_path());
        if (c.symbolicLink) fs::create_symlink(stored, file);

        auto kept = LayoutFileWriter::keepAside(file, "before-import", noon, /*orMove=*/false, c.link);
        ASSERT_TRUE(kept.ok()) << kept.error().message;
        // The name is the file name, a dot, the label, a dash and `noon` written as
        // YYYYMMDDTHHMMSSZ in UTC.
        EXPECT_EQ(kept->filename(), "pages.json.before-import-20270115T080000Z");
        EXPECT_FALSE(isSymbolicLink(*kept));
        // Rewriting the stored bytes after the copy is made shows whether `kept` is an independent
        // copy: a copy that followed the link or shared the file's bytes would read "after" here.
        ASSERT_TRUE(AtomicFile::write(stored, "{\"pages\":[\"after\"]}").ok());
        EXPECT_EQ(readFile(*kept), "{\"pages\":[\"before\"]}");
        EXPECT_EQ(readFile(file), "{\"pages\":[\"after\"]}");
        EXPECT_EQ(isSymbolicLink(file), c.symbolicLink) << "keeping a copy leaves the file as it was";

        // A second copy in the same second would collide with the first name, so it gets the
        // counter suffix -2, and the first copy is left as it was.
        auto again = LayoutFileWriter::keepAside(file, "before-import", noon, /*orMove=*/false, c.link);
        ASSERT_TRUE(again.ok()) << again.error().message;
        EXPECT_EQ(again->filename(), "pages.json.before-import-20270115T080000Z-2");
        EXPECT_EQ(readFile(*again), "{\"pages\":[\"after\"]}");
        EXPECT_EQ(readFile(*kept), "{\"pages\":[\"before\"]}");
    }
}

TEST(LayoutFileWriter, OnlyTheNewestCopiesOfTheLabelStay) {
    TemporaryFolder home("tilio-kept");
    const fs::path file = home / "pages.json";
    writeFile(file, "{}");
    // Ordered by stamp and then by counter compared as a number: 20270115T080000Z, then -2, then
    // -9, and -10 in `newest` is newer than -9, which comparing the text would not give.
    const std::vector<std::string> older = {
        "pages.json.before-import-20250101T000000Z",   "pages.json.before-import-20270115T080000Z",
        "pages.json.before-import-20270115T080000Z-2", "pages.json.before-import-20270115T080000Z-9",
    };
    // Exactly five names, the count passed to keepNewestAside below, so all of these stay.
    const std::vector<std::string> newest = {
        "pages.json.before-import-20270115T080000Z-10", "pages.json.before-import-20270115T080001Z",
        "pages.json.before-import-20270116T000000Z",    "pages.json.before-import-20270116T000000Z-3",
        "pages.json.before-import-20301231T235959Z",
    };
    // Each of these fails the exact name pattern in one way (other label or file, extra extension,
    // seven-digit date, empty counter, counter with a leading zero, no stamp), so none of them may
    // be removed.
    const std::vector<std::string> others = {
        "pages.json",
        "pages.json.damaged-20200101T000000Z",
        "pages.json.before-import-20200101T000000Z.txt",
        "pages.json.before-import-2020010T000000Z",
        "pages.json.before-import-20200101T000000Z-",
        "pages.json.before-import-20200101T000000Z-01",
        "pages.json.before-import-notes",
        "pages.json.before-importer-20200101T000000Z",
        "other.json.before-import-20200101T000000Z",
        "pages.json.damaged-20200101T000000Z-2",
    };
    // A folder and a dangling symbolic link that both match the pattern: the folder stays, while
    // the dangling link, stamped 2001, is not in `expected` and so is removed as an old copy.
    fs::create_directory(home / "pages.json.before-import-20000101T000000Z");
    fs::create_symlink(home / "missing", home / "pages.json.before-import-20010101T000000Z");
    for (const auto& names : {older, newest, others})
        for (const auto& name : names)
            if (name != "pages.json") writeFile(home / name, name);
    // Their file times are those of the arrangements they link to, not when
    // they were kept: the newest kept were restored from a backup of 2020.
    for (const auto& name : older) fs::last_write_time(home / name, fs::last_write_time(file) + std::chrono::hours(1));
    // `older` gets a later file time than `newest`, so pruning by file time would keep the wrong
    // set.
    for (const auto& name : newest) fs::last_write_time(home / name, fs::last_write_time(file) - std::chrono::days(2000));

    LayoutFileWriter::keepNewestAside(file, "before-import", 5);

    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(home.path())) left.insert(entry.path().filename().string());
    std::set<std::string> expected(newest.begin(), newest.end());
    expected.insert(others.begin(), others.end());
    expected.insert("pages.json.before-import-20000101T000000Z");  // a folder is never removed
    EXPECT_EQ(left, expected);
    EXPECT_EQ(readFile(home / "pages.json.damaged-20200101T000000Z"), "pages.json.damaged-20200101T000000Z");

    // A name freed by the pruning is not taken again: the next copy counts as the newest.
    auto next = LayoutFileWriter::keepAside(file, "before-import", noon, /*orMove=*/false);
    ASSERT_TRUE(next.ok()) << next.error().message;
    // The highest counter still present for that stamp is -10, so the next copy takes -11 rather
    // than a freed -2 or -9.
    EXPECT_EQ(next->filename(), "pages.json.before-import-20270115T080000Z-11");
}
