/*
 * Tests TilioDockPinning, which writes a desktop entry for the program and adds it to the
 * desktop's favourites list, together with its helpers that choose the entry's icon, find the path
 * of the running program and read and write the favourites through gsettings. The favourites reach
 * it through the Favorites interface: FakeFavorites keeps a list in memory, while
 * GSettingsFavorites runs gsettings through a CommandRunner that the tests replace with runners
 * that record arguments and give canned output, or that wrap the real process runner. Several
 * tests put a shell script named gsettings alone on PATH. The program counts as pinned only when
 * its entry exists and names the program and, where the desktop keeps a list, the list holds it; a
 * list that could not be read is never treated as no list.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "App/LogCapture.hpp"
#include "Platform/Files/DesktopEntry.hpp"
#include "Platform/Processes/CommandRunner.hpp"
#include "Platform/Processes/ToolMessageLog.hpp"
#include "Platform/TilioDockPinning.hpp"
#include "fixtures/ScopedEnvironment.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using fixtures::readFile;
using fixtures::writeFile;
using List = std::optional<std::vector<std::string>>;
namespace fs = std::filesystem;

namespace {

// A desktop's favourites list held in memory; none: a desktop that keeps no list.
struct FakeFavorites final : TilioDockPinning::Favorites {
    // nullopt makes read() answer none, a desktop that keeps no list; otherwise read() lists the
    // contents, including anything appended so far.
    List list;
    // Counts every call to append, refused ones included, so a test can check that pinning
    // appended only when the name was absent from the list.
    int appends = 0;
    // When false, append leaves list as it is and returns false, like a favourites setting that
    // cannot be changed.
    bool writable = true;
    TilioDockPinning::FavoritesAnswer read() const override {
        return list ? TilioDockPinning::FavoritesAnswer::listing(*list) : TilioDockPinning::FavoritesAnswer::none();
    }
    bool append(const std::string& entry) override {
        ++appends;
        if (writable) list->push_back(entry);
        return writable;
    }
};

// The entry's file name, used both for the file pinning writes and for the name the favourites
// list has to hold.
constexpr const char* us = TilioDockPinning::desktopEntryName;

// Writes a one-line shell script and gives the owner read, write and execute rights, so entries
// and PATH lookups have an executable file to name.
fs::path makeProgram(const fs::path& file) {
    writeFile(file, "#!/bin/sh\n");
    fs::permissions(file, fs::perms::owner_all);
    return file;
}

// A gsettings alone on $PATH while it lives, for a runner that stands in for what it does.
struct GSettingsOnPath {
    // The folder PATH will name, holding only the gsettings script.
    fixtures::TemporaryFolder bin{"tilio-gsettings"};
    fixtures::ScopedEnvironment environment;
    // PATH is set to this folder alone, so a lookup of gsettings finds this script and no other
    // program.
    GSettingsOnPath() {
        makeProgram(bin / "gsettings");
        environment.set("PATH", bin.path().string());
    }
};

}  // namespace

// In every case isTilioAppPinned before pinning has to match pinned; after pinTilioAppIfNeeded the
// program has to be pinned, the list has to equal afterPinning after exactly appends calls, and
// the entry has to name the program. A stale or damaged entry counts as not pinned and is
// rewritten, but the list is appended to only when the name is absent from it.
TEST(TilioDockPinning, PinnedMeansALiveEntryListedWhereTheDesktopKeepsAList) {
    // programReplaced: Exec names the program path with " (deleted)" added, as /proc shows a file
    // that was replaced; injected: a path with line breaks that adds a second Exec line.
    enum class Entry { none, live, programReplaced, noExec, injected };
    struct Case {
        const char* name;
        Entry entry;
        List favorites;
        bool pinned;
        List afterPinning;  // the list once "Show" was pressed
        int appends;
    };
    const std::vector<std::string> others = {"firefox.desktop", "org.gnome.Nautilus.desktop"};
    const std::vector<std::string> othersAndUs = {"firefox.desktop", "org.gnome.Nautilus.desktop", us};
    // An empty list is still a list, so the name is added to it; with no list at all nothing is
    // appended, and a live entry alone counts as pinned.
    const Case cases[] = {
        {"no entry, no favourites list", Entry::none, std::nullopt, false, std::nullopt, 0},
        {"entry, no favourites list", Entry::live, std::nullopt, true, std::nullopt, 0},
        {"entry, not listed", Entry::live, others, false, othersAndUs, 1},
        {"entry, listed", Entry::live, othersAndUs, true, othersAndUs, 0},
        {"listed but the entry is gone", Entry::none, othersAndUs, false, othersAndUs, 0},
        {"no entry, empty list", Entry::none, std::vector<std::string>{}, false, std::vector<std::string>{us}, 1},
        {"listed, written while the program file was replaced", Entry::programReplaced, othersAndUs, false,
         othersAndUs, 0},
        {"no favourites list, written while the program file was replaced", Entry::programReplaced, std::nullopt,
         false, std::nullopt, 0},
        {"listed, no Exec", Entry::noExec, othersAndUs, false, othersAndUs, 0},
        {"listed, a line break in the path made a second Exec", Entry::injected, othersAndUs, false, othersAndUs, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TemporaryFolder home("tilio-pinning");
        // The folder name has a space, so the entry's Exec value has to quote the path, as the
        // unwritable-list test checks.
        const fs::path program = makeProgram(home / "opt tilio" / "Tilio");
        // The shared pointer lets the test read the same fake after pinning has used it.
        auto favorites = std::make_shared<FakeFavorites>();
        favorites->list = c.favorites;
        TilioDockPinning pinning(home / "applications", program, favorites);
        switch (c.entry) {
            case Entry::none: break;
            case Entry::live: writeFile(pinning.entryPath(), *TilioDockPinning::entryText(program)); break;
            case Entry::programReplaced:
                writeFile(pinning.entryPath(), *TilioDockPinning::entryText(program.string() + " (deleted)"));
                break;
            case Entry::noExec: writeFile(pinning.entryPath(), "[Desktop Entry]\nName=Tilio\n"); break;
            case Entry::injected:
                // Built as if the quoted path held line breaks: read line by line, the file has an
                // unterminated first Exec and a second Exec=/bin/sh, and neither may be taken for
                // the program.
                writeFile(pinning.entryPath(), "[Desktop Entry]\nExec=\"" + program.parent_path().string() +
                                                   "\nExec=/bin/sh\nName=x/Tilio\"\n");
                break;
        }
        EXPECT_EQ(pinning.isTilioAppPinned(), c.pinned);
        pinning.pinTilioAppIfNeeded();
        EXPECT_TRUE(pinning.isTilioAppPinned());
        EXPECT_EQ(favorites->list, c.afterPinning);
        EXPECT_EQ(favorites->appends, c.appends);
        // Whatever the case began with, the entry left on disk names the program, so a stale or
        // tampered entry is replaced.
        EXPECT_EQ(DesktopEntry::execProgram(readFile(pinning.entryPath())), program);
    }
}

// A program run from its build folder used to write an entry naming a theme icon that nothing installed.
TEST(TilioDockPinning, TheEntryNamesTheThemeIconWhereTheDesktopHasItElseTheProgramsOwnPicture) {
    // themeFile is written only under the last data folder, so the lookup has to search every
    // folder in dataFolders and not just the first.
    const struct {
        const char* name;
        const char* themeFile;  // under a data folder's icons/hicolor; none: no theme icon
        const char* picture;    // the program's own, under its resource folder
        bool namesTheTheme;
    } cases[] = {
        {"run from a build folder", nullptr, "Icons/AppIcon.svg", false},
        {"installed, a scalable icon", "scalable/apps/com.brenvik.Tilio.svg", "Icons/AppIcon.svg", true},
        {"installed, an icon at one size", "48x48/apps/com.brenvik.Tilio.png", "Icons/AppIcon.svg", true},
        {"another program's icon only", "scalable/apps/org.example.Other.svg", "Icons/AppIcon.svg", false},
        {"a picture whose path a desktop entry cannot hold", nullptr, "Icons\nName=x/AppIcon.svg", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TemporaryFolder home("tilio-pinning");
        const fs::path program = makeProgram(home / "build folder" / "Tilio");
        const fs::path picture = home / "source" / "resources" / c.picture;
        writeFile(picture, "<svg/>");
        const std::vector<fs::path> dataFolders = {home / ".local/share", home / "usr/share"};
        if (c.themeFile) writeFile(dataFolders.back() / "icons/hicolor" / c.themeFile, "icon");
        // entryIcon chooses before the pinning object exists: the theme name when an icon named
        // for the program is installed under icons/hicolor at any size, else the picture's path,
        // except that a path with a line break, which one entry line cannot hold, gives the theme
        // name anyway.
        TilioDockPinning pinning(home / "applications", program, nullptr,
                                 TilioDockPinning::entryIcon(picture, dataFolders));
        pinning.pinTilioAppIfNeeded();
        const std::string entry = readFile(pinning.entryPath());
        const auto icon = DesktopEntry::value(entry, "Icon");
        ASSERT_TRUE(icon.has_value());
        if (c.namesTheTheme) {
            EXPECT_EQ(*icon, TilioDockPinning::iconName);
        } else {
            // The icon given instead of the theme name is the picture's own path, and that file
            // exists.
            EXPECT_EQ(fs::path(*icon), picture);
            EXPECT_TRUE(fs::is_regular_file(fs::path(*icon)));
        }
    }
}

// append refuses, so the program stays unpinned although the entry was written; its Exec value is
// the program path in double quotes, ending the line.
TEST(TilioDockPinning, AFavouritesListThatCannotBeWrittenLeavesTheProgramUnpinned) {
    fixtures::TemporaryFolder home("tilio-pinning");
    const fs::path program = makeProgram(home / "opt" / "Tilio");
    auto favorites = std::make_shared<FakeFavorites>();
    favorites->list = std::vector<std::string>{"firefox.desktop"};
    favorites->writable = false;
    TilioDockPinning pinning(home / "applications", program, favorites);
    pinning.pinTilioAppIfNeeded();
    EXPECT_FALSE(pinning.isTilioAppPinned());
    EXPECT_NE(readFile(pinning.entryPath()).find("Exec=\"" + program.string() + "\"\n"), std::string::npos);
}

// A program started from a file that an upgrade then replaced or removed is
// still the program at the path it was installed at.
TEST(TilioDockPinning, TheInstalledProgramIsThePathThatRanNeverItsDeletedForm) {
    enum class Then { untouched, replaced, removed };
    struct Case {
        const char* name;
        const char* file;
        Then then;
        const char* expected;
    };
    const Case cases[] = {
        {"untouched", "Tilio", Then::untouched, "Tilio"},
        {"replaced by an upgrade", "Tilio", Then::replaced, "Tilio"},
        {"removed", "Tilio", Then::removed, "Tilio"},
        {"a name that really ends so", "Tilio (deleted)", Then::untouched, "Tilio (deleted)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TemporaryFolder folder("tilio-installed");
        const fs::path program = folder / c.file;
        // A copy of /bin/sleep gives a real process whose /proc/<pid>/exe link points at a file
        // this test can replace or remove.
        fs::copy_file("/bin/sleep", program);
        const std::string path = program.string();
        // argv[0] is the program path; a 30 s sleep keeps the process alive far longer than the
        // checks need, and each case kills and reaps it.
        char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("30"), nullptr};
        pid_t child = 0;
        ASSERT_EQ(::posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ), 0);
        // /proc/<pid>/exe is the kernel's link to the file the process runs, and installedProgram
        // is given this link.
        const fs::path link = "/proc/" + std::to_string(child) + "/exe";
        // The child runs the copy once it has executed it, however long a busy machine takes to get there.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::error_code error;
        while (fs::read_symlink(link, error) != program && std::chrono::steady_clock::now() < deadline) ::usleep(5000);
        if (fs::read_symlink(link, error) != program) {
            ADD_FAILURE() << "the copy did not start within 30 s";
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            // continue skips only this case's checks; the child has already been killed and
            // reaped.
            continue;
        }
        if (c.then == Then::replaced) {
            fs::copy_file("/bin/sleep", folder / "new");
            // Renaming over the path puts a new file there, so the running process keeps the old,
            // now unlinked file and its exe link gains " (deleted)".
            fs::rename(folder / "new", program);
        }
        if (c.then == Then::removed) fs::remove(program);
        // installedProgram has to drop the suffix the kernel adds for a deleted file, yet keep a
        // name that really ends in " (deleted)" while that file is still there, as the last case
        // checks.
        EXPECT_EQ(TilioDockPinning::installedProgram(link), folder / c.expected);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
}

// The favourites list goes back through gsettings with every entry but the
// added one exactly as gsettings printed it.
TEST(TilioDockPinning, TheFavouritesListKeepsEveryOtherEntryByteForByte) {
    // Records every argument list, answers "get" with printed and every other command with empty
    // output.
    struct Runner final : CommandRunner {
        std::string printed;
        std::vector<std::vector<std::string>> runs;
        Result<CommandOutput> run(const std::string&, const std::vector<std::string>& arguments) override {
            runs.push_back(arguments);
            return CommandOutput{.output = arguments[0] == "get" ? printed : ""};
        }
    };
    struct Case {
        const char* printed;
        List names;
        const char* written;  // none: nothing is set
    };
    // Each case gives what gsettings printed, the names parseList has to read (nullopt when it is
    // not a list) and the exact value append has to set: the printed text without its line break,
    // with ", '<entry>'" added before the closing bracket, so the other entries keep their own
    // quoting and escapes. "@as []" is the typed empty array gsettings prints; the last four cases
    // cannot be read, so nothing is set.
    const Case cases[] = {
        {"['firefox.desktop', 'org.gnome.Nautilus.desktop']\n",
         std::vector<std::string>{"firefox.desktop", "org.gnome.Nautilus.desktop"},
         "['firefox.desktop', 'org.gnome.Nautilus.desktop', 'com.brenvik.Tilio.desktop']"},
        {"@as []\n", std::vector<std::string>{}, "['com.brenvik.Tilio.desktop']"},
        {R"(['it\'s.desktop', "it's.desktop"])", std::vector<std::string>{"it's.desktop", "it's.desktop"},
         R"(['it\'s.desktop', "it's.desktop", 'com.brenvik.Tilio.desktop'])"},
        {R"(['tab\there.desktop', 'line\nbreak.desktop', 'back\\slash.desktop'])",
         std::vector<std::string>{"tab\there.desktop", "line\nbreak.desktop", "back\\slash.desktop"},
         R"(['tab\there.desktop', 'line\nbreak.desktop', 'back\\slash.desktop', 'com.brenvik.Tilio.desktop'])"},
        {R"(['caf\u00e9.desktop', 'smile\U0001f600.desktop', 'bell\a.desktop'])",
         std::vector<std::string>{"caf\u00e9.desktop", "smile\U0001f600.desktop", "bell\a.desktop"},
         R"(['caf\u00e9.desktop', 'smile\U0001f600.desktop', 'bell\a.desktop', 'com.brenvik.Tilio.desktop'])"},
        {"No such schema \"org.gnome.shell\"\n", std::nullopt, nullptr},
        {"['unterminated.desktop", std::nullopt, nullptr},
        {"['a.desktop' 'b.desktop']", std::nullopt, nullptr},
        {R"(['bad\u00zz.desktop'])", std::nullopt, nullptr},
    };
    // Built once for all cases; without a gsettings on PATH nothing is set, as the "no gsettings"
    // case of a later test shows, and this script never runs because Runner answers every call.
    const GSettingsOnPath gsettings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        EXPECT_EQ(TilioDockPinning::GSettingsFavorites::parseList(c.printed), c.names);
        Runner runner;
        runner.printed = c.printed;
        TilioDockPinning::GSettingsFavorites favorites(runner);
        // append succeeds exactly when a set is expected; when it fails, only the get has run.
        EXPECT_EQ(favorites.append(us), c.written != nullptr);
        if (!c.written) {
            EXPECT_EQ(runner.runs.size(), 1u) << "nothing is set";
            continue;
        }
        ASSERT_EQ(runner.runs.size(), 2u);
        EXPECT_EQ(runner.runs[1], (std::vector<std::string>{"set", "org.gnome.shell", "favorite-apps", c.written}));
    }
}

namespace {

// gsettings as the desktop runs it, keeping its list in a file beside itself: "get" prints the
// list, "set" replaces it, both after `warning` on standard error.
std::string gsettingsKeeping(const std::string& list, const std::string& warning) {
    // The list file sits beside the script as $0.list: the first get seeds it from list, a set
    // writes its fourth argument (set, schema, key, value) there, and a later get prints what was
    // set.
    return "#!/bin/sh\necho \"" + warning + "\" >&2\n"
           "if [ \"$1\" = set ]; then printf '%s\\n' \"$4\" > \"$0.list\"; exit 0; fi\n"
           "[ -f \"$0.list\" ] || printf '%s\\n' \"" + list + "\" > \"$0.list\"\n"
           "exec /bin/cat \"$0.list\"\n";
}

// The size of a line that quotes a tool: at most 4 KiB of its words, and the line's own.
constexpr std::size_t quotedAtMost = ToolMessageLog::maxQuotedBytes + 512;

// `line` again and again, cut at `bytes`.
std::string repeated(const std::string& line, std::size_t bytes) {
    // Appends whole copies until the length reaches bytes, then cuts the last one, so "ab" with 5
    // gives "ababa"; line must not be empty.
    std::string text;
    while (text.size() < bytes) text += line;
    return text.substr(0, bytes);
}

// The script's shell expands $$ when it echoes the warning, so each run prints its own process id.
const std::string dconfWarning = "(process:$$): dconf-CRITICAL **: unable to create directory '/run/user/0/dconf': "
                                 "Permission denied.  dconf will not work properly.";

}  // namespace

// A gsettings that hung, or crashed, was taken for a desktop without favourites: the General pane
// showed the Dock icon as pinned although nothing was added.
TEST(TilioDockPinning, AFavouritesListTheDesktopDidNotTellIsNeverTakenForNoList) {
    // gsettings as a row has it answer "get" (a "set" changes what it prints); none: the real
    // runner runs the gsettings on PATH, with a deadline far shorter than the 30 s one that
    // hangs sleeps, else all the time it needs.
    struct Runner final : CommandRunner {
        // The real runner gets the case's deadline; with no canned reply every call goes to it, so
        // the script on PATH actually runs.
        explicit Runner(std::chrono::milliseconds deadline) : real(deadline) {}
        // When set, every call returns this reply, and a set replaces it with the value just set,
        // so a following get prints the new list.
        std::optional<Result<CommandOutput>> reply;
        ProcessCommandRunner real;
        std::vector<std::vector<std::string>> runs;
        Result<CommandOutput> run(const std::string& program, const std::vector<std::string>& arguments) override {
            runs.push_back(arguments);
            if (!reply) return real.run(program, arguments);
            if (arguments[0] == "set") reply = CommandOutput{.output = arguments[3]};
            return *reply;
        }
        // Counts the set commands among all recorded runs.
        int sets() const {
            return int(std::count_if(runs.begin(), runs.end(), [](const auto& run) { return run[0] == "set"; }));
        }
    };
    struct Case {
        const char* name;
        std::optional<std::string> gsettings;  // the script on PATH; none: no gsettings
        std::optional<Result<CommandOutput>> reply;
        bool known;  // pinned once pinning ran; else pinning wrote nothing and said why
        // How many set commands pinning is expected to run.
        int sets;
        const char* why = "";  // in the line that says why it was not added
        bool hangs = false;
    };
    const std::string list = "['firefox.desktop']";
    const std::string listed = "['firefox.desktop', 'com.brenvik.Tilio.desktop']";
    // A known answer is one the desktop gave clearly: no gsettings or no such schema means no
    // list, and a readable list is added to when the name is absent, even after a warning on
    // standard error. Every other outcome leaves the list not known: a non-zero status, a signal,
    // the deadline (even after a whole list), a failure to start, or output that is cut or not a
    // list.
    const Case cases[] = {
        {"no gsettings", std::nullopt, CommandOutput{.output = list + "\n"}, true, 0},
        {"no such schema", "#!/bin/sh\n",
         CommandOutput{.terminationStatus = 1, .errorOutput = "No such schema \u201corg.gnome.shell\u201d\n"}, true, 0},
        {"a list", "#!/bin/sh\n", CommandOutput{.output = list + "\n"}, true, 1},
        {"a warning, then a list without Tilio", gsettingsKeeping(list, dconfWarning), std::nullopt, true, 1},
        {"a warning, then a list with Tilio", gsettingsKeeping(listed, dconfWarning), std::nullopt, true, 0},
        {"failed otherwise", "#!/bin/sh\n",
         CommandOutput{.terminationStatus = 2, .errorOutput = "error: the D-Bus session is gone\n"}, false, 0,
         "gsettings failed with status 2: error: the D-Bus session is gone"},
        {"ended by the OOM killer", "#!/bin/sh\n", CommandOutput{.terminationStatus = 128 + SIGKILL, .signal = SIGKILL},
         false, 0, "gsettings was ended by signal 9"},
        {"killed", "#!/bin/sh\nkill -KILL $$\n", std::nullopt, false, 0, "gsettings was ended by signal 9"},
        {"crashed", "#!/bin/sh\nkill -SEGV $$\n", std::nullopt, false, 0, "gsettings was ended by signal 11"},
        {"aborted after saying why", "#!/bin/sh\necho 'GLib:ERROR: assertion failed' >&2\nkill -ABRT $$\n",
         std::nullopt, false, 0, "gsettings was ended by signal 6: GLib:ERROR: assertion failed"},
        {"ended at the deadline", "#!/bin/sh\n",
         CommandOutput{.terminationStatus = 128 + SIGKILL, .endedAtDeadline = true, .signal = SIGKILL}, false, 0,
         "gsettings did not finish within its deadline"},
        {"ended at the deadline after a whole list, a child holding its output", "#!/bin/sh\n",
         CommandOutput{.output = list + "\n", .endedAtDeadline = true}, false, 0,
         "gsettings did not finish within its deadline"},
        {"could not be started", "#!/bin/sh\n",
         Result<CommandOutput>::failure("The command gsettings could not be started: Permission denied"), false, 0,
         "could not be started: Permission denied"},
        {"printed no list", "#!/bin/sh\n", CommandOutput{.output = "['firefox.desktop"}, false, 0,
         "gsettings printed no list: ['firefox.desktop"},
        {"hangs, ended by the real runner", "#!/bin/sh\nexec /bin/sleep 30\n", std::nullopt, false, 0,
         "gsettings did not finish within its deadline", true},
        // Its start may read as a whole list: written back, the rest of the list would be lost.
        {"a list cut short", "#!/bin/sh\n", CommandOutput{.output = list + "\n", .outputCut = true}, false, 0,
         "gsettings printed more than is read: the list was cut"},
        {"a list, then more than the real runner reads",
         "#!/bin/sh\necho \"" + list + "\"\n/usr/bin/yes ' ' | /usr/bin/head -c 2097152\n", std::nullopt, false, 0,
         "gsettings printed more than is read: the list was cut"},
        {"fails after 1 MiB on standard error",
         "#!/bin/sh\n/usr/bin/yes 'error: the D-Bus session is gone' | /usr/bin/head -c 1048576 >&2\nexit 2\n",
         std::nullopt, false, 0, "gsettings failed with status 2: error: the D-Bus session is gone"},
        {"1 MiB of no list", "#!/bin/sh\n/usr/bin/yes 'no list' | /usr/bin/head -c 1048576\n", std::nullopt, false,
         0, "gsettings printed no list: no list"},
        {"1 MiB on standard error and no list",
         "#!/bin/sh\n/usr/bin/yes 'dconf will not work' | /usr/bin/head -c 1048576 >&2\necho nothing\n",
         std::nullopt, false, 0, "gsettings printed no list: dconf will not work"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TemporaryFolder home("tilio-pinning");
        const fs::path program = makeProgram(home / "opt" / "Tilio");
        fs::create_directories(home / "bin");
        if (c.gsettings) fixtures::writeExecutable(home / "bin/gsettings", *c.gsettings);
        // PATH holds only home/bin, so a case without a script has no gsettings at all.
        fixtures::ScopedEnvironment environment;
        environment.set("PATH", (home / "bin").string());
        // A hanging case gets 300 ms, so the real runner ends the 30 s sleep quickly; the others
        // get a minute.
        Runner runner(c.hangs ? std::chrono::milliseconds(300) : std::chrono::minutes(1));
        runner.reply = c.reply;
        auto favorites = std::make_shared<TilioDockPinning::GSettingsFavorites>(runner);
        TilioDockPinning pinning(home / "applications", program, favorites);
        tilio::testing::LogCapture log;

        pinning.pinTilioAppIfNeeded();
        // The entry is written whatever the favourites answer.
        EXPECT_EQ(DesktopEntry::execProgram(readFile(pinning.entryPath())), program) << "the entry is installed";
        EXPECT_EQ(runner.sets(), c.sets);
        // A list that is not known gives exactly one Dock error line, saying the favourites could
        // not be read, and a known answer gives none.
        EXPECT_EQ(log.count(" Dock error "), c.known ? 0 : 1);
        EXPECT_EQ(log.count("Dock error Tilio was not added to the desktop's favourites, which could not be read: "),
                  c.known ? 0 : 1);
        EXPECT_EQ(pinning.isTilioAppPinned(), c.known);
        if (c.known) continue;
        EXPECT_EQ(log.count(c.why), 1) << "the reason given";
        // After a failed read, append refuses and runs no set, so a list that was never read back
        // cannot be overwritten and lose its other entries.
        EXPECT_FALSE(favorites->append(us));
        EXPECT_EQ(runner.sets(), 0) << "appended to a list it could not read back";
        // A line, not a megabyte, of what gsettings said, wherever it is quoted.
        const auto answer = favorites->read();
        EXPECT_EQ(answer.kind, TilioDockPinning::FavoritesAnswer::Kind::notKnown);
        EXPECT_NE(answer.why.find(c.why), std::string::npos) << answer.why.substr(0, 200);
        // Neither the reason nor any logged line may be longer than quotedAtMost, even when the
        // script printed 1 MiB or more.
        EXPECT_LE(answer.why.size(), quotedAtMost) << answer.why.substr(0, 200);
        for (const auto& line : log.lines) EXPECT_LE(line.size(), quotedAtMost) << line.substr(0, 200);
    }
}

// A change gsettings did not make was logged with an empty reason when gsettings said nothing on
// its output, as when it was ended at its deadline.
TEST(TilioDockPinning, AFavouritesChangeThatFailedIsLoggedWithItsReason) {
    // Answers get with a one-entry list and every other command with the case's result, so only
    // the change fails.
    struct Runner final : CommandRunner {
        explicit Runner(Result<CommandOutput> set) : set(std::move(set)) {}
        Result<CommandOutput> set;
        Result<CommandOutput> run(const std::string&, const std::vector<std::string>& arguments) override {
            return arguments[0] == "get" ? CommandOutput{.output = "['firefox.desktop']\n"} : set;
        }
    };
    // The reason follows a common prefix. At the deadline the line adds that the change may still
    // land later, then any standard error; a failure quotes standard error after its status; a
    // failure to start passes its message through. In the long case, 1 MiB of lines ending in line
    // breaks becomes the first maxQuotedBytes bytes with each break turned into a space, followed
    // by an ellipsis.
    const struct {
        const char* name;
        Result<CommandOutput> set;
        std::string why;
    } cases[] = {
        {"ended at the deadline",
         CommandOutput{.terminationStatus = 128 + SIGKILL, .endedAtDeadline = true, .signal = SIGKILL},
         "gsettings did not finish within its deadline; the change may still land later"},
        {"ended at the deadline, a child holding its output", CommandOutput{.endedAtDeadline = true},
         "gsettings did not finish within its deadline; the change may still land later"},
        {"ended at the deadline after a warning",
         CommandOutput{.terminationStatus = 128 + SIGKILL,
                       .errorOutput = "dconf will not work properly\n",
                       .endedAtDeadline = true,
                       .signal = SIGKILL},
         "gsettings did not finish within its deadline; the change may still land later: dconf will not work properly"},
        {"refused", CommandOutput{.terminationStatus = 1, .errorOutput = "The key is not writable\n"},
         "gsettings failed with status 1: The key is not writable"},
        {"failed in silence", CommandOutput{.terminationStatus = 4}, "gsettings failed with status 4"},
        {"crashed", CommandOutput{.terminationStatus = 128 + SIGSEGV, .signal = SIGSEGV},
         "gsettings was ended by signal 11"},
        {"could not be started", Result<CommandOutput>::failure("The command gsettings could not be started"),
         "The command gsettings could not be started"},
        {"refused at length",
         CommandOutput{.terminationStatus = 1, .errorOutput = repeated("not writable\n", 1 << 20)},
         "gsettings failed with status 1: " + repeated("not writable ", ToolMessageLog::maxQuotedBytes) + "…"},
    };
    // A gsettings on PATH is needed again for append to reach Runner.
    const GSettingsOnPath gsettings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Runner runner(c.set);
        TilioDockPinning::GSettingsFavorites favorites(runner);
        tilio::testing::LogCapture log;
        EXPECT_FALSE(favorites.append(us));
        // Each failed change logs exactly one line.
        ASSERT_EQ(log.lines.size(), 1u);
        const std::string said = "Dock error The desktop's favourites could not be changed: ";
        EXPECT_NE(log.lines[0].find(said), std::string::npos) << log.lines[0];
        // ends_with holds the whole reason to the end of the line: nothing but the line break may
        // follow it.
        EXPECT_TRUE(log.lines[0].ends_with(c.why + "\n")) << log.lines[0].substr(0, 200);
    }
}
