/*
 * Tests the LaunchEnvironment carrier: one environment entry whose value is a decimal pid, a
 * colon, and Base64 of NUL-terminated "NAME=value" entries. carried returns those entries only
 * when the pid matches and the whole block is valid. merged drops the carrier and appends
 * handed-back entries whose names the environment does not set. takeCarrier removes the carrier
 * from the live environment and keeps its entries for handedBack. The end-to-end test starts an
 * application, a command and xdg-open as shell scripts that dump /proc/$$/environ, and compares
 * what each received.
 */
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/AlertPresenter.hpp"
#include "Platform/Processes/ApplicationLauncher.hpp"
#include "Platform/Processes/CommandRunner.hpp"
#include "Platform/Processes/LaunchEnvironment.hpp"
#include "Platform/Processes/UrlOpener.hpp"
#include "Platform/Scheduling/MainLoopScheduler.hpp"
#include "Platform/Text/Base64.hpp"
#include "Platform/Text/PropertyList.hpp"
#include "fixtures/ScopedEnvironment.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using namespace std::string_literals;

// The live process environment, read after takeCarrier to build the list every started process
// must receive.
extern char** environ;

namespace {
// A std::string copy so it can be joined with + to build carriers by hand.
const std::string carrierName(LaunchEnvironment::carrierName);

// Builds a null-terminated pointer array shaped like environ. The pointers aim into entries, so
// entries must outlive the result.
std::vector<const char*> environmentOf(const std::vector<std::string>& entries) {
    std::vector<const char*> pointers;
    for (const auto& entry : entries) pointers.push_back(entry.c_str());
    pointers.push_back(nullptr);
    return pointers;
}

// Splits a NUL-separated block such as /proc/<pid>/environ. After the last terminator getline
// fails, so no empty trailing entry is added.
std::vector<std::string> entriesOf(const std::string& block) {
    std::vector<std::string> entries;
    std::istringstream split(block);
    for (std::string entry; std::getline(split, entry, '\0');) entries.push_back(entry);
    return entries;
}

// Binary mode keeps NUL and high bytes exactly as written.
std::string contentsOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A shell script that writes the environment it was started with to `record`, whole or not at all,
// then its first argument to `record`.argument.
std::string recordingScript(const std::filesystem::path& record) {
    // Single quotes keep spaces in the path intact for the shell, which holds only while the path
    // contains no single quote.
    const std::string to = "'" + record.string() + "'";
    // The argument file is written before the environment file, and the environment lands through
    // a rename. Once the wait below sees the environment file, both files are complete.
    return "#!/bin/sh\nprintf '%s' \"$1\" > " + to + ".argument\ncat /proc/$$/environ > " + to + ".tmp && mv " + to +
           ".tmp " + to + "\n";
}
}  // namespace

