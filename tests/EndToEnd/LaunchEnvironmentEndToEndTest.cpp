// The program under Xvfb started as a desktop outside the toolkit's own starts it, with a folder
// of toolkit plugins, a theme by name and generic plugins, the privileged helper serving it on a
// socket of the test's. The program starts itself again without what could load code of the
// starter's choosing and keeps the theme; the helper accepts it; an application opened from the
// panel and the desktop's opener of folders start with all three again. And a copy of the program
// started with a theme plugin in its own folder, without a screen.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <QPluginLoader>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "EndToEnd/ProgramUnderXvfb.hpp"
#include "Platform/Processes/LaunchEnvironment.hpp"
#include "Platform/Processes/SingleInstanceLock.hpp"
#include "fixtures/RunningHelper.hpp"
#include "fixtures/ScopedEnvironment.hpp"
#include "fixtures/TemporaryFolder.hpp"

extern char** environ;

using namespace tilio;
using namespace tilio::testing;
namespace fs = std::filesystem;

namespace {
// The entries of a start environment as /proc/<pid>/environ holds them, or a file holding that.
std::vector<std::string> entriesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::istringstream text(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    std::vector<std::string> entries;
    for (std::string entry; std::getline(text, entry, '\0');) entries.push_back(entry);
    return entries;
}

bool holds(const std::vector<std::string>& entries, const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

bool setsAny(const std::vector<std::string>& entries, const std::string& name) {
    return std::any_of(entries.begin(), entries.end(), [&](const std::string& e) { return e.starts_with(name + "="); });
}

// A stand-in for a desktop tool that writes the environment it was started with to `record`.
void writeRecorder(const fs::path& path, const fs::path& record, int status) {
    std::ofstream(path) << "#!/bin/sh\ncat /proc/$$/environ > '" << record.string() << ".tmp' && mv '" << record.string()
                        << ".tmp' '" << record.string() << "'\nexit " << status << "\n";
    fs::permissions(path, fs::perms::owner_all);
}

// Runs `program` without arguments, with the test's environment, until it ends: its exit status,
// or -1 when it still ran after `seconds` (it is killed then).
int runToEnd(const fs::path& program, double seconds) {
    std::string path = program.string();
    char* const arguments[] = {path.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, arguments, environ) != 0) return -1;
    int status = 0;
    if (!ProgramUnderXvfb::waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, seconds)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

TEST(LaunchEnvironmentEndToEnd, AnApplicationOpenedFromThePanelStartsWithTheEnvironmentTheProgramWasStartedWith) {
    if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    ProgramUnderXvfb program({.folderPrefix = "tilio-launch-environment"});
    ASSERT_TRUE(program.serverRunning()) << "Xvfb did not start";

    // Quill writes the environment it was started with, and logs its start as the sample's do.
    fs::path quill;
    for (const auto& root : program.home().roots)
        if (fs::exists(root / "Quill.app")) quill = root / "Quill.app";
    ASSERT_FALSE(quill.empty());
    const fs::path recorded = program.folder() / "quill-environment";
    {
        std::ofstream script(quill / "Contents/MacOS/Quill", std::ios::trunc);
        script << "#!/bin/sh\ncat /proc/$$/environ > '" << recorded.string() << ".tmp' && mv '" << recorded.string()
               << ".tmp' '" << recorded.string() << "'\nprintf '%s %s\\n' now \"$0\" >> \"$TILIO_SAMPLE_LAUNCH_LOG\"\n";
    }

    const fs::path plugins = program.folder() / "plug ins \xc3\xa9\xff";
    fs::create_directories(plugins);
    const std::string folder = "QT_PLUGIN_PATH=" + plugins.string() + ":/opt/kde/plugins";
    const std::string theme = "QT_QPA_PLATFORMTHEME=tilio-test-theme";
    const std::string devices = "QT_QPA_GENERIC_PLUGINS=tslib";
    // A carrier another process wrote, as an environment that once held one passes it on: ignored whole.
    const std::string stale = LaunchEnvironment::carrier(::getpid(), {"QT_PLUGIN_PATH=/old", "TILIO_STALE=1"});
    // No session bus, so no file manager takes the call, and the folder opens.
    const fs::path bin = program.folder() / "bin";
    fs::create_directories(bin);
    const fs::path opened = program.folder() / "xdg-open-environment";
    writeRecorder(bin / "xdg-open", opened, 0);
    fixtures::RunningHelper helper(program.folder() / "helper",
                                   {program.home().home, program.home().roots.front(), ProgramUnderXvfb::programPath(), {}});
    ASSERT_TRUE(helper.startError().empty()) << helper.startError();
    fixtures::ScopedEnvironment environment;
    for (const std::string& entry : {folder, theme, devices, stale})
        environment.set(entry.substr(0, entry.find('=')), entry.substr(entry.find('=') + 1));
    environment.set("TILIO_PRIVILEGED_HELPER_SOCKET", helper.socketPath().string());
    environment.set("PATH", bin.string() + ":" + std::getenv("PATH"));
    environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (program.folder() / "no-bus").string());
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForPanelShown());
    ASSERT_TRUE(program.settledScreenshot(ProgramUnderXvfb::showsTiles, 30).width() > 0) << "the first scan filled the grid";

