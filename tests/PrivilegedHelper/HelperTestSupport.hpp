#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "Platform/Logger.hpp"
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

}  // namespace tilio::helpertest
