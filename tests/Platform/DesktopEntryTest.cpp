#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Files/DesktopEntry.hpp"
#include "Platform/Processes/LaunchAtLogin.hpp"
#include "Platform/TilioDockPinning.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using fixtures::readFile;
using fixtures::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// One of the program's desktop entries, written the way the program writes it.
struct EntryKind {
    const char* name;
    // Writes the entry for `program` into `folder`; the file it writes.
    std::function<fs::path(const fs::path& folder, const fs::path& program)> write;
    std::string execAfterProgram;
    std::vector<std::string> keys;
    std::string ordinaryEntry;  // the whole entry for /opt/tilio/bin/Tilio, as files already hold it
};

std::vector<EntryKind> entryKinds() {
    return {
        {"launch at login",
         [](const fs::path& folder, const fs::path& program) {
             LaunchAtLogin login(folder, program);
             (void)login.setEnabled(true);
             return login.entryPath();
         },
         " --launched-at-login",
         {"Type", "Name", "Exec", "NoDisplay", "X-GNOME-Autostart-enabled"},
         "[Desktop Entry]\nType=Application\nName=Tilio\nExec=\"/opt/tilio/bin/Tilio\" --launched-at-login\n"
         "NoDisplay=true\nX-GNOME-Autostart-enabled=true\n"},
        {"the Dock",
         [](const fs::path& folder, const fs::path& program) {
             TilioDockPinning pinning(folder, program, nullptr);
             pinning.pinTilioAppIfNeeded();
             return pinning.entryPath();
         },
         "",
         {"Type", "Name", "Comment", "Exec", "Icon", "Categories", "StartupNotify"},
         "[Desktop Entry]\nType=Application\nName=Tilio\nComment=Full-screen application launcher\n"
         "Exec=\"/opt/tilio/bin/Tilio\"\nIcon=com.brenvik.Tilio\nCategories=Utility;\nStartupNotify=false\n"},
    };
}

}  // namespace

// Every character of the program's path reaches Exec intact and none of them
// starts another line or key, in either entry; a path no entry can hold (a
// control character, bytes that are not UTF-8) writes neither. The launch at
// login entry wrote a bell or an escape character as it came.
TEST(DesktopEntry, BothEntriesWriteTheProgramPathAsOneEscapedExecValueOrNone) {
    struct Case {
        std::string program;
        const char* exec;  // null: refused
    };
    const Case cases[] = {
        {"/opt/tilio/bin/Tilio", R"("/opt/tilio/bin/Tilio")"},
        {"/opt/My Apps/Tilio", R"("/opt/My Apps/Tilio")"},
        {"/opt/\"quoted\" 'single'/Tilio", R"("/opt/\\"quoted\\" 'single'/Tilio")"},
        {"/opt/100%/%f/Tilio", R"("/opt/100%%/%%f/Tilio")"},
        {"/opt/$HOME/`id`/a\\b/Tilio", R"("/opt/\\$HOME/\\`id\\`/a\\\\b/Tilio")"},
        {"/opt/a\nExec=/bin/sh\nName=Evil/Tilio", R"("/opt/a\nExec=/bin/sh\nName=Evil/Tilio")"},
        {"/opt/tab\there\r/Tilio", R"("/opt/tab\there\r/Tilio")"},
        {"/opt/Tilio/Tilio (deleted)", R"x("/opt/Tilio/Tilio (deleted)")x"},
        {"/opt/café/Tilio", R"("/opt/café/Tilio")"},
        {"/opt/bell\a/Tilio", nullptr},
        {"/opt/escape\x1b[2J/Tilio", nullptr},
        {"/opt/delete\x7f/Tilio", nullptr},
        {"/opt/\xff\xfe/Tilio", nullptr},
        {"/opt/caf\xc3/Tilio", nullptr},
    };
    for (const EntryKind& kind : entryKinds()) {
        SCOPED_TRACE(kind.name);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.program);
            TemporaryFolder folder("tilio-desktop-entry");
            const fs::path entry = kind.write(folder / "entries", c.program);
            if (!c.exec) {
                EXPECT_FALSE(fs::exists(entry)) << readFile(entry);
                continue;
            }
            ASSERT_TRUE(fs::exists(entry));
            const std::string text = readFile(entry);
            std::vector<std::string> keys;
            for (const auto& line : linesOf(text)) {
                if (line.starts_with("[")) continue;
                keys.push_back(line.substr(0, line.find('=')));
                if (line.starts_with("Exec=")) {
                    EXPECT_EQ(line, "Exec=" + std::string(c.exec) + kind.execAfterProgram);
                }
            }
            EXPECT_EQ(keys, kind.keys);
            EXPECT_EQ(DesktopEntry::execProgram(text), fs::path(c.program));
            if (c.program == "/opt/tilio/bin/Tilio") {
                EXPECT_EQ(text, kind.ordinaryEntry);
            }
        }
    }
}

// The refusal says why, for the log and the settings.
TEST(DesktopEntry, ARefusedPathSaysWhatTheEntryCannotHold) {
    const std::pair<std::string, const char*> cases[] = {
        {"/opt/bell\a/Tilio", "control character"},
        {"/opt/\xff\xfe/Tilio", "not UTF-8"},
    };
    for (const auto& [program, reason] : cases) {
        SCOPED_TRACE(program);
        for (const auto& text : {LaunchAtLogin::entryText(program), TilioDockPinning::entryText(program)}) {
            ASSERT_FALSE(text.ok());
            EXPECT_NE(text.error().message.find(reason), std::string::npos) << text.error().message;
        }
        TemporaryFolder folder("tilio-desktop-entry");
        EXPECT_FALSE(LaunchAtLogin(folder.path(), program).setEnabled(true).ok());
    }
}
