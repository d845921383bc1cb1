#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PrivilegedHelper/MappedCodeCheck.hpp"
#include "fixtures/UninstallFixtureFolder.hpp"

using namespace tilio;
namespace fs = std::filesystem;

namespace {
using Kind = MappedCodeCheck::Kind;

// The check of this test program's own code, run as its user.
MappedCodeCheck ownCheck() {
    struct stat program {};
    EXPECT_EQ(::stat("/proc/self/exe", &program), 0);
    return MappedCodeCheck(program.st_dev, program.st_ino, ::geteuid());
}

std::string refusalOf(const Status& status) { return status ? std::string() : status.error().message; }
}  // namespace

TEST(MappedCodeCheck, ReadsWhatEachLineOfAMemoryMapMaps) {
    struct Case {
        const char* line;
        bool parsed;
        bool executable = false;
        Kind kind = Kind::noFile;
        std::string path = {};
        unsigned major = 0, minor = 0;
        ino_t inode = 0;
    };
    const std::vector<Case> cases = {
        {"7f2a1c000000-7f2a1c1a0000 r-xp 00028000 fd:01 1835107                    /usr/lib/x86_64-linux-gnu/libc.so.6",
         true, true, Kind::file, "/usr/lib/x86_64-linux-gnu/libc.so.6", 0xfd, 1, 1835107},
        {"55d0c0a00000-55d0c0a21000 r--p 00000000 103:02 42 /opt/Tilio", true, false, Kind::file, "/opt/Tilio", 0x103, 2, 42},
        {"7ffd5a3f2000-7ffd5a3f4000 r-xp 00000000 00:00 0                          [vdso]", true, true, Kind::noFile, "[vdso]"},
        {"ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0                  [vsyscall]", true, true, Kind::noFile,
         "[vsyscall]"},
        {"7f0000000000-7f0000001000 rwxp 00000000 00:00 0 ", true, true, Kind::noFile, ""},
        {"7f0000000000-7f0000001000 rwxp 00000000 00:00 0", true, true, Kind::noFile, ""},
        {"7f0000000000-7f0000001000 r-xp 00000000 08:01 77 /home/ann/build/libtilio_core.so (deleted)", true, true,
         Kind::deleted, "/home/ann/build/libtilio_core.so", 8, 1, 77},
        {"7f0000000000-7f0000001000 r-xs 00000000 00:01 2051 /memfd:jit (deleted)", true, true, Kind::memoryFile,
         "/memfd:jit"},
        {"7f0000000000-7f0000001000 r-xp 00000000 00:0e 9 anon_inode:[perf_event]", true, true, Kind::notAFile,
         "anon_inode:[perf_event]"},
        {"7f0000000000-7f0000001000 r-xp 00000000 08:01 5 /opt/my plug ins/lib x.so", true, true, Kind::file,
         "/opt/my plug ins/lib x.so", 8, 1, 5},
        {"7f0000000000-7f0000001000 r-xp 00000000 08:01 5 /opt/a\\012b.so", true, true, Kind::file, "/opt/a\nb.so", 8, 1, 5},
        {"", false},
        {"7f0000000000-7f0000001000 r-xp", false},
        {"7f0000000000-7f0000001000 r-xp 00000000 0801 5 /x.so", false},
        {"7f0000000000-7f0000001000 r-xp 00000000 08:01 five /x.so", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto mapping = MappedCodeCheck::parseLine(c.line);
        ASSERT_EQ(mapping.has_value(), c.parsed);
        if (!mapping) continue;
        EXPECT_EQ(mapping->executable, c.executable);
        EXPECT_EQ(MappedCodeCheck::kindOf(*mapping), c.kind);
        EXPECT_EQ(MappedCodeCheck::pathOf(*mapping), c.path);
        if (c.kind == Kind::file || c.kind == Kind::deleted) {
            EXPECT_EQ(mapping->device, makedev(c.major, c.minor));
            EXPECT_EQ(mapping->inode, c.inode);
        }
    }
}

TEST(MappedCodeCheck, TrustsOnlyAFileThatOnlyRootCanChange) {
    using Entry = MappedCodeCheck::Entry;
    const Entry root{"/", 0, S_IFDIR | 0755}, usr{"/usr", 0, S_IFDIR | 0755}, tmp{"/tmp", 0, S_IFDIR | 01777};
    const Entry library{"/usr/lib/libx.so", 0, S_IFREG | 0644};
    const Entry usrLib{"/usr/lib", 0, S_IFDIR | 0755};
    struct Case {
        const char* file;
        MappedCodeCheck::FileFacts facts;
        uid_t trustedUser;
        std::string refusal;  // empty: trusted
    };
    auto in = [&](Entry file, std::vector<Entry> folders, bool fuse = false) {
        return MappedCodeCheck::FileFacts{std::move(file), std::move(folders), fuse};
    };
    const std::vector<Case> cases = {
        {"a system library", in(library, {root, usr, usrLib}), 0, ""},
        {"owned by a user", in({"/usr/lib/libx.so", 1000, S_IFREG | 0755}, {root, usr, usrLib}), 0, "owned by user 1000"},
        {"writable by its group", in({"/usr/lib/libx.so", 0, S_IFREG | 0664}, {root, usr, usrLib}), 0,
         "writable by its group"},
        {"writable by others", in({"/usr/lib/libx.so", 0, S_IFREG | 0646}, {root, usr, usrLib}), 0, "writable by others"},
        {"not a regular file", in({"/usr/lib/libx.so", 0, S_IFLNK | 0777}, {root, usr, usrLib}), 0,
         "which is not a regular file"},
        {"on a file system a user mounted", in(library, {root, usr, usrLib}, true), 0,
         "on a file system a user may have mounted (FUSE)"},
        {"in a user's folder under root's",
         in({"/home/ann/plugins/libx.so", 0, S_IFREG | 0644},
            {root, {"/home", 0, S_IFDIR | 0755}, {"/home/ann", 1000, S_IFDIR | 0700}, {"/home/ann/plugins", 0, S_IFDIR | 0755}}),
         0, "in a folder owned by user 1000 (/home/ann)"},
        {"in a folder of root's writable by its group",
         in({"/usr/local/lib/libx.so", 0, S_IFREG | 0644}, {root, usr, {"/usr/local", 0, S_IFDIR | 02775}, {"/usr/local/lib", 0, S_IFDIR | 0755}}),
         0, "in a folder writable by its group (/usr/local)"},
        {"in a folder of root's writable by all", in({"/srv/libx.so", 0, S_IFREG | 0644}, {root, {"/srv", 0, S_IFDIR | 0757}}),
         0, "in a folder writable by others (/srv)"},
        {"root's, in a sticky folder of root's", in({"/tmp/build/libx.so", 0, S_IFREG | 0644}, {root, tmp, {"/tmp/build", 0, S_IFDIR | 0755}}),
         0, ""},
        {"a user's, in a sticky folder of root's", in({"/tmp/libx.so", 1000, S_IFREG | 0644}, {root, tmp}), 0,
         "owned by user 1000"},
        {"root's, in a sticky folder of a user's", in({"/tmp/t/libx.so", 0, S_IFREG | 0644}, {root, tmp, {"/tmp/t", 1000, S_IFDIR | 01777}}),
         0, "in a folder owned by user 1000 (/tmp/t)"},
        {"the helper's own user's, for a helper not root",
         in({"/home/ann/b/libx.so", 1000, S_IFREG | 0755}, {root, {"/home", 0, S_IFDIR | 0755}, {"/home/ann", 1000, S_IFDIR | 0755}, {"/home/ann/b", 1000, S_IFDIR | 0755}}),
         1000, ""},
        {"another user's, for a helper not root", in({"/home/bob/libx.so", 1001, S_IFREG | 0755}, {root, {"/home", 0, S_IFDIR | 0755}}),
         1000, "owned by user 1001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(MappedCodeCheck::judge(c.facts, c.trustedUser).value_or(""), c.refusal);
    }
}

// A real process (this one) that maps code from a deleted file or a memory file is refused, and
// accepted again once that code is gone.
TEST(MappedCodeCheck, RefusesCodeFromADeletedFileOrAMemoryFile) {
    const fs::path built = fs::path(TILIO_BUILD_DIR) / "libhelper_test_module.so";
    ASSERT_TRUE(fs::exists(built));
    const auto check = ownCheck();
    ASSERT_EQ(refusalOf(check.check(::getpid())), "") << "this test program itself";

    fixtures::UninstallFixtureFolder folder;
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    const fs::path copy = folder / "libdeleted.so";
    fs::copy_file(built, copy);
    void* deleted = ::dlopen(copy.c_str(), RTLD_NOW);
    ASSERT_NE(deleted, nullptr) << ::dlerror();
    EXPECT_EQ(refusalOf(check.check(::getpid())), "") << "while it is there";
    fs::remove(copy);
    EXPECT_EQ(refusalOf(check.check(::getpid())), "it runs code from " + copy.string() + ", which was deleted");
    ::dlclose(deleted);

    std::ifstream in(built, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int memory = ::memfd_create("helper-test-module", MFD_CLOEXEC);
    ASSERT_GE(memory, 0);
    ASSERT_EQ(::write(memory, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    void* inMemory = ::dlopen(("/proc/self/fd/" + std::to_string(memory)).c_str(), RTLD_NOW);
    ASSERT_NE(inMemory, nullptr) << ::dlerror();
    EXPECT_EQ(refusalOf(check.check(::getpid())), "it runs code from a memory file (memfd:helper-test-module)");
    ::dlclose(inMemory);
    ::close(memory);

    EXPECT_EQ(refusalOf(check.check(::getpid())), "") << "once both are unloaded";
}

// What a check remembers as trusted is judged again once it changes: a library made writable by
// others after a check is refused by the next one.
TEST(MappedCodeCheck, AFileRememberedAsTrustedIsJudgedAgainOnceItChanges) {
    fixtures::UninstallFixtureFolder folder;
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    const fs::path copy = folder / "libremembered.so";
    fs::copy_file(fs::path(TILIO_BUILD_DIR) / "libhelper_test_module.so", copy);
    void* library = ::dlopen(copy.c_str(), RTLD_NOW);
    ASSERT_NE(library, nullptr) << ::dlerror();
    struct stat program {};
    ASSERT_EQ(::stat("/proc/self/exe", &program), 0);
    MappedCodeCheck::TrustedFiles remembered;
    const MappedCodeCheck check(program.st_dev, program.st_ino, ::geteuid(), &remembered);
    EXPECT_EQ(refusalOf(check.check(::getpid())), "");
    fs::permissions(copy, fs::perms::others_write, fs::perm_options::add);
    EXPECT_EQ(refusalOf(check.check(::getpid())), "it runs code from " + copy.string() + ", writable by others");
    ::dlclose(library);
}