    ASSERT_TRUE(program.type("quill"));
    ASSERT_TRUE(program.key("Return"));
    ASSERT_TRUE(program.waitForLaunches("Quill.app", 1)) << "Return opened Quill";
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return fs::exists(recorded); }));
    // Each process the program starts: the user's values, nothing of the stale carrier, no carrier.
    const auto handedBack = [&](const fs::path& record) {
        const auto started = entriesOf(record);
        EXPECT_TRUE(holds(started, folder)) << "the folder of plugins, byte for byte";
        EXPECT_TRUE(holds(started, theme));
        EXPECT_TRUE(holds(started, devices));
        EXPECT_FALSE(holds(started, "QT_PLUGIN_PATH=/old"));
        EXPECT_FALSE(setsAny(started, "TILIO_STALE"));
        EXPECT_FALSE(setsAny(started, "TILIO_HANDED_BACK_ENVIRONMENT"));
    };
    {
        SCOPED_TRACE("the application");
        handedBack(recorded);
    }

    // "Show in Finder" from the tile's menu (Open, Show in Finder, ...): the folder opens.
    ASSERT_TRUE(program.waitForPanelHidden());
    ASSERT_TRUE(program.key("F4"));
    ASSERT_TRUE(program.waitForPanelShown());
    ASSERT_TRUE(program.settledScreenshot(ProgramUnderXvfb::showsTiles).width() > 0);
    ASSERT_TRUE(program.clickOpeningMenu(program.tileIconCentre(0), 3).has_value());
    ProgramUnderXvfb::save(program.settledScreenshot(), "end-to-end-launch-environment-tile-menu");
    ASSERT_TRUE(program.key("Down") && program.key("Down") && program.key("Return"));
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return fs::exists(opened); }, 30));
    {
        SCOPED_TRACE("xdg-open");
        handedBack(opened);
    }

    // The uninstaller's popover asks the helper whether it is there.
    ASSERT_TRUE(program.waitForPanelHidden());
    ASSERT_TRUE(program.key("F4"));
    ASSERT_TRUE(program.waitForPanelShown());
    ASSERT_TRUE(program.settledScreenshot(ProgramUnderXvfb::showsTiles).width() > 0);
    const auto menu = program.clickOpeningMenu(program.tileIconCentre(0), 3);
    ASSERT_TRUE(menu.has_value());
    ASSERT_TRUE(program.click({menu->x() + menu->width() / 2, menu->y() + menu->height() - 12}));
    const std::string accepted = "Accepted connection from pid ";
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return helper.logText().find(accepted) != std::string::npos; }, 30))
        << helper.logText();
    const std::string log = helper.logText();
    EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    ProgramUnderXvfb::save(program.settledScreenshot(), "end-to-end-launch-environment-helper-asked");

    // The program the helper accepted kept the theme and left out the rest.
    const auto pid = std::stoi(log.substr(log.find(accepted) + accepted.size()));
    const auto own = entriesOf("/proc/" + std::to_string(pid) + "/environ");
    ASSERT_FALSE(own.empty());
    EXPECT_TRUE(holds(own, theme));
    EXPECT_FALSE(setsAny(own, "QT_PLUGIN_PATH"));
    EXPECT_FALSE(setsAny(own, "QT_QPA_GENERIC_PLUGINS"));
}

