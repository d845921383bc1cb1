#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "Services/SocketPrivilegedHelperClient.hpp"
#include "fixtures/RunningHelper.hpp"
#include "fixtures/UninstallFixtureFolder.hpp"

namespace tilio::helpertest {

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
