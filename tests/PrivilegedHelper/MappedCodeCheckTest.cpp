#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "HelperTestSupport.hpp"
#include "PrivilegedHelper/MappedCodeCheck.hpp"
#include "fixtures/UninstallFixtureFolder.hpp"

using namespace tilio;
using tilio::fixtures::UninstallFixtureFolder;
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

constexpr uid_t otherUser = 65534;  // nobody

const fs::perms openFolder = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;

// A copy of the module the tests load at `path`, its folders made, owned by `owner`.
void placeFile(const fs::path& path, uid_t owner) {
    UninstallFixtureFolder::makeFolder(path.parent_path());
    fs::copy_file(fs::path(TILIO_BUILD_DIR) / "libhelper_test_module.so", path, fs::copy_options::overwrite_existing);
    fs::permissions(path, openFolder);
    ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
}

// A folder of `owner`'s open to all to read, with its parents made.
void placeFolder(const fs::path& path, uid_t owner) {
    UninstallFixtureFolder::makeFolder(path);
    fs::permissions(path, openFolder);
    ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
}

// A process of the test's making, in a folder standing for /proc: its memory map lists what is
// mapped executable by the name the map gives, and the map_files entry of each file mapping leads
// to the file the mapping holds.
class FixtureProcess {
public:
    FixtureProcess(const fs::path& processes, pid_t pid) : folder_(processes / std::to_string(pid)) {
        UninstallFixtureFolder::makeFolder(folder_ / "map_files");
    }
    // A mapping of `held` that the map names `name`, where the loader puts a library, or at `start`.
    void map(const std::string& name, const fs::path& held, std::optional<unsigned long long> start = {}) {
        struct stat info {};
        ASSERT_EQ(::stat(held.c_str(), &info), 0) << held;
        const auto [written, named] = nextRange(start);
        char device[32];
        std::snprintf(device, sizeof device, "%02x:%02x", ::major(info.st_dev), ::minor(info.st_dev));
        append(written + " r-xp 00000000 " + device + " " + std::to_string(info.st_ino) + " " + name);
        fs::create_symlink(held, folder_ / "map_files" / named);
    }
    // A mapping of a pseudo file of the kernel, which the map names `name`.
    void mapPseudoFile(const std::string& name) { append(nextRange({}).first + " r-xp 00000000 00:0e 2051 " + name); }

private:
    // The range as the map writes it (at least eight digits) and as map_files names it (no leading zeros).
    std::pair<std::string, std::string> nextRange(std::optional<unsigned long long> at) {
        const auto start = at.value_or(0x7f0000000000ull + 0x10000ull * lines_++);
        char written[64], named[64];
        std::snprintf(written, sizeof written, "%08llx-%08llx", start, start + 0x1000ull);
        std::snprintf(named, sizeof named, "%llx-%llx", start, start + 0x1000ull);
        return {written, named};
    }
    void append(const std::string& line) {
        std::ofstream(folder_ / "maps", std::ios::app) << line << "\n";
    }

    fs::path folder_;
    unsigned lines_ = 0;
};

// `path` mapped executable into this process, as the loader maps a library's code, until dropped.
class ExecutableMapping {
public:
    explicit ExecutableMapping(const fs::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd >= 0 && ::fstat(fd, &info) == 0) {
            size_ = static_cast<std::size_t>(info.st_size);
            address_ = ::mmap(nullptr, size_, PROT_READ | PROT_EXEC, MAP_PRIVATE, fd, 0);
        }
        if (fd >= 0) ::close(fd);
    }
    ~ExecutableMapping() {
        if (mapped()) ::munmap(address_, size_);
    }
    ExecutableMapping(const ExecutableMapping&) = delete;
    ExecutableMapping& operator=(const ExecutableMapping&) = delete;
    bool mapped() const { return address_ != MAP_FAILED; }

