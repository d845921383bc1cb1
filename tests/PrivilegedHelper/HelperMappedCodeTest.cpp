#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "HelperTestSupport.hpp"
#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Processes/ProcessProtection.hpp"
#include "Shared/HelperChannel.hpp"
#include "Shared/HelperMessageCodec.hpp"

using namespace tilio;
using tilio::fixtures::UninstallFixtureFolder;
namespace fs = std::filesystem;

namespace {
constexpr uid_t mappedCodeCaller = 65534;  // nobody

// The module the tests load, as the build made it.
fs::path builtModule() { return fs::path(TILIO_BUILD_DIR) / "libhelper_test_module.so"; }

// A copy of the module at `path`, its folder made first; both belong to `fileOwner` and `folderOwner`.
void placeModule(const fs::path& path, uid_t fileOwner, uid_t folderOwner) {
    UninstallFixtureFolder::makeFolder(path.parent_path());
    fs::copy_file(builtModule(), path, fs::copy_options::overwrite_existing);
    fs::permissions(path.parent_path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    ASSERT_EQ(::chown(path.parent_path().c_str(), folderOwner, folderOwner), 0);
    ASSERT_EQ(::chown(path.c_str(), fileOwner, fileOwner), 0);
}

// Whether the program at `path` is built to be loaded at a fixed address, not position-independent.
bool isBuiltAtAFixedAddress(const fs::path& path) {
    Elf64_Ehdr header{};
    std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(&header), sizeof header);
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_type == ET_EXEC;
}

// A root helper on a socket in a folder of its own, and callers of another user that ask it the
// version, each started as the program is and then loading a module.
class MappedCodeCallers {
public:
    struct Caller {
        const char* caller;
        fs::path module = {};  // empty: none loaded
        bool loadAfterAccept = false;
        std::string refusal = {};  // empty: answered
        // Run as root before the caller, ending in it (as `exec "$@"` does).
        std::vector<std::string> startedThrough = {};
        // Run as the caller's user, ending in it.
        std::vector<std::string> runThrough = {};
        // Left dumpable, unlike the program: a helper that is not root then checks its code too.
        bool dumpable = false;
    };

    MappedCodeCallers() {
        // Down to the socket the folders are root's and open to the caller.
        fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
        for (const char* folder : {"home", "Applications", "run"}) UninstallFixtureFolder::makeFolder(root / folder);
    }

    // Empty once the helper listens; it sees the mounts of the thread that starts it. It runs as
    // `user` (root unless told), for callers running `program` (this test program unless told).
    std::string startHelper(std::optional<uid_t> user = {}, const fs::path& program = {}) {
        if (helper) {
            helper.reset();
            fs::remove(root / "run/helper.sock");
        }
        if (user && ::chown((root / "run").c_str(), *user, *user) != 0) return std::strerror(errno);
        helper = std::make_unique<fixtures::RunningHelper>(
            root / "run", fixtures::RunningHelper::Options{root / "home", root / "Applications", program, user});
        if (!helper->startError().empty()) return helper->startError();
        fs::permissions(helper->socketPath(), fs::perms::all);
        return {};
    }

    void expect(const Caller& c) {
        SCOPED_TRACE(c.caller);
        // A plain start, with a theme chosen by name as a desktop sets it.
        std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "HOME=/nonexistent", "QT_QPA_PLATFORMTHEME=gtk3",
                                                "TILIO_HELPER_CHILD_SOCKET=" + helper->socketPath().string()};
        if (!c.module.empty()) environment.push_back("TILIO_HELPER_CHILD_MODULE=" + c.module.string());
        if (c.loadAfterAccept) environment.push_back("TILIO_HELPER_CHILD_LOAD_AFTER_ACCEPT=1");
        if (c.refusal.empty()) environment.push_back("TILIO_HELPER_CHILD_EXPECT_ANSWER=1");
        if (c.dumpable) environment.push_back("TILIO_HELPER_CHILD_DUMPABLE=1");
        std::vector<std::string> command = c.runThrough;
        for (auto& argument : helpertest::childTestCommand("HelperMappedCodeChild.DISABLED_AsksTheVersion"))
            command.push_back(std::move(argument));
        const pid_t child = helpertest::startCommandAsUser(mappedCodeCaller, std::move(command), std::move(environment),
                                                           c.startedThrough);
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << (c.refusal.empty() ? "the caller was not answered" : "the caller was answered");
        const std::string pid = std::to_string(child);
        const std::string log = helper->logText();
        if (c.refusal.empty()) {
            EXPECT_NE(log.find("Accepted connection from pid " + pid + "\n"), std::string::npos) << log;
            EXPECT_EQ(log.find("Rejected connection from pid " + pid + ":"), std::string::npos) << log;
        } else {
            EXPECT_NE(log.find("Rejected connection from pid " + pid + ": pid " + pid + " is refused: " + c.refusal + "\n"),
                      std::string::npos)
                << log;
        }
    }

