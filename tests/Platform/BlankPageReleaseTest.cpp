#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Memory/BlankPageRelease.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;

namespace {
const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

std::vector<bool> residency(const char* base, std::size_t pages) {
    std::vector<unsigned char> flags(pages);
    mincore(const_cast<char*>(base), pages * page, flags.data());
    std::vector<bool> resident;
    for (auto f : flags) resident.push_back(f & 1);
    return resident;
}
}  // namespace

// Of a buffer, only resident all-zero pages lying wholly inside it go back; the
// contents read the same afterwards, and pages never touched are not read in.
TEST(BlankPageRelease, HandsBackResidentZeroPagesOnlyAndKeepsTheContents) {
    constexpr std::size_t pages = 8;
    auto* base =
        static_cast<char*>(mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    std::memset(base, 0, 4 * page);  // pages 0-3 resident and zero
    base[2 * page + 7] = 42;         // page 2 holds a value
    base[5 * page] = 9;              // page 5 too; 4, 6 and 7 untouched

    BlankPageRelease release;
    // The buffer starts inside page 0, which stays: it is not wholly the
    // buffer's.
    EXPECT_EQ(release.release(base + 100, pages * page - 100), 2 * page) << "pages 1 and 3";
    EXPECT_EQ(residency(base, pages), (std::vector<bool>{true, false, true, false, false, true, false, false}));

    EXPECT_EQ(base[2 * page + 7], 42);
    EXPECT_EQ(base[5 * page], 9);
    bool zeros = true;
    for (std::size_t at : {std::size_t{0}, page, page + 1, 3 * page, 4 * page, 7 * page})
        zeros = zeros && base[at] == 0;
    EXPECT_TRUE(zeros);
    munmap(base, pages * page);
}

// A file's private copy would fall back to the file's bytes: it is left alone,
// and so is memory the release did not see when it was made.
TEST(BlankPageRelease, LeavesFileBackedAndUnknownMemoryAlone) {
    fixtures::TemporaryFolder folder;
    const auto path = folder / "bytes";
    std::ofstream(path) << std::string(4 * page, 'x');
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto* copy = static_cast<char*>(mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
    close(fd);
    ASSERT_NE(copy, MAP_FAILED);
    std::memset(copy, 0, 4 * page);

    BlankPageRelease release;
    EXPECT_EQ(release.release(copy, 4 * page), 0u);
    EXPECT_EQ(copy[page], 0);

    auto* later =
        static_cast<char*>(mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(later, MAP_FAILED);
    std::memset(later, 0, 4 * page);
    EXPECT_EQ(release.release(later, 4 * page), 0u) << "mapped after the release read the mappings";
    EXPECT_EQ(BlankPageRelease().release(later, 4 * page), 4 * page);
    munmap(copy, 4 * page);
    munmap(later, 4 * page);
}