private:
    void* address_ = MAP_FAILED;
    std::size_t size_ = 0;
};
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
        std::string range = {};  // as map_files names it; unchecked when empty
    };
    const std::vector<Case> cases = {
        {"7f2a1c000000-7f2a1c1a0000 r-xp 00028000 fd:01 1835107                    /usr/lib/x86_64-linux-gnu/libc.so.6",
         true, true, Kind::file, "/usr/lib/x86_64-linux-gnu/libc.so.6", 0xfd, 1, 1835107, "7f2a1c000000-7f2a1c1a0000"},
        // A program built at a fixed address: the map writes at least eight digits, map_files no leading zeros.
        {"00400000-0041f000 r-xp 00000000 fd:01 1048800                            /usr/bin/python3.11", true, true,
         Kind::file, "/usr/bin/python3.11", 0xfd, 1, 1048800, "400000-41f000"},
        {"00000000-00001000 r-xp 00000000 fd:01 7 /opt/low", true, true, Kind::file, "/opt/low", 0xfd, 1, 7, "0-1000"},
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
        {"7f0000000000 r-xp 00000000 08:01 5 /x.so", false},
        {"7f00000g0000-7f0000001000 r-xp 00000000 08:01 5 /x.so", false},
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
        if (!c.range.empty()) {
            EXPECT_EQ(mapping->range, c.range);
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
    auto in = [&](Entry file, std::vector<Entry> folders, std::optional<std::string> fuse = {},
                  std::optional<std::string> nosuid = {}) {
        return MappedCodeCheck::FileFacts{std::move(file), std::move(folders), std::move(fuse), std::move(nosuid)};
    };
    const Entry media{"/media", 0, S_IFDIR | 0755}, mediaAnn{"/media/ann", 0, S_IFDIR | 0750};
    const std::vector<Entry> onStick = {root, media, mediaAnn, {"/media/ann/STICK", 1000, S_IFDIR | 0755}};
    const std::vector<Case> cases = {
        {"a system library", in(library, {root, usr, usrLib}), 0, ""},
        {"owned by a user", in({"/usr/lib/libx.so", 1000, S_IFREG | 0755}, {root, usr, usrLib}), 0, "owned by user 1000"},
        {"writable by its group", in({"/usr/lib/libx.so", 0, S_IFREG | 0664}, {root, usr, usrLib}), 0,
         "writable by its group"},
        {"writable by others", in({"/usr/lib/libx.so", 0, S_IFREG | 0646}, {root, usr, usrLib}), 0, "writable by others"},
        {"not a regular file", in({"/usr/lib/libx.so", 0, S_IFLNK | 0777}, {root, usr, usrLib}), 0,
         "which is not a regular file"},
        {"on a file system a user mounted", in(library, {root, usr, usrLib}, "/usr/lib"), 0,
         "on a file system a user may have mounted (FUSE, /usr/lib)"},
        {"on a file system mounted nosuid, whatever owner it claims",
         in({"/media/ann/STICK/libx.so", 0, S_IFREG | 0755},
            {root, media, mediaAnn, {"/media/ann/STICK", 0, S_IFDIR | 0755}}, {}, "/media/ann/STICK"),
         0, "on a file system mounted nosuid (/media/ann/STICK)"},
        // A helper that is not root trusts its own user's files on any mount, but never one for being root's there.
        {"the helper's own user's, on a nosuid mount, for a helper not root",
         in({"/media/ann/STICK/libx.so", 1000, S_IFREG | 0755}, onStick, {}, "/media/ann/STICK"), 1000, ""},
        {"the helper's own user's, on FUSE, for a helper not root",
         in({"/media/ann/STICK/libx.so", 1000, S_IFREG | 0755}, onStick, "/media/ann/STICK"), 1000, ""},
        {"root's, on a nosuid mount, for a helper not root",
         in({"/media/ann/STICK/libx.so", 0, S_IFREG | 0755}, onStick, {}, "/media/ann/STICK"), 1000,
         "on a file system mounted nosuid (/media/ann/STICK)"},
        {"root's, on FUSE, for a helper not root",
         in({"/media/ann/STICK/libx.so", 0, S_IFREG | 0755}, onStick, "/media/ann/STICK"), 1000,
         "on a file system a user may have mounted (FUSE, /media/ann/STICK)"},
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

// A file is remembered as trusted only from a mount the kernel trusts for privilege: a device
// number comes back once its file system is gone, and FUSE, as a nosuid image, reports whatever
// inodes and change times its maker likes.
TEST(MappedCodeCheck, RemembersOnlyFilesOfMountsTheKernelTrustsForPrivilege) {
    constexpr long ext4 = 0xEF53, fuse = 0x65735546, tmpfs = 0x01021994;
    struct Case {
        const char* mount;
        long type;
        unsigned long flags;
        bool trusted;
    } cases[] = {
        {"ext4", ext4, 0, true},
        {"tmpfs, read-only and nodev", tmpfs, ST_RDONLY | ST_NODEV, true},
        {"ext4 mounted nosuid", ext4, ST_NOSUID, false},
        {"FUSE", fuse, 0, false},
        {"FUSE mounted nosuid", fuse, ST_NOSUID | ST_NODEV, false},
    };
    for (const auto& c : cases) EXPECT_EQ(MappedCodeCheck::kernelTrusts(c.type, c.flags), c.trusted) << c.mount;
}

// The mount a refusal names is found by its whole id: the table lists mounts in no order of id.
TEST(MappedCodeCheck, FindsAMountByItsWholeIdInTheMountTable) {
    const std::string table =
        "123 29 0:5 / /dev rw,nosuid shared:2 - devtmpfs udev rw\n"
        "1 0 253:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
        "12 1 0:47 / /media/ann/My\\040Stick rw,nosuid,nodev - vfat /dev/sdb1 rw\n"
        "2 1 0:48 /sub /srv/with\\134back\\011tab ro - ext4 /dev/loop0 ro\n"
        "31 1 0:49 / /mnt/last - fuse.x x rw";
    struct Case {
        std::uint64_t id;
        std::optional<std::string> point;
    } cases[] = {
        {12, "/media/ann/My Stick"},
        {123, "/dev"},
        {1, "/"},
        {2, "/srv/with\\back\ttab"},
        {31, "/mnt/last"},
        {3, std::nullopt},
        {29, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(MappedCodeCheck::mountPointIn(table, c.id), c.point) << c.id;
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

// Each rule of the check on a process whose map the test writes: the trusted program of a user
// (the requirement may name a build in a home) is itself trusted, and nothing else of that user's
// by being beside it; a path that now names another file than the mapping holds, a path that
// reaches its folder through a link, and code of a pseudo file of the kernel are refused.
TEST(MappedCodeCheck, EachRuleRefusesTheMappingItGuardsAgainst) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give the files to another user";
    UninstallFixtureFolder root;
    fs::permissions(root.path(), openFolder);
    const fs::path processes = root / "proc";
    const fs::path userFolder = root / "home/ann";
    const fs::path program = userFolder / "build/Tilio";
    const fs::path besideProgram = userFolder / "build/libtilio_core.so";
    const fs::path installed = root / "usr/lib/libinstalled.so";
    const fs::path inUsersFolder = userFolder / "plugins/libplugin.so";
    const fs::path throughLink = root / "usr/plugins/libplugin.so";
    placeFolder(root / "home", 0);
    placeFolder(userFolder, otherUser);
    placeFolder(userFolder / "build", otherUser);
    placeFolder(root / "usr", 0);
    placeFolder(root / "usr/lib", 0);
    // A folder of root's inside the user's folder, reached through a link of root's.
    placeFolder(userFolder / "plugins", 0);
    UninstallFixtureFolder::makeLink(root / "usr/plugins", userFolder / "plugins");
    ASSERT_NO_FATAL_FAILURE(placeFile(program, otherUser));
    ASSERT_NO_FATAL_FAILURE(placeFile(besideProgram, otherUser));
    ASSERT_NO_FATAL_FAILURE(placeFile(installed, 0));
    ASSERT_NO_FATAL_FAILURE(placeFile(inUsersFolder, 0));
    struct stat programFile {};
    ASSERT_EQ(::stat(program.c_str(), &programFile), 0);

    struct Mapped {
        std::string name;  // as the map names it
        fs::path held;     // empty: a pseudo file
    };
    struct Case {
        const char* process;
        std::vector<Mapped> mapped;  // besides the program
        std::string refusal;         // empty: trusted
        std::optional<unsigned long long> programAt = {};  // where the loader maps a library, unless given
    };
    const std::string user = std::to_string(otherUser);
    const std::vector<Case> cases = {
        {"the user's trusted program", {}, ""},
        {"the user's trusted program built at a fixed address", {{installed, installed}}, "", 0x400000},
        {"with a library of root's", {{installed, installed}}, ""},
        {"with a library of the user's beside the program",
         {{besideProgram, besideProgram}},
         "it runs code from " + besideProgram.string() + ", owned by user " + user},
        {"with a mapping of the user's file whose path names root's library",
         {{installed, besideProgram}},
         "it runs code from " + installed.string() + ", a path that now names another file"},
        {"with a library whose path leads through a link into the user's folder",
         {{throughLink, inUsersFolder}},
         "it runs code from " + throughLink.string() + ", which cannot be checked (Not a directory)"},
        {"with code of a pseudo file of the kernel",
         {{"anon_inode:[io_uring]", {}}},
         "it runs code from anon_inode:[io_uring], which is not a file"},
    };
    pid_t pid = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.process);
        FixtureProcess process(processes, ++pid);
        ASSERT_NO_FATAL_FAILURE(process.map(program, program, c.programAt));
        for (const auto& mapped : c.mapped) {
            if (mapped.held.empty()) {
                process.mapPseudoFile(mapped.name);
            } else {
                ASSERT_NO_FATAL_FAILURE(process.map(mapped.name, mapped.held));
            }
        }
        const MappedCodeCheck check(programFile.st_dev, programFile.st_ino, 0, nullptr, processes);
        EXPECT_EQ(refusalOf(check.check(pid)), c.refusal);
    }
}

// A module on a file system mounted nosuid is refused, the mount named, whatever owner it
// claims: a user makes such an image with owners of root's and has it mounted as a stick. The
// same file trusted on a mount that is not nosuid is refused there still, though remembered as
// trusted: a device number comes back once its file system is gone (a loop device freed, then
// taken for a user's image), with whatever inodes and times that image's maker wrote.
TEST(MappedCodeCheck, TrustsNoFileOnANosuidMountNorWhatItRememberedFromElsewhere) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can mount an image; the table of facts above has the rule";
    UninstallFixtureFolder root;
    fs::permissions(root.path(), openFolder);
    placeFolder(root / "content", otherUser);
    ASSERT_NO_FATAL_FAILURE(placeFile(root / "content/libstick.so", otherUser));
    const fs::path trustedMount = root / "mnt/image";
    const fs::path stick = root / "media/ann/STICK";
    placeFolder(trustedMount, 0);
    placeFolder(stick, 0);
    struct stat program {};
    ASSERT_EQ(::stat("/proc/self/exe", &program), 0);
    MappedCodeCheck::TrustedFiles remembered;
    const MappedCodeCheck check(program.st_dev, program.st_ino, 0, &remembered);

    helpertest::inPrivateMounts([&](bool made) {
        if (!made) GTEST_SKIP() << "no mount namespace of its own can be made here";
        helpertest::LoopMountedImage image(root / "stick.img", root / "content", trustedMount, "ro,nodev");
        if (!image.problem().empty()) GTEST_SKIP() << "no image can be loop-mounted here: " << image.problem();
        {
            ExecutableMapping mapping(trustedMount / "libstick.so");
            ASSERT_TRUE(mapping.mapped());
            EXPECT_EQ(refusalOf(check.check(::getpid())), "") << "root mounted it without nosuid";
        }
        ASSERT_EQ(::mount(trustedMount.c_str(), stick.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
        ASSERT_EQ(::mount(nullptr, stick.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr), 0)
            << std::strerror(errno);
        {
            ExecutableMapping mapping(stick / "libstick.so");
            ASSERT_TRUE(mapping.mapped());
            EXPECT_EQ(refusalOf(check.check(::getpid())), "it runs code from " + (stick / "libstick.so").string() +
                                                              ", on a file system mounted nosuid (" + stick.string() + ")");
        }
        ::umount2(stick.c_str(), MNT_DETACH);
    });
}