    UninstallFixtureFolder root;
    std::unique_ptr<fixtures::RunningHelper> helper;
};
}  // namespace

// Run only by the tests below, as another user: a caller like the program (not dumpable, unless
// TILIO_HELPER_CHILD_DUMPABLE) that loads the module at TILIO_HELPER_CHILD_MODULE, before it
// connects or, with TILIO_HELPER_CHILD_LOAD_AFTER_ACCEPT, once the helper has accepted it, then
// asks the version. It expects an answer only with TILIO_HELPER_CHILD_EXPECT_ANSWER.
TEST(HelperMappedCodeChild, DISABLED_AsksTheVersion) {
    const char* socket = std::getenv("TILIO_HELPER_CHILD_SOCKET");
    if (!socket) GTEST_SKIP() << "only run as a child of HelperMappedCode";
    const char* module = std::getenv("TILIO_HELPER_CHILD_MODULE");
    const bool loadAfterAccept = std::getenv("TILIO_HELPER_CHILD_LOAD_AFTER_ACCEPT") != nullptr;
    if (!std::getenv("TILIO_HELPER_CHILD_DUMPABLE")) {
        ASSERT_TRUE(ProcessProtection::denyInspection().ok());
    }
    auto load = [&] {
        if (module) {
            ASSERT_NE(::dlopen(module, RTLD_NOW), nullptr) << ::dlerror();
        }
    };
    if (!loadAfterAccept) {
        ASSERT_NO_FATAL_FAILURE(load());
    }
    auto fd = HelperChannel::connect(socket);
    ASSERT_TRUE(fd.ok()) << fd.error().message;
    HelperChannel channel(*fd, HelperChannel::Clock::now() + std::chrono::seconds(30));
    bool answered = false;
    if (channel.receiveExactly(1).ok()) {
        if (loadAfterAccept) {
            ASSERT_NO_FATAL_FAILURE(load());
        }
        const auto request = HelperMessageCodec::encodeRequest(HelperVersionRequest{});
        ASSERT_TRUE(request.ok());
        answered = channel.sendAll(HelperMessageCodec::frame(*request)).ok() && channel.receiveFrame().ok();
    }
    ::close(*fd);
    EXPECT_EQ(answered, std::getenv("TILIO_HELPER_CHILD_EXPECT_ANSWER") != nullptr);
}

// The root helper serves a caller of another user only while every file of code in it is the
// program or a file only root can change. A plugin from a folder of the user's (the route of a
// touchscreen library's own plugin folder) or a library of a build in the user's folder (a shared
// build) is refused, and the log names the file, also when it is loaded after the helper
// accepted the connection; the program as users start it, and a module root installed, pass.
TEST(HelperMappedCode, ServesOnlyCallersWhoseCodeOnlyRootCanChange) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can start a caller as another user";
    ASSERT_TRUE(fs::exists(builtModule())) << builtModule();
    MappedCodeCallers callers;
    ASSERT_EQ(callers.startHelper(), "");
    const UninstallFixtureFolder& root = callers.root;

    const fs::path installed = root / "lib/plugins/libinstalled.so";
    const fs::path inUsersFolder = root / "touchscreen-plugins/libinput-raw.so";
    const fs::path ofUsersBuild = root / "build/libtilio_core.so";
    UninstallFixtureFolder::makeFolder(installed.parent_path().parent_path());
    ASSERT_NO_FATAL_FAILURE(placeModule(installed, 0, 0));
    ASSERT_NO_FATAL_FAILURE(placeModule(inUsersFolder, 0, mappedCodeCaller));
    ASSERT_NO_FATAL_FAILURE(placeModule(ofUsersBuild, mappedCodeCaller, mappedCodeCaller));
    const std::string user = std::to_string(mappedCodeCaller);

    const std::vector<MappedCodeCallers::Caller> cases = {
        {"the program as users start it", {}, false, ""},
        {"with a module root installed", installed, false, ""},
        {"with a plugin of root's from a folder of the user's", inUsersFolder, false,
         "it runs code from " + inUsersFolder.string() + ", in a folder owned by user " + user + " (" +
             inUsersFolder.parent_path().string() + ")"},
        {"with a library of the user's own build", ofUsersBuild, false,
         "it runs code from " + ofUsersBuild.string() + ", owned by user " + user},
        {"loading that library once accepted", ofUsersBuild, true,
         "it runs code from " + ofUsersBuild.string() + ", owned by user " + user},
    };
    for (const auto& c : cases) callers.expect(c);
    EXPECT_TRUE(callers.helper->isRunning());
}

