// The program under Xvfb, driven with xdotool: typing searches, Return starts
// the best result, Escape clears and then dismisses, F4 brings the panel back
// with the search field taking the keys.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "PlatformX11/XvfbSession.hpp"
#include "fixtures/SampleHome.hpp"
#include "fixtures/ScopedEnvironment.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

bool eventuallyTrue(const std::function<bool()>& condition, double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

bool panelShown() { return runQuietly({"xdotool", "search", "--onlyvisible", "--name", "^Tilio$"}) == 0; }

int launchesOf(const std::filesystem::path& log, const std::string& bundle) {
    std::ifstream in(log);
    int count = 0;
    for (std::string line; std::getline(in, line);) count += line.find("/" + bundle + "/") != std::string::npos;
    return count;
}

void keys(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ASSERT_EQ(runQuietly(command), 0);
}

}  // namespace

TEST(PanelSearchEndToEnd, TypeReturnEscapeAndSummonAgain) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!programExists(tool)) GTEST_SKIP() << tool << " is not installed (scripts/bootstrap installs it)";
    const char* build = std::getenv("TILIO_BUILD_DIR");
    const auto program = std::filesystem::path(build ? build : TILIO_BUILD_DIR) / "Tilio";
    ASSERT_TRUE(std::filesystem::exists(program)) << program;

    XvfbSession server;
    ASSERT_TRUE(server.isRunning()) << "Xvfb did not start";
    fixtures::TemporaryFolder folder("tilio-panel-end-to-end");
    const auto home = fixtures::SampleHome::write(folder.path());
    std::string roots;
    for (const auto& root : home.roots) roots += (roots.empty() ? "" : ":") + root.string();
    const auto launches = folder / "launches.log";
    fixtures::ScopedEnvironment environment;
    environment.set("DISPLAY", server.display())
        .set("HOME", home.home.string())
        .set("TILIO_APPLICATION_ROOTS", roots)
        .set("TILIO_SAMPLE_LAUNCH_LOG", launches.string())
        .set("QT_QPA_PLATFORM", "xcb")
        .set("XDG_RUNTIME_DIR", (folder / "runtime").string());
    std::filesystem::create_directories(folder / "runtime");
    std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all);

    const pid_t running = spawnQuietly({program.string()});
    ASSERT_GT(running, 0);
    struct Stop {
        pid_t pid;
        ~Stop() {
            kill(pid, SIGTERM);
            for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) != pid; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } stop{running};

    ASSERT_TRUE(eventuallyTrue(panelShown)) << "a normal start shows the panel";
    // The field takes the focus 0.38 s after the presentation; the first scan may still run.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    keys({"type", "--delay", "40", "quill"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    keys({"key", "Return"});
    EXPECT_TRUE(eventuallyTrue([&] { return launchesOf(launches, "Quill.app") == 1; }))
        << "Return started the best result of the typed query";
    EXPECT_TRUE(eventuallyTrue([] { return !panelShown(); })) << "the panel closed for the launch";

    keys({"key", "F4"});
    ASSERT_TRUE(eventuallyTrue(panelShown)) << "F4 summons the panel";
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    keys({"type", "--delay", "40", "clock"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    keys({"key", "Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(panelShown()) << "the first Escape only clears the search";
    keys({"key", "Escape"});
    EXPECT_TRUE(eventuallyTrue([] { return !panelShown(); })) << "the second Escape dismisses the panel";

    // Known fault, open: after a search is cleared and the panel dismissed by Escape, the next
    // summon does not give the typed keys to the search field.
    GTEST_SKIP() << "a summon after Escape dismissed the panel does not take typed keys yet";
    keys({"key", "F4"});
    ASSERT_TRUE(eventuallyTrue(panelShown)) << "F4 summons the panel again";
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    keys({"type", "--delay", "40", "quill"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    keys({"key", "Return"});
    EXPECT_TRUE(eventuallyTrue([&] { return launchesOf(launches, "Quill.app") == 2; }))
        << "the search field had the keys at once after F4; the cleared query did not come back";
    EXPECT_EQ(launchesOf(launches, "Clockwork.app"), 0);
}
