#pragma once

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Logger.hpp"
#include "Platform/Processes/CommandRunner.hpp"
#include "PrivilegedHelper/HelperListener.hpp"
#include "Services/SocketPrivilegedHelperClient.hpp"
#include "Shared/HelperClientRequirement.hpp"
#include "Shared/TilioPrivilegedHelper.hpp"
#include "fixtures/RunningHelper.hpp"
#include "fixtures/UninstallFixtureFolder.hpp"

namespace tilio::helpertest {

// A temporary root with the home, Applications and run folders a forked listener serves.
struct ListenerRoot : fixtures::UninstallFixtureFolder {
    ListenerRoot() {
        for (const char* folder : {"home", "Applications", "run"}) makeFolder(*this / folder);
    }
};

// A listener serving root/home and root/Applications to this test program on
// root/run/helper.sock, logging to root/run/helper.log, from a forked child of
// the test, so that what the test puts in `options` (who counts as which user,
// a clock) reaches it. The three folders must exist. Killed when dropped.
class ForkedListener {
public:
    ForkedListener(const std::filesystem::path& root, HelperListener::Options options) : root_(root) {
        auto listening = HelperListener::bindSocket(socket());
        if (!listening) {
            startError_ = listening.error().message;
            return;
        }
        pid_ = ::fork();
        if (pid_ < 0) startError_ = std::string("fork: ") + std::strerror(errno);
        if (pid_ != 0) return;
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        static Logger logger(std::string(TilioPrivilegedHelper::label), root / "run" / "helper.log");
        Logger::setShared(&logger);
        options.applicationsRoot = root / "Applications";
        options.homeOverride = root / "home";
        HelperListener(std::move(*listening),
                       HelperClientRequirement::forProgram(std::filesystem::read_symlink("/proc/self/exe")),
                       std::move(options))
            .run();
    }
    ~ForkedListener() {
        if (pid_ > 0) ::kill(pid_, SIGKILL), ::waitpid(pid_, nullptr, 0);
    }
    ForkedListener(const ForkedListener&) = delete;
    ForkedListener& operator=(const ForkedListener&) = delete;

    // Empty once it listens; otherwise why it does not.
    const std::string& startError() const { return startError_; }
    pid_t pid() const { return pid_; }
    std::filesystem::path socket() const { return root_ / "run" / "helper.sock"; }

private:
    std::filesystem::path root_;
    pid_t pid_ = -1;
    std::string startError_;
};

// A temporary machine: root/home/bob as the data user's home, root/Applications,
// and the helper serving them on a socket in root/run for this test program.
class HelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::UninstallFixtureFolder::makeFolder(home());
        fixtures::UninstallFixtureFolder::makeFolder(applications());
        fixtures::UninstallFixtureFolder::makeFolder(root / "run");
        helper = std::make_unique<fixtures::RunningHelper>(root / "run",
                                                           fixtures::RunningHelper::Options{home(), applications(), {}, {}});
        ASSERT_EQ(helper->startError(), "");
    }

    std::filesystem::path home() const { return root / "home" / "bob"; }
    std::filesystem::path applications() const { return root / "Applications"; }
    SocketPrivilegedHelperClient client(double timeoutSeconds = 30.0) const {
        SocketPrivilegedHelperClient::Options options;
        options.socketPath = helper->socketPath().string();
        options.versionTimeoutSeconds = timeoutSeconds;
        options.operationTimeoutSeconds = timeoutSeconds;
        return SocketPrivilegedHelperClient(options);
    }

    fixtures::UninstallFixtureFolder root;
    std::unique_ptr<fixtures::RunningHelper> helper;
};

