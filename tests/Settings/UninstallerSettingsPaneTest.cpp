/*
 * Drives the uninstaller settings pane through a fixture that opens it with a scripted helper
 * client and a switchable full-disk-access probe, then reads the pane's title, description, button
 * and status line. The scripted client answers each version query from a queue, so a test lines up
 * answers before the calls that use them. Holding the scheduler's background work keeps an install
 * or query pending, so a test can look at the busy state, and settle then runs the queued work and
 * delivers its results. The helper-setup model is reached through the controller, not the pane,
 * which is how the last install test sees an installation survive a rebuilt pane.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <deque>
#include <filesystem>
#include <fstream>

#include "App/TilioActivationController.hpp"
#include "SettingsPaneFixture.hpp"
#include "Services/SocketPrivilegedHelperClient.hpp"
#include "Views/Settings/Core/HelperSetupModel.hpp"
#include "Views/Settings/UninstallerSettingsPane.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

// A helper client whose answers the test sets; calls run on the scheduler's background queue.
struct ScriptedHelperClient final : TilioPrivilegedHelperClient {
    // Answers for successive installedHelperVersion calls, oldest first; each call removes one, so
    // the tests below push one answer for the query made on opening and one for the query that
    // follows an install.
    std::deque<Result<std::string, Error>> versions;
    // What installHelper returns; a test sets an Error here to make the install fail.
    Result<bool, Error> installOutcome = true;
    // Counts installHelper calls so tests can show that repeated button presses start only one
    // installation.
    int installs = 0;
    Result<bool, Error> installHelper() override {
        ++installs;
        return installOutcome;
    }
    Result<std::string, Error> installedHelperVersion() override {
        // An empty queue reports connectionFailed, the same kind of error the first status case
        // uses for a missing helper.
        if (versions.empty()) return Error{Error::Kind::connectionFailed, 0, "no helper"};
        auto next = versions.front();
        versions.pop_front();
        return next;
    }
    // Trash and removal are not exercised by these tests; both report success with empty results.
    Result<std::string, Error> moveApplicationToTrash(const std::string&) override { return std::string(); }
    Result<TilioHelperRemovalResult, Error> removeItems(const std::vector<std::string>&) override {
        return TilioHelperRemovalResult{};
    }
};

struct UninstallerFixture : SettingsPaneFixture {
    // Shared so the test keeps a handle for scripting answers after the services hold the client.
    std::shared_ptr<ScriptedHelperClient> client = std::make_shared<ScriptedHelperClient>();
    // Read by the probe lambda on every call, so changing it later changes what the next probe
    // reports.
    bool access = true;
    explicit UninstallerFixture(const char* language = "english") : SettingsPaneFixture(language) {}
    // Answers the client must give while the pane opens have to be queued before this call.
    void openPane() {
        auto services = baseServices();
        services.helperClient = client;
        // Captures this, so the fixture must outlive any probe the pane makes.
        services.fullDiskAccess = [this] { return access; };
        open(services, SettingsPane::uninstaller);
    }
    UninstallerSettingsPane& pane() { return SettingsPaneFixture::pane<UninstallerSettingsPane>(); }
    HelperSetupModel& model() { return controller->helperSetup(); }
};

}  // namespace

TEST(UninstallerSettingsPane, HelperStatusTextsForEachInstalledVersion) {
    using Error = TilioPrivilegedHelperClientError;
    struct Case {
        std::optional<std::string> version;
        const char *title, *description, *button, *status;
    } cases[] = {
        {std::nullopt, "Advanced uninstall is not enabled",
         "Install the helper once to remove root-owned and Mac App Store apps without repeated administrator prompts.",
         "Install Helper", "Helper is not installed."},
        {"1.0.9", "Advanced uninstall update available", "Helper version 1.0.9 is installed. Version 1.1 is available.",
         "Update Helper", ""},
        {"1.1", "Advanced uninstall is enabled", "Helper version 1.1 is installed.", nullptr, ""},
        {"1.10", "Advanced uninstall is enabled", "Helper version 1.10 is installed.", nullptr, ""},
    };
    // Each case builds a fresh fixture so queued answers and pane state never carry over between
    // cases.
    for (const auto& c : cases) {
        UninstallerFixture f;
        // A version string means an installed helper; otherwise a connection failure means none is
        // installed.
        if (c.version) f.client->versions.push_back(*c.version);
        else f.client->versions.push_back(Error{Error::Kind::connectionFailed, 0, "refused"});
        f.openPane();
        EXPECT_EQ(f.pane().helperTitle(), c.title);
        EXPECT_EQ(f.pane().helperDescription(), c.description);
        // A pane without a helper button compares as "(none)", matching a null button in the case
        // table, as in the two enabled cases.
        EXPECT_EQ(f.pane().helperButton() ? f.pane().helperButton()->text().toStdString() : std::string("(none)"),
                  c.button ? c.button : "(none)");
        EXPECT_EQ(f.pane().statusLine(), c.status);
        // Prints one row of the case table to standard output for whoever reads the test log.
        std::printf("| %-6s | %-36s | %-15s | %s\n", c.version.value_or("none").c_str(), c.title,
                    c.button ? c.button : "-", c.status);
        writeScreenshot(f.window().grab(), "settings-uninstaller-" + c.version.value_or("none"));
    }
}

TEST(UninstallerSettingsPane, InstallShowsProgressThenTheNewVersionOrTheErrorInRed) {
    UninstallerFixture f;
    f.client->versions.push_back(std::string("1.0"));
    f.openPane();
    // Holding background work keeps the install pending so the busy state can be checked.
    f.scheduler.holdBackgroundWork(true);
    f.pane().helperButton()->click();
    // The second press comes while the first install is still pending; the count check below
    // expects it to start nothing.
    f.pane().helperButton()->click();
    // With background work held, settling cannot finish the install, so the model must still
    // report installing.
    f.settle();
    EXPECT_TRUE(f.model().isInstallingHelper());
    EXPECT_EQ(f.pane().statusLine(), "Waiting for administrator authorization...");
    EXPECT_FALSE(f.pane().helperButton()->isEnabled());
    // Queued before release: the version query after the install reads this answer and the title
    // turns to enabled.
    f.client->versions.push_back(std::string("1.1"));
    f.scheduler.holdBackgroundWork(false);
    f.settle();
    EXPECT_EQ(f.client->installs, 1) << "two presses, one installation";
    EXPECT_EQ(f.pane().helperTitle(), "Advanced uninstall is enabled");
    EXPECT_EQ(f.pane().statusLine(), "");

    UninstallerFixture refused;
    refused.client->versions.push_back(std::string("1.0"));
    refused.openPane();
    // Only installHelper reads this outcome, so the opening version query already got its 1.0
    // answer.
    refused.client->installOutcome = TilioPrivilegedHelperClientError{
        TilioPrivilegedHelperClientError::Kind::authorizationFailed, -60006, ""};
    refused.pane().helperButton()->click();
    refused.settle();
    // No new version was read, so the title stays at update-available, which 1.0 gave on opening.
    EXPECT_EQ(refused.pane().helperTitle(), "Advanced uninstall update available") << "as before it started";
    // statusMessageIsError is what the test name calls showing the error in red.
    EXPECT_TRUE(refused.model().statusMessageIsError());
    EXPECT_FALSE(refused.pane().statusLine().isEmpty());
    EXPECT_TRUE(refused.pane().helperButton()->isEnabled());
}

// Without a polkit agent the pane used to say only "...failed with status 127.".
TEST(UninstallerSettingsPane, AFailedAuthorizationShowsWhatPkexecPrinted) {
    UninstallerFixture f;
    // A script named pkexec in the fixture home that writes a message to standard error and exits
    // with status 127.
    const auto pkexec = f.home / "pkexec";
    std::ofstream(pkexec) << "#!/bin/sh\necho 'Error executing command as another user: No authentication agent "
                             "found.' >&2\nexit 127\n";
    // owner_all makes the script executable; without it, running the tool would fail for another
    // reason.
    std::filesystem::permissions(pkexec, std::filesystem::perms::owner_all);
    SocketPrivilegedHelperClient::Options options;
    options.authorizationTool = pkexec;
    options.socketPath = (f.home / "no-helper.sock").string();
    auto services = f.baseServices();
    // The socket client is used here instead of the scripted one, so the status line comes from
    // actually running the authorization tool.
    services.helperClient = std::make_shared<SocketPrivilegedHelperClient>(options);
    services.fullDiskAccess = [] { return true; };
    f.open(services, SettingsPane::uninstaller);
    ASSERT_NE(f.pane().helperButton(), nullptr);
    f.pane().helperButton()->click();
    f.settle();
    EXPECT_TRUE(f.model().statusMessageIsError());
    // The expected line joins the exit status with the tool's standard-error text.
    EXPECT_EQ(f.pane().statusLine().toStdString(),
              "Administrator authorization failed with status 127. Error executing command as another user: No "
              "authentication agent found.");
    writeScreenshot(f.window().grab(), "settings-uninstaller-no-authentication-agent");
}

// A slow version query that began before an installation used to overwrite its result.
TEST(UninstallerSettingsPane, AStaleVersionQueryCannotOverwriteTheInstallation) {
    UninstallerFixture f;
    // Held before opening, so the opening version query stays queued and the install is queued
    // after it.
    f.scheduler.holdBackgroundWork(true);
    f.openPane();  // its query waits in the background queue
    EXPECT_TRUE(f.model().isCheckingHelper());
    f.model().installHelper();
    // Safe to set only now, since no queued work has run yet and neither query has read an answer.
    f.client->versions = {std::string("1.0"), std::string("1.1")};  // the old helper answers the first query
    f.scheduler.holdBackgroundWork(false);
    f.settle();
    // Passing requires the version query that started before the install not to decide the final
    // version.
    EXPECT_EQ(f.model().helperVersion(), std::optional<std::string>("1.1"));
    EXPECT_EQ(f.pane().helperTitle(), "Advanced uninstall is enabled");
}

// A pane built again used to reset the busy flag and allow a second installation.
TEST(UninstallerSettingsPane, TheInstallationOutlivesThePane) {
    UninstallerFixture f;
    f.client->versions.push_back(std::string("1.0"));
    f.openPane();
    f.scheduler.holdBackgroundWork(true);
    f.pane().helperButton()->click();
    // Showing another pane and then this one again builds a new uninstaller pane while the install
    // is still held.
    f.controller->show(SettingsPane::general);
    f.settle();
    f.controller->show(SettingsPane::uninstaller);
    f.settle();
    // The rebuilt pane must take the busy state from the model, not start fresh.
    EXPECT_FALSE(f.pane().helperButton()->isEnabled()) << "still installing";
    f.pane().helperButton()->click();
    f.client->versions = {std::string("1.0"), std::string("1.1")};
    f.scheduler.holdBackgroundWork(false);
    f.settle();
    // One install, though the button of the rebuilt pane was pressed again.
    EXPECT_EQ(f.client->installs, 1);
}

TEST(UninstallerSettingsPane, FullDiskAccessRowFollowsTheProbeWhenTheProgramBecomesActive) {
    UninstallerFixture f;
    // No access when the pane opens, so it shows a grant button.
    f.access = false;
    f.openPane();
    ASSERT_NE(f.pane().grantButton(), nullptr);
    f.access = true;
    // The activation notification makes the pane probe again; with access now true the grant
    // button is removed.
    f.center.post(TilioActivationController::applicationDidBecomeActiveNotification);
    f.settle();
    EXPECT_EQ(f.pane().grantButton(), nullptr);
}