// A user can make an ext4 image whose files claim root as their owner, and have the desktop's
// disk service mount it as a stick of theirs (ro,nosuid,nodev under /media/<user>): a module
// from it is refused, and the log names the mount.
TEST(HelperMappedCode, RefusesAModuleFromAStickOfTheUsersWhateverOwnerItClaims) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can mount an image and start a caller as another user";
    MappedCodeCallers callers;
    const UninstallFixtureFolder& root = callers.root;
    const fs::path stick = root / "media" / std::to_string(mappedCodeCaller) / "STICK";
    UninstallFixtureFolder::makeFolder(stick);
    for (fs::path folder = stick; folder != root.path(); folder = folder.parent_path())
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    ASSERT_NO_FATAL_FAILURE(placeModule(root / "content/libstick.so", mappedCodeCaller, mappedCodeCaller));

    helpertest::inPrivateMounts([&](bool made) {
        if (!made) GTEST_SKIP() << "no mount namespace of its own can be made here";
        helpertest::LoopMountedImage image(root / "stick.img", root / "content", stick, "ro,nosuid,nodev");
        if (!image.problem().empty()) GTEST_SKIP() << "no image can be loop-mounted here: " << image.problem();
        ASSERT_EQ(callers.startHelper(), "");
        callers.expect({"with a module from the stick", stick / "libstick.so", false,
                        "it runs code from " + (stick / "libstick.so").string() + ", on a file system mounted nosuid (" +
                            stick.string() + ")"});
        callers.helper.reset();
    });
}