// The toolkit searches the folder that holds the program for plugins unless told otherwise, and
// takes the plugins folder a qt.conf beside the program names; a theme named by a plain name then
// loads from there. A copy of the program beside a theme plugin of that name, reached either way,
// starts without loading it. The home's instance folder is a link, so the copy ends as soon as the
// toolkit has started, refusing to run.
TEST(LaunchEnvironmentEndToEnd, AThemePluginFromTheProgramsOwnFolderIsNotLoaded) {
    const fs::path built = ProgramUnderXvfb::programPath();
    const fs::path plugin = fs::path(TILIO_BUILD_DIR) / "test-plugins" / "libtilio_stand_in_theme.so";
    if (!fs::exists(built) || !fs::exists(plugin)) GTEST_SKIP() << "the program or the stand-in plugin is not built";
    fixtures::TemporaryFolder folder("tilio-own-plugin-folder");

    // The stand-in marks its loading, and the toolkit takes it for a theme plugin of that name.
    const fs::path control = folder.path() / "control" / plugin.filename();
    fs::create_directories(control.parent_path());
    fs::copy_file(plugin, control);
    QPluginLoader loader(QString::fromStdString(control.string()));
    EXPECT_EQ(loader.metaData().value("IID").toString().toStdString(),
              "org.qt-project.Qt.QPA.QPlatformThemeFactoryInterface.5.1");
    EXPECT_TRUE(loader.load()) << loader.errorString().toStdString();
    EXPECT_TRUE(fs::exists(control.string() + ".loaded"));

    const fs::path home = folder.path() / "home";
    fs::create_directories(SingleInstanceLock::folder(home).parent_path());
    fs::create_directories(folder.path() / "elsewhere");
    fs::create_directory_symlink(folder.path() / "elsewhere", SingleInstanceLock::folder(home));
    fixtures::ScopedEnvironment environment;
    environment.set("HOME", home.string())
        .set("QT_QPA_PLATFORM", "offscreen")
        .set("QT_QPA_PLATFORMTHEME", "tilio-stand-in-theme");

    struct Case {
        const char* name;
        const char* plugins;  // the plugins folder, from the program's folder
        bool namedByConfiguration;
    };
    for (const Case& c : {Case{"beside", ".", false}, Case{"qt.conf", "plugins", true}}) {
        SCOPED_TRACE(c.name);
        const fs::path program = folder.path() / c.name / "bin" / "Tilio";
        const fs::path themes = program.parent_path() / c.plugins / "platformthemes";
        fs::create_directories(themes);
        std::error_code linked;
        fs::create_hard_link(built, program, linked);
        if (linked) fs::copy_file(built, program);
        const fs::path beside = themes / plugin.filename();
        fs::copy_file(plugin, beside);
        if (c.namedByConfiguration)
            std::ofstream(program.parent_path() / "qt.conf") << "[Paths]\nPlugins=" << c.plugins << "\n";
        EXPECT_EQ(runToEnd(program, 60), 1) << "the copy ran until it refused the linked instance folder";
        EXPECT_FALSE(fs::exists(beside.string() + ".loaded")) << "the theme plugin was loaded";
    }
}
