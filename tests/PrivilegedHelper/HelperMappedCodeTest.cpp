#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "HelperTestSupport.hpp"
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
}  // namespace

// Run only by the test below, as another user: a caller like the program (not dumpable) that
// loads the module at TILIO_HELPER_CHILD_MODULE, before it connects or, with
// TILIO_HELPER_CHILD_LOAD_AFTER_ACCEPT, once the helper has accepted it, then asks the version.
// It expects an answer only with TILIO_HELPER_CHILD_EXPECT_ANSWER.
TEST(HelperMappedCodeChild, DISABLED_AsksTheVersion) {
    const char* socket = std::getenv("TILIO_HELPER_CHILD_SOCKET");
    if (!socket) GTEST_SKIP() << "only run as a child of HelperMappedCode";
    const char* module = std::getenv("TILIO_HELPER_CHILD_MODULE");
    const bool loadAfterAccept = std::getenv("TILIO_HELPER_CHILD_LOAD_AFTER_ACCEPT") != nullptr;
    ASSERT_TRUE(ProcessProtection::denyInspection().ok());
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
    UninstallFixtureFolder root;
    // Down to the socket the folders are root's and open to the caller.
    fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    for (const char* folder : {"home", "Applications", "run"}) UninstallFixtureFolder::makeFolder(root / folder);
    fixtures::RunningHelper helper(root / "run", {root / "home", root / "Applications", {}, {}});
    ASSERT_EQ(helper.startError(), "");
    fs::permissions(helper.socketPath(), fs::perms::all);

    const fs::path installed = root / "lib/plugins/libinstalled.so";
    const fs::path inUsersFolder = root / "touchscreen-plugins/libinput-raw.so";
    const fs::path ofUsersBuild = root / "build/libtilio_core.so";
    UninstallFixtureFolder::makeFolder(installed.parent_path().parent_path());
    ASSERT_NO_FATAL_FAILURE(placeModule(installed, 0, 0));
    ASSERT_NO_FATAL_FAILURE(placeModule(inUsersFolder, 0, mappedCodeCaller));
    ASSERT_NO_FATAL_FAILURE(placeModule(ofUsersBuild, mappedCodeCaller, mappedCodeCaller));
    const std::string user = std::to_string(mappedCodeCaller);

    struct Case {
        const char* caller;
        fs::path module;  // empty: none loaded
        bool loadAfterAccept;
        std::string refusal;  // empty: answered
    };
    const std::vector<Case> cases = {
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caller);
        // A plain start, with a theme chosen by name as a desktop sets it.
        std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "HOME=/nonexistent", "QT_QPA_PLATFORMTHEME=gtk3",
                                                "TILIO_HELPER_CHILD_SOCKET=" + helper.socketPath().string()};
        for (const char* kept : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
            if (const char* value = std::getenv(kept)) environment.push_back(std::string(kept) + "=" + value);
        if (!c.module.empty()) environment.push_back("TILIO_HELPER_CHILD_MODULE=" + c.module.string());
        if (c.loadAfterAccept) environment.push_back("TILIO_HELPER_CHILD_LOAD_AFTER_ACCEPT=1");
        if (c.refusal.empty()) environment.push_back("TILIO_HELPER_CHILD_EXPECT_ANSWER=1");
        std::vector<std::string> arguments = {"/usr/bin/setpriv",
                                              "--reuid=" + user,
                                              "--regid=" + user,
                                              "--clear-groups",
                                              fs::read_symlink("/proc/self/exe").string(),
                                              "--gtest_filter=HelperMappedCodeChild.DISABLED_AsksTheVersion",
                                              "--gtest_also_run_disabled_tests"};
        std::vector<char*> argv, envp;
        for (auto& argument : arguments) argv.push_back(argument.data());
        for (auto& entry : environment) envp.push_back(entry.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        pid_t child = -1;
        ASSERT_EQ(::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << (c.refusal.empty() ? "the caller was not answered" : "the caller was answered");
        const std::string pid = std::to_string(child);
        const std::string log = helper.logText();
        if (c.refusal.empty()) {
            EXPECT_NE(log.find("Accepted connection from pid " + pid + "\n"), std::string::npos) << log;
            EXPECT_EQ(log.find("Rejected connection from pid " + pid + ":"), std::string::npos) << log;
        } else {
            EXPECT_NE(log.find("Rejected connection from pid " + pid + ": pid " + pid + " is refused: " + c.refusal + "\n"),
                      std::string::npos)
                << log;
        }
    }
    EXPECT_TRUE(helper.isRunning());
}
