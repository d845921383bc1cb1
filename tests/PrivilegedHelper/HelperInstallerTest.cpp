/*
 * Tests that installing the privileged helper through the socket client writes the helper program,
 * its systemd service and socket units and the client requirement below a chosen root folder, and
 * that refused authorization and a missing root are reported as distinct error kinds. Each test
 * builds a client with installingClient, calls installHelper, then reads the written files back
 * through contents.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "PrivilegedHelper/HelperInstaller.hpp"
#include "Services/SocketPrivilegedHelperClient.hpp"
#include "Shared/HelperClientRequirement.hpp"
#include "fixtures/RunningHelper.hpp"
#include "fixtures/UninstallFixtureFolder.hpp"

using namespace tilio;
using tilio::fixtures::UninstallFixtureFolder;
namespace fs = std::filesystem;

namespace {
// Reads the whole file as bytes; an unreadable or missing file gives an empty string, so the find
// checks below fail instead of throwing.
std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

SocketPrivilegedHelperClient installingClient(const fs::path& tool, const fs::path& prefix) {
    SocketPrivilegedHelperClient::Options options;
    options.authorizationTool = tool;
    options.helperProgram = fixtures::RunningHelper::program();
    // The client program is this test binary, so the recorded requirement must match
    // forProgram("/proc/self/exe") at the end of the first test.
    options.clientProgram = fs::read_symlink("/proc/self/exe");
    options.installPrefix = prefix;
    return SocketPrivilegedHelperClient(options);
}
}  // namespace

TEST(HelperInstaller, InstallsTheHelperItsUnitsAndTheRequirementBelowARootFolder) {
    UninstallFixtureFolder root;
    // The client runs the installer through the authorization tool; here a plain one.
    auto installed = installingClient("/usr/bin/env", root.path()).installHelper();
    ASSERT_TRUE(installed.ok()) << installed.error().description();

    const auto layout = HelperInstaller::layout();
    // The layout paths are absolute; relative_path drops the leading slash, since joining an
    // absolute path onto root would discard root.
    const fs::path program = root / layout.helperProgram.relative_path();
    EXPECT_EQ(program, root / "usr/local/libexec/tilio/com.brenvik.Tilio.PrivilegedHelper");
    EXPECT_EQ(contents(program), contents(fixtures::RunningHelper::program()));
    struct stat info {};
    ASSERT_EQ(::stat(program.c_str(), &info), 0);
    // Masking with 0777 drops the file-type bits, leaving only the permissions, expected as
    // rwxr-xr-x.
    EXPECT_EQ(info.st_mode & 0777, 0755u);

    const std::string service = contents(root / "etc/systemd/system/com.brenvik.Tilio.PrivilegedHelper.service");
    EXPECT_NE(service.find("ExecStart=/usr/local/libexec/tilio/com.brenvik.Tilio.PrivilegedHelper --requirement "
                           "/etc/tilio/com.brenvik.Tilio.PrivilegedHelper.requirement\n"),
              std::string::npos)
        << service;
    const std::string socket = contents(root / "etc/systemd/system/com.brenvik.Tilio.PrivilegedHelper.socket");
    EXPECT_NE(socket.find("ListenStream=/run/com.brenvik.Tilio.PrivilegedHelper.sock\n"), std::string::npos) << socket;
    EXPECT_NE(socket.find("PassCredentials=yes\n"), std::string::npos) << socket;

    auto recorded = HelperClientRequirement::read(root / "etc/tilio/com.brenvik.Tilio.PrivilegedHelper.requirement");
    ASSERT_TRUE(recorded.ok()) << recorded.error().message;
    EXPECT_EQ(*recorded, *HelperClientRequirement::forProgram("/proc/self/exe"));

    // Installing again is the update: every file is replaced in place.
    ASSERT_TRUE(installingClient("/usr/bin/env", root.path()).installHelper().ok());
    EXPECT_EQ(contents(program), contents(fixtures::RunningHelper::program()));
}

TEST(HelperInstaller, ReportsRefusedAuthorizationAndFailedInstallation) {
    UninstallFixtureFolder root;
    // Each pass writes a tool script that exits with that status; both statuses must map to
    // authorizationFailed, with the status in the message.
    for (int code : {126, 127}) {
        const fs::path tool = root / ("refuse-" + std::to_string(code));
        UninstallFixtureFolder::writeFile(tool, "#!/bin/sh\nexit " + std::to_string(code) + "\n");
        // owner_all makes the script executable, so the status comes from the script itself.
        fs::permissions(tool, fs::perms::owner_all);
        auto result = installingClient(tool, root.path()).installHelper();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, TilioPrivilegedHelperClientError::Kind::authorizationFailed);
        EXPECT_EQ(result.error().description(),
                  "Administrator authorization failed with status " + std::to_string(code) + ".");
    }

    auto missingRoot = installingClient("/usr/bin/env", root / "no-such-root").installHelper();
    ASSERT_FALSE(missingRoot.ok());
    EXPECT_EQ(missingRoot.error().kind, TilioPrivilegedHelperClientError::Kind::blessFailed);
    EXPECT_EQ(missingRoot.error().description(), "The install root " + (root / "no-such-root").string() + " is not a folder.");
    // A missing root must leave nothing behind, not even a partial usr tree.
    EXPECT_FALSE(fs::exists(root / "usr"));
}