// The carrier hands back what it carries only whole and only to the process whose start wrote it:
// one written for another process, one an earlier version wrote without a process, or one that
// cannot be read whole gives nothing at all.
TEST(LaunchEnvironment, ACarrierIsTakenOnlyWholeAndOnlyByTheProcessItWasWrittenFor) {
    // An arbitrary pid: carried compares it with the pid it is given, not with the running
    // process.
    const pid_t pid = 4242;
    // The value contains a space, an '=' and bytes 0xff and 0x01, so carrying must be byte-exact
    // and must split only at the first '='.
    const std::string folder = "QT_PLUGIN_PATH=/opt/kde/plugins:/home/ann/plug ins\xff=\x01";
    const std::string devices = "QT_QPA_GENERIC_PLUGINS=tslib";
    // Hand-built carriers produce malformed forms that LaunchEnvironment::carrier would never
    // write.
    const auto encoded = [](const std::string& block) { return Base64::encode(block); };
    struct Case {
        const char* name;
        std::vector<std::string> carriers;  // entries of the environment besides HOME
        std::vector<std::string> carried;
    };
    // Only the first two cases yield entries. A wrong pid or format, bad Base64, any malformed or
    // duplicated entry, or a second carrier rejects the whole carrier rather than keeping its
    // valid entries.
    const std::vector<Case> cases = {
        {"written for this process", {LaunchEnvironment::carrier(pid, {folder, devices})}, {folder, devices}},
        {"carrying nothing", {LaunchEnvironment::carrier(pid, {})}, {}},
        {"none", {}, {}},
        {"written for another process", {LaunchEnvironment::carrier(pid + 1, {folder})}, {}},
        {"written without a process, as before", {carrierName + "=" + encoded(folder + '\0')}, {}},
        {"a process written otherwise", {carrierName + "=04242:" + encoded(folder + '\0')}, {}},
        {"undecodable", {carrierName + "=4242:not base64!"}, {}},
        {"an entry without \"=\"", {LaunchEnvironment::carrier(pid, {folder, "QT_QPA_GENERIC_PLUGINS"})}, {}},
        {"an entry without a name", {LaunchEnvironment::carrier(pid, {folder, "=tslib"})}, {}},
        {"an empty entry", {carrierName + "=4242:" + encoded(folder + "\0\0"s)}, {}},
        {"the last entry not ended", {carrierName + "=4242:" + encoded(folder + '\0' + devices)}, {}},
        {"a name twice", {LaunchEnvironment::carrier(pid, {folder, devices, "QT_PLUGIN_PATH=/new"})}, {}},
        {"a carrier carried",
         {LaunchEnvironment::carrier(pid, {folder, LaunchEnvironment::carrier(pid, {devices})})},
         {}},
        {"two carriers",
         {LaunchEnvironment::carrier(pid, {folder}), LaunchEnvironment::carrier(pid, {devices})},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // HOME is an ordinary entry that merged must keep in place.
        std::vector<std::string> entries{"HOME=/home/ann"};
        entries.insert(entries.end(), c.carriers.begin(), c.carriers.end());
        const auto environment = environmentOf(entries);
        const auto carried = LaunchEnvironment::carried(environment.data(), pid);
        EXPECT_EQ(carried, c.carried);
        std::vector<std::string> expected{"HOME=/home/ann"};
        expected.insert(expected.end(), c.carried.begin(), c.carried.end());
        // Even a rejected carrier must not appear in the merged list.
        EXPECT_EQ(LaunchEnvironment::merged(environment.data(), carried), expected) << "no carrier is passed on";
    }
}

// A name the environment sets again keeps its own value, wherever it stands and wherever the
// carrier stood; the rest of what was handed back follows the environment.
TEST(LaunchEnvironment, AValueTheEnvironmentSetsAgainWinsOverAHandedBackOne) {
    // QT_PLUGIN_PATH is handed back as /old, while every environment below sets it again as /new.
    const std::vector<std::string> handedBack{"QT_PLUGIN_PATH=/old", "QT_QPA_GENERIC_PLUGINS=tslib"};
    const std::string carrier = LaunchEnvironment::carrier(4242, handedBack);
    // The carrier stands last, first and in the middle, so the result must not depend on where it
    // sits.
    const std::vector<std::vector<std::string>> environments = {
        {"HOME=/home/ann", "QT_PLUGIN_PATH=/new", carrier},
        {carrier, "QT_PLUGIN_PATH=/new", "HOME=/home/ann"},
        {"QT_PLUGIN_PATH=/new", carrier, "HOME=/home/ann"},
    };
    for (const auto& entries : environments) {
        SCOPED_TRACE(entries.front());
        std::vector<std::string> expected;
        // The environment's own entries keep their order, and only the carrier is removed.
        for (const auto& entry : entries)
            if (entry != carrier) expected.push_back(entry);
        // Only the handed-back name the environment lacks is appended, so /old never appears.
        expected.push_back("QT_QPA_GENERIC_PLUGINS=tslib");
        EXPECT_EQ(LaunchEnvironment::merged(environmentOf(entries).data(), handedBack), expected);
    }
}

// Taken at start, the carrier leaves the process's environment; every process the program starts
// (an application, a command, the desktop's opener of URLs) gets the environment with what it
// carried handed back, byte for byte, where the environment does not set it again, and never the carrier.
TEST(LaunchEnvironment, EveryProcessTheProgramStartsGetsTheEnvironmentItWasStartedWith) {
    fixtures::TemporaryFolder folder("tilio-launch-environment");
    const std::string plugins = "QT_PLUGIN_PATH=/opt/kde/plugins:" + folder.path().string() + "/plug ins\xff=\x01";
    const std::string devices = "QT_QPA_GENERIC_PLUGINS=tslib";
    // Written for this process's pid so takeCarrier accepts it. QT_VULKAN_LIB is also set by the
    // environment below, where /new must win.
    const std::string carrier = LaunchEnvironment::carrier(::getpid(), {plugins, devices, "QT_VULKAN_LIB=/old"});
    const auto bin = folder.path() / "bin";
    // Putting bin first on PATH makes this recording script the xdg-open that UrlOpener runs.
    fixtures::writeExecutable(bin / "xdg-open", recordingScript(folder.path() / "xdg-open"));
    const auto bundle = folder.path() / "Recorder.app";
    std::filesystem::create_directories(bundle / "Contents");
    // The bundle's Info.plist names Recorder as its executable, and the launcher runs it from
    // Contents/MacOS.
    std::ofstream(bundle / "Contents" / "Info.plist")
        << PropertyList::toXml(PlistValue(PlistDictionary{{"CFBundleExecutable", PlistValue(std::string("Recorder"))}}));
    fixtures::writeExecutable(bundle / "Contents" / "MacOS" / "Recorder", recordingScript(folder.path() / "application"));

    fixtures::ScopedEnvironment environment;
    // Needs PATH set in the test's own environment, since getenv's result is appended directly.
    environment.set("PATH", bin.string() + ":" + std::getenv("PATH"))
        .set("QT_VULKAN_LIB", "/new")
        .set(carrierName, carrier.substr(carrier.find('=') + 1));
    LaunchEnvironment::takeCarrier();
    EXPECT_EQ(std::getenv(carrierName.c_str()), nullptr);
    // handedBack still lists QT_VULKAN_LIB=/old. The environment's own value replaces it only when
    // merging.
    EXPECT_EQ(LaunchEnvironment::handedBack(), (std::vector<std::string>{plugins, devices, "QT_VULKAN_LIB=/old"}));
    std::vector<std::string> expected;
    // Expected is the live environment after the carrier left it, including QT_VULKAN_LIB=/new,
    // followed by the two handed-back names the environment lacks.
    for (char** entry = environ; *entry; ++entry) expected.emplace_back(*entry);
    expected.push_back(plugins);
    expected.push_back(devices);

    // openApplication reports through a callback, so the scheduler's loop must run before a result
    // arrives.
    MainLoopScheduler scheduler;
    auto launcher = ApplicationLauncher::makeProcessLauncher(scheduler);
    std::optional<Result<LaunchedApplication>> launched;
    launcher->openApplication(bundle, [&](Result<LaunchedApplication> result) { launched = std::move(result); });
    const Status opened = UrlOpener::open("file:///home/ann/Applications/Quill%20Pen.app");
    ASSERT_TRUE(opened) << opened.error().message;
    ProcessCommandRunner commands{std::chrono::seconds(60)};  // a loaded machine may be slow to start it
    // The shell prints its own environment, which becomes the command's output.
    const auto command = commands.run("/bin/sh", {"-c", "cat /proc/$$/environ"});
    ASSERT_TRUE(command && command->terminationStatus == 0);
    // Runs the loop for up to 20 s, stopping once the launch result has arrived and both scripts
    // have left their records.
    scheduler.runFor(20.0, [&] {
        return launched.has_value() && std::filesystem::exists(folder.path() / "application") &&
               std::filesystem::exists(folder.path() / "xdg-open");
    });
    // A timeout leaves launched empty and fails here before any record is read.
    ASSERT_TRUE(launched.has_value() && launched->ok());

    // All three kinds of started process must receive the identical entry list, in the same order.
    EXPECT_EQ(entriesOf(contentsOf(folder.path() / "application")), expected) << "the application";
    EXPECT_EQ(entriesOf(command->output), expected) << "a command";
    EXPECT_EQ(entriesOf(contentsOf(folder.path() / "xdg-open")), expected) << "xdg-open";
    // printf '%s' writes the URL without a newline, so the file must match it exactly.
    EXPECT_EQ(contentsOf(folder.path() / "xdg-open.argument"), "file:///home/ann/Applications/Quill%20Pen.app");
}

// Without xdg-open the URL cannot be opened: the caller is told, and through an alert the user.
TEST(LaunchEnvironment, AUrlCannotBeOpenedWithoutXdgOpen) {
    fixtures::TemporaryFolder folder("tilio-no-opener");
    fixtures::ScopedEnvironment environment;
    // PATH names only an empty folder, so no xdg-open can be found.
    environment.set("PATH", folder.path().string());
    const Status opened = UrlOpener::open("https://example.org/");
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().message.find("xdg-open"), std::string::npos);

    // Records each alert instead of showing it, and answers 0 as the modal result.
    struct RecordingAlerts final : AlertPresenter {
        std::vector<Alert> shown;
        int runModal(const Alert& alert) override {
            shown.push_back(alert);
            return 0;
        }
    } alerts;
    UrlOpener::openOrAlert("https://example.org/", &alerts, "Tilio cannot open the link.");
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.front().messageText, "Tilio cannot open the link.");
    // The informative text is "Could not open ", the URL, ": " and the message that open returned.
    EXPECT_EQ(alerts.shown.front().informativeText, "Could not open https://example.org/: xdg-open is not on PATH.");
}