// `command` started as `user` with `environment` (and the sanitizers' settings), by way of
// `startedThrough`: commands run as root that end in starting it, as `exec "$@"` does. -1 when it
// could not start.
inline pid_t startCommandAsUser(uid_t user, std::vector<std::string> command, std::vector<std::string> environment,
                                std::vector<std::string> startedThrough = {},
                                const posix_spawn_file_actions_t* actions = nullptr) {
    for (const char* kept : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(kept)) environment.push_back(std::string(kept) + "=" + value);
    const std::string id = std::to_string(user);
    std::vector<std::string> arguments = std::move(startedThrough);
    for (std::string argument :
         {std::string("/usr/bin/setpriv"), "--reuid=" + id, "--regid=" + id, std::string("--clear-groups")})
        arguments.push_back(std::move(argument));
    arguments.insert(arguments.end(), std::make_move_iterator(command.begin()), std::make_move_iterator(command.end()));
    std::vector<char*> argv, envp;
    for (auto& argument : arguments) argv.push_back(argument.data());
    for (auto& entry : environment) envp.push_back(entry.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t child = -1;
    if (::posix_spawn(&child, argv[0], actions, nullptr, argv.data(), envp.data()) != 0) return -1;
    return child;
}

// This test program, running only the disabled test `childTest`.
inline std::vector<std::string> childTestCommand(const std::string& childTest) {
    return {std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + childTest,
            "--gtest_also_run_disabled_tests"};
}

// This test program started again as `user`, running only the disabled test `childTest`, as
// startCommandAsUser starts a command.
inline pid_t startAsUser(uid_t user, const std::string& childTest, std::vector<std::string> environment,
                         std::vector<std::string> startedThrough = {},
                         const posix_spawn_file_actions_t* actions = nullptr) {
    return startCommandAsUser(user, childTestCommand(childTest), std::move(environment), std::move(startedThrough),
                              actions);
}

// Runs `body` on a thread of its own in a mount namespace of its own: what it mounts is seen only by
// that thread and the processes it starts, and goes when they end. `body` is told whether the
// namespace could be made (the kernel or the test's rights may not allow one); it mounts nothing
// when it could not.
inline void inPrivateMounts(const std::function<void(bool made)>& body) {
    std::thread([&] {
        // Nothing mounted in it may reach the namespace of the rest of the machine.
        body(::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0);
    }).join();
}

// How long a tool a test runs for itself may take: far beyond the desktop tools' deadline, as a
// loaded machine may need to make an image, yet well inside the 300 s scripts/test gives a test,
// so that a tool that hangs fails the test with its own message rather than as a timeout.
inline constexpr std::chrono::minutes toolDeadline{4};
static_assert(toolDeadline <= std::chrono::seconds(300) - std::chrono::seconds(60),
              "a tool that hangs must end before the test does");

// The text of what went wrong, or empty when `executable` ran and succeeded. A tool ended at its
// deadline is also a test failure, so that a caller that skips for it still fails.
inline std::string runTool(const std::string& executable, const std::vector<std::string>& arguments) {
    if (::access(executable.c_str(), X_OK) != 0) return executable + " is not installed";
    auto ran = ProcessCommandRunner(toolDeadline).run(executable, arguments);
    if (!ran) return ran.error().message;
    if (ran->endedAtDeadline) {
        const std::string late = executable + " did not finish within " + std::to_string(toolDeadline.count()) + " min";
        ADD_FAILURE() << late;
        return late;
    }
    if (ran->terminationStatus != 0)
        return executable + " failed with status " + std::to_string(ran->terminationStatus) + ": " +
               (ran->errorOutput.empty() ? ran->output : ran->errorOutput);
    return {};
}

// An ext4 image a user made of `content` (their own files), claiming root as the owner of each
// of its top-level entries as e2fsprogs lets anyone claim it, loop-mounted at `mountPoint` with
// `options`: the way the desktop's disk service mounts a user's stick is "ro,nosuid,nodev".
// Unmounted when dropped. Only root may mount it, and only in a mount namespace of its own.
class LoopMountedImage {
public:
    LoopMountedImage(const std::filesystem::path& image, const std::filesystem::path& content,
                     const std::filesystem::path& mountPoint, const std::string& options)
        : mountPoint_(mountPoint) {
        problem_ = runTool("/usr/sbin/mke2fs", {"-q", "-F", "-t", "ext4", "-d", content.string(), "-E", "root_owner=0:0",
                                                image.string(), "8M"});
        for (const auto& entry : std::filesystem::directory_iterator(content)) {
            if (!problem_.empty()) return;
            const std::string name = "/" + entry.path().filename().string();
            for (const char* field : {"uid", "gid"})
                if (problem_.empty())
                    problem_ = runTool("/usr/sbin/debugfs",
                                       {"-w", "-R", "set_inode_field " + name + " " + field + " 0", image.string()});
        }
        if (!problem_.empty()) return;
        problem_ = runTool("/usr/bin/mount", {"-o", "loop," + options, image.string(), mountPoint.string()});
        mounted_ = problem_.empty();
        for (const auto& entry : std::filesystem::directory_iterator(content)) {
            struct stat claimed {};
            const auto onImage = mountPoint / entry.path().filename();
            if (mounted_ && (::stat(onImage.c_str(), &claimed) != 0 || claimed.st_uid != 0))
                ADD_FAILURE() << onImage << " does not claim root as its owner";
        }
    }
    ~LoopMountedImage() {
        if (mounted_) ::umount2(mountPoint_.c_str(), MNT_DETACH);
    }
    LoopMountedImage(const LoopMountedImage&) = delete;
    LoopMountedImage& operator=(const LoopMountedImage&) = delete;

    // Empty once it is mounted; otherwise why it is not.
    const std::string& problem() const { return problem_; }

private:
    std::filesystem::path mountPoint_;
    bool mounted_ = false;
    std::string problem_;
};

}  // namespace tilio::helpertest
