// The program as users install it: `cmake --install` of a static build, staged under DESTDIR.
#include <chrono>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Files/DesktopEntry.hpp"
#include "Platform/Processes/CommandRunner.hpp"
#include "Platform/TilioDockPinning.hpp"
#include "Services/SocketPrivilegedHelperClient.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using fixtures::readFile;
using fixtures::writeFile;
namespace fs = std::filesystem;

namespace {
// The file an icon theme name stands for in the hicolor theme under `share`, at any size; empty when none.
fs::path hicolorIcon(const fs::path& share, const std::string& name) {
    std::error_code ec;
    for (const auto& size : fs::directory_iterator(share / "icons/hicolor", ec))
        for (const char* extension : {".svg", ".png"})
            if (fs::is_regular_file(size.path() / "apps" / (name + extension), ec))
                return size.path() / "apps" / (name + extension);
    return {};
}
}  // namespace

// "Install Helper" of an installed program used to ask pkexec to run a helper that nothing installed, and
// its desktop entries named an icon that nothing installed.
TEST(InstalledProgram, HoldsTheHelperWhereTheProgramLooksAndTheIconItsEntriesName) {
    const auto cmake = CommandRunner::find("cmake");
    const auto env = CommandRunner::find("env");
    ASSERT_TRUE(cmake && env);
    fixtures::TemporaryFolder folder("tilio-installed");
    const fs::path build = folder / "build", stage = folder / "stage";
    // Configuring takes longer than the deadline the desktop's tools get.
    ProcessCommandRunner commands{std::chrono::minutes(10)};
    // Configured as scripts/run builds the program; the install copies the programs the build would make.
    const auto configured = commands.run(
        cmake->string(), {"-S", fs::path(TILIO_SOURCE_RESOURCES_DIR).parent_path().string(), "-B", build.string(),
                          "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DTILIO_SHARED_LIBS=OFF",
                          "-DTILIO_FAST_BUILD=OFF", "-DTILIO_SANITIZE=", "-DTILIO_FUZZ=OFF", "-DTILIO_BUILD_UI=ON",
                          "-DCMAKE_INSTALL_PREFIX=/usr/local"});
    ASSERT_TRUE(configured && configured->terminationStatus == 0) << (configured ? configured->output + configured->errorOutput : "");
    writeFile(build / "Tilio", "the program");
    writeFile(build / "com.brenvik.Tilio.PrivilegedHelper", "the helper");
    const auto installed = commands.run(env->string(), {"DESTDIR=" + stage.string(), cmake->string(), "--install",
                                                        build.string()});
    ASSERT_TRUE(installed && installed->terminationStatus == 0) << (installed ? installed->output + installed->errorOutput : "");

    const fs::path prefix = stage / "usr/local", share = prefix / "share";
    const fs::path program = prefix / "bin/Tilio";
    ASSERT_EQ(readFile(program), "the program");
    const fs::path helper = SocketPrivilegedHelperClient::bundledHelperProgram(program);
    EXPECT_EQ(readFile(helper), "the helper") << helper;
    EXPECT_EQ(fs::status(helper).permissions() & fs::perms::others_exec, fs::perms::others_exec)
        << "pkexec runs it as root";
    // "Install Helper" of that program: pkexec is asked to run a file that is there.
    const fs::path pkexec = folder / "pkexec", asked = folder / "pkexec-ran";
    writeFile(pkexec, "#!/bin/sh\n[ -f \"$1\" ] && printf '%s' \"$1\" > '" + asked.string() + "'\n");
    fs::permissions(pkexec, fs::perms::owner_all);
    SocketPrivilegedHelperClient::Options options;
    options.authorizationTool = pkexec;
    options.clientProgram = program;
    options.socketPath = (folder / "no-helper.sock").string();
    const auto installing = SocketPrivilegedHelperClient(options).installHelper();
    EXPECT_TRUE(installing.ok()) << installing.error().description();
    EXPECT_EQ(fs::path(readFile(asked)), helper);

    // The shipped entry, and the Dock entry the installed program writes once the theme is on the desktop's path.
    const fs::path ownPicture = share / "tilio/Icons/AppIcon.svg";
    const std::string dockIcon = TilioDockPinning::entryIcon(ownPicture, {folder / "home/.local/share", share});
    const struct {
        const char* what;
        std::string text;
    } entries[] = {
        {"the menu's entry", readFile(share / "applications/com.brenvik.Tilio.desktop")},
        {"the Dock's entry", *TilioDockPinning::entryText(program, dockIcon)},
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.what);
        const auto icon = DesktopEntry::value(entry.text, "Icon");
        ASSERT_TRUE(icon.has_value());
        EXPECT_EQ(*icon, "com.brenvik.Tilio") << "a theme icon, not a file";
        const fs::path file = hicolorIcon(share, std::string(*icon));
        ASSERT_FALSE(file.empty()) << *icon << " is not in the staged hicolor theme";
        EXPECT_EQ(readFile(file), readFile(ownPicture)) << "the program's own picture";
    }
}