// In a mount namespace of its own a caller can put a file of its user's over the path of a module
// root installed, and load it: the path its memory map gives names root's module, the mapping the
// user's file. The helper judges the file the mapping holds.
TEST(HelperMappedCode, RefusesAMappingWhosePathNamesAnotherFileThanItHolds) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can start a caller as another user";
    if (auto probe = helpertest::runTool("/usr/bin/unshare", {"--mount", "--propagation", "private", "true"}); !probe.empty())
        GTEST_SKIP() << "no mount namespace of its own can be made here (" << probe
                     << "); the table of facts in MappedCodeCheck has the rule";
    MappedCodeCallers callers;
    ASSERT_EQ(callers.startHelper(), "");
    const UninstallFixtureFolder& root = callers.root;
    const fs::path installed = root / "lib/plugins/libinstalled.so";
    const fs::path usersOwn = root / "build/libinstalled.so";
    UninstallFixtureFolder::makeFolder(installed.parent_path().parent_path());
    ASSERT_NO_FATAL_FAILURE(placeModule(installed, 0, 0));
    ASSERT_NO_FATAL_FAILURE(placeModule(usersOwn, mappedCodeCaller, mappedCodeCaller));
    callers.expect({"with the user's file mounted over root's module",
                    installed,
                    false,
                    "it runs code from " + installed.string() + ", a path that now names another file",
                    {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                     "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"", "sh", usersOwn.string(), installed.string()}});
    EXPECT_TRUE(callers.helper->isRunning());
}

// A program built at a fixed address (not position-independent) is mapped low, where the memory map
// writes each range with leading zeros ("00400000-0041f000") that the names in map_files leave out:
// recorded as the program, it is served as any other.
TEST(HelperMappedCode, ServesAProgramBuiltAtAFixedAddress) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can start a caller as another user";
    const fs::path program = fs::path(TILIO_BUILD_DIR) / "helper_test_fixed_address_caller";
    ASSERT_TRUE(isBuiltAtAFixedAddress(program)) << program << " was built position-independent";
    MappedCodeCallers callers;
    ASSERT_EQ(callers.startHelper({}, program), "");
    const fs::path request = callers.root / "run/request", replies = callers.root / "run/replies";
    const auto version = HelperMessageCodec::encodeRequest(HelperVersionRequest{});
    ASSERT_TRUE(version.ok());
    UninstallFixtureFolder::writeFile(request, HelperMessageCodec::frame(*version));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, request.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, replies.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t child = helpertest::startCommandAsUser(mappedCodeCaller, {program, callers.helper->socketPath()},
                                                       {"PATH=/usr/bin:/bin"}, {}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string log = callers.helper->logText();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the caller was not accepted\n" << log;
    EXPECT_NE(log.find("Accepted connection from pid " + std::to_string(child) + "\n"), std::string::npos) << log;

    const std::string sent = AtomicFile::read(replies, 1024 * 1024).valueOr("");
    ASSERT_GT(sent.size(), 1 + HelperMessageCodec::headerBytes);
    EXPECT_EQ(sent[0], HelperMessageCodec::acceptByte);
    const auto payload = std::string_view(sent).substr(1 + HelperMessageCodec::headerBytes);
    const auto reply = HelperMessageCodec::decodeReply(HelperVersionRequest{}, payload);
    ASSERT_TRUE(reply.ok()) << reply.error().message;
    EXPECT_EQ(std::get<std::string>(*reply), TilioPrivilegedHelper::version);
}

// Whoever makes a user namespace may trace every process in it, also one that denies inspection:
// the program a user starts in a user namespace of their own (where its entries in /proc are
// root's, as if it were protected) can be given code at any time, and is refused. A mount
// namespace of its own, which only root can make in the helper's user namespace, gives its user
// no such right: the program started in one is served, its code checked as anywhere.
TEST(HelperCallerNamespaces, RefusesTheProgramInAUserNamespaceOfItsUsersOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can start a caller as another user";
    const std::string user = std::to_string(mappedCodeCaller);
    const std::vector<std::string> ownUserNamespace = {"/usr/bin/unshare", "--user", "--map-user=" + user,
                                                       "--map-group=" + user};
    std::vector<std::string> probe = {"--reuid=" + user, "--regid=" + user, "--clear-groups"};
    probe.insert(probe.end(), ownUserNamespace.begin(), ownUserNamespace.end());
    probe.push_back("/bin/true");
    if (auto made = helpertest::runTool("/usr/bin/setpriv", probe); !made.empty())
        GTEST_SKIP() << "an ordinary user can make no user namespace here (" << made
                     << "); the table in CallerProcessState has the rule";
    MappedCodeCallers callers;
    ASSERT_EQ(callers.startHelper(), "");
    std::vector<MappedCodeCallers::Caller> cases = {
        {.caller = "the program started normally"},
        {.caller = "the program started in a user namespace of its user's",
         .refusal = "it runs in a user namespace of its own",
         .runThrough = ownUserNamespace},
    };
    if (helpertest::runTool("/usr/bin/unshare", {"--mount", "--propagation", "private", "true"}).empty())
        cases.push_back({.caller = "the program started in a mount namespace root made for it",
                         .startedThrough = {"/usr/bin/unshare", "--mount", "--propagation", "private"}});
    for (const auto& c : cases) callers.expect(c);
    EXPECT_TRUE(callers.helper->isRunning());
}

// The owner a file claims on a mount made nosuid is whatever the media's maker wrote, so a file
// there is never trusted for being root's. A helper run as the user (the trial helper of a sample
// home, the tests' own) trusts that user's own files on it, which it could change itself: a build
// folder on a nosuid /tmp or /home works as anywhere.
TEST(HelperMappedCode, AHelperRunAsTheUserTrustsItsOwnFilesOnANosuidMount) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can mount and start a helper and callers as another user";
    MappedCodeCallers callers;
    const UninstallFixtureFolder& root = callers.root;
    const fs::path content = root / "content", mounted = root / "nosuid";
    ASSERT_NO_FATAL_FAILURE(placeModule(content / "libown.so", mappedCodeCaller, mappedCodeCaller));
    ASSERT_NO_FATAL_FAILURE(placeModule(content / "libroots.so", 0, mappedCodeCaller));
    UninstallFixtureFolder::makeFolder(mounted);
    const std::string onNosuid = ", on a file system mounted nosuid (" + mounted.string() + ")";

    helpertest::inPrivateMounts([&](bool made) {
        if (!made) GTEST_SKIP() << "no mount namespace of its own can be made here";
        ASSERT_EQ(::mount(content.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
        ASSERT_EQ(::mount(nullptr, mounted.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_NOSUID, nullptr), 0)
            << std::strerror(errno);
        ASSERT_EQ(callers.startHelper(mappedCodeCaller), "");
        // Left dumpable: a helper run as the user checks the code only of a caller it can look into.
        const std::vector<MappedCodeCallers::Caller> asTheUser = {
            {.caller = "with the user's own module", .module = mounted / "libown.so", .dumpable = true},
            {.caller = "with a module of root's", .module = mounted / "libroots.so",
             .refusal = "it runs code from " + (mounted / "libroots.so").string() + onNosuid, .dumpable = true},
        };
        for (const auto& c : asTheUser) callers.expect(c);
        ASSERT_EQ(callers.startHelper(), "");
        callers.expect({.caller = "with a module of root's, the helper root", .module = mounted / "libroots.so",
                        .refusal = "it runs code from " + (mounted / "libroots.so").string() + onNosuid});
        callers.helper.reset();
        ::umount2(mounted.c_str(), MNT_DETACH);
    });
}
