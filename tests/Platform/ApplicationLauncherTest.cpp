/*
 * Tests ApplicationLauncher on bundles built in a fresh temporary folder for each test.
 * executable() must resolve a bundle only to Contents/MacOS/<CFBundleExecutable>, when that name
 * is a single existing executable file. The process launcher must return at once, report on the
 * main thread, and start the child with /dev/null as input, "/" as working folder and without the
 * test's inheritable descriptor.
 */
#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "Platform/Processes/ApplicationLauncher.hpp"
#include "Platform/Scheduling/MainLoopScheduler.hpp"
#include "Platform/Text/PropertyList.hpp"
#include "Platform/Uuid.hpp"

using namespace tilio;

namespace {

class LauncherFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() / ("tilio-launcher-" + Uuid::random().toString());
        std::filesystem::create_directories(root);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // A bundle whose Info.plist names `executable` (none: no key) and, when
    // `script` is given, an executable file of that name holding it.
    std::filesystem::path makeBundle(const std::string& name, std::optional<std::string> executable,
                                     std::optional<std::string> script = std::nullopt, bool executableBit = true) {
        const auto bundle = root / (name + ".app");
        std::filesystem::create_directories(bundle / "Contents" / "MacOS");
        PlistDictionary info{{"CFBundleIdentifier", PlistValue("test." + name)}};
        if (executable) info["CFBundleExecutable"] = PlistValue(*executable);
        std::ofstream(bundle / "Contents" / "Info.plist") << PropertyList::toXml(PlistValue(info));
        // The file is written only when both are given, so a name without a script points at
        // nothing. executableBit false gives mode 0644: the file exists but cannot be run.
        if (script && executable) {
            const auto path = bundle / "Contents" / "MacOS" / *executable;
            std::ofstream(path) << *script;
            ::chmod(path.c_str(), executableBit ? 0755 : 0644);
        }
        return bundle;
    }

    std::filesystem::path root;
};

}  // namespace

TEST_F(LauncherFolder, OnlyAPlainExecutableNamedByTheBundleIsAccepted) {
    const std::string script = "#!/bin/sh\nexit 0\n";
    struct Case {
        const char* what;
        std::filesystem::path bundle;
        bool accepted;
    };
    std::filesystem::create_directories(root / "NoPlist.app");
    // "Escape" leads to Good's real executable yet is refused, like "sub/Path" and "..": the name
    // must be one plain file name inside Contents/MacOS.
    const std::vector<Case> cases = {
        {"good", makeBundle("Good", "Good", script), true},
        {"no Info.plist", root / "NoPlist.app", false},
        {"no executable key", makeBundle("NoKey", std::nullopt), false},
        {"file missing", makeBundle("Missing", "Missing"), false},
        {"not executable", makeBundle("Plain", "Plain", script, false), false},
        {"leaves the bundle", makeBundle("Escape", "../../../Good.app/Contents/MacOS/Good"), false},
        {"a path", makeBundle("Path", "sub/Path"), false},
        {"dot dot", makeBundle("Dots", ".."), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = ApplicationLauncher::executable(c.bundle);
        EXPECT_EQ(found.ok(), c.accepted) << (found.ok() ? "" : found.error().message);
    }
    EXPECT_EQ(*ApplicationLauncher::executable(root / "Good.app"), root / "Good.app/Contents/MacOS/Good");
}

TEST_F(LauncherFolder, StartsTheBundleExecutableAsAProcessOfItsOwnAndReportsOnTheMainQueue) {
    const auto marker = root / "launched";
    // A descriptor of ours that is not marked close-on-exec must not reach the program.
    const int leaked = ::open((root / "ours").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(leaked, 0);
    // Records how it was started: its name, its input, its working folder and whether it holds our file.
    const auto bundle = makeBundle("Recorder", "Recorder",
                                   "#!/bin/sh\n{ echo \"$0\"; readlink /proc/$$/fd/0; pwd; readlink /proc/$$/fd/" +
                                       std::to_string(leaked) + " || echo closed; } > \"" + marker.string() +
                                       ".tmp\" && mv \"" + marker.string() + ".tmp\" \"" + marker.string() + "\"\n");
    MainLoopScheduler scheduler;
    auto launcher = ApplicationLauncher::makeProcessLauncher(scheduler);

    std::optional<Result<LaunchedApplication>> outcome;
    bool onMainThread = false;
    launcher->openApplication(bundle, [&](Result<LaunchedApplication> result) {
        onMainThread = scheduler.isMainThread();
        outcome = std::move(result);
    });
    EXPECT_FALSE(outcome.has_value());  // returns at once
    // Waits for both the callback and the marker, since the callback can arrive before the script
    // has finished writing.
    scheduler.runFor(20.0, [&] { return outcome.has_value() && std::filesystem::exists(marker); });
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->ok()) << outcome->error().message;
    EXPECT_TRUE(onMainThread);
    EXPECT_GT((*outcome)->processID, 0);

    std::ifstream lines(marker);
    std::string name, input, folder, inherited;
    std::getline(lines, name);
    std::getline(lines, input);
    std::getline(lines, folder);
    std::getline(lines, inherited);
    ::close(leaked);
    EXPECT_EQ(name, (bundle / "Contents/MacOS/Recorder").string());
    EXPECT_EQ(input, "/dev/null");
    EXPECT_EQ(folder, "/");
    EXPECT_EQ(inherited, "closed");

    // Bundles that cannot be started report why: no bundle at all, an executable the system refuses to run.
    const auto broken = makeBundle("Broken", "Broken", "#!/nonexistent/interpreter\n");
    // After the loop, outcome holds the Broken bundle's result, so the "Could not start" check
    // applies to the missing interpreter.
    for (const auto& path : {root / "Nothing.app", broken}) {
        outcome.reset();
        launcher->openApplication(path, [&](Result<LaunchedApplication> result) { outcome = std::move(result); });
        scheduler.runFor(20.0, [&] { return outcome.has_value(); });
        ASSERT_TRUE(outcome.has_value());
        EXPECT_FALSE(outcome->ok());
    }
    EXPECT_NE(outcome->error().message.find("Could not start"), std::string::npos);
}
