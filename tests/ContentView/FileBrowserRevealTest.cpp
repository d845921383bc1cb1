// "Show in Finder" over a private session bus, with a file manager stand-in on a connection of its
// own, and a stand-in xdg-open on PATH that logs what it opens.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/AlertPresenter.hpp"
#include "Platform/Files/Url.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Support/TilioNotificationName.hpp"
#include "Views/ContentView/FileBrowserReveal.hpp"
#include "fixtures/QtTestApplication.hpp"
#include "fixtures/ScopedEnvironment.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;

namespace {

// Answers ShowItems at once and keeps the URI lists it was given.
class FileManagerStandIn final : public QDBusVirtualObject {
public:
    std::vector<QStringList> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    QString introspect(const QString&) const override { return {}; }
    // Claims only a ShowItems call on the FileManager1 interface with signature "ass"; any other
    // message returns false and is left unclaimed. On a match it records the first argument, the
    // URI list, and sends an empty reply so that the caller's blocking call returns.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != "org.freedesktop.FileManager1" || message.member() != "ShowItems" ||
            message.signature() != "ass")
            return false;
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(message.arguments().front().toStringList());
        }
        return connection.send(message.createReply());
    }

private:
    std::mutex mutex_;
    std::vector<QStringList> calls_;
};

// Records each alert instead of showing it and returns 0 at once, so the code under test goes on
// with no modal loop.
struct RecordingAlerts final : AlertPresenter {
    std::vector<Alert> shown;
    bool panelHidden = false;  // the launch panel was asked to hide
    bool panelWasUp = false;   // it was not, when the last alert showed
    int runModal(const Alert& alert) override {
        shown.push_back(alert);
        // Sampled when the alert is run, so a hide notification posted only after the alert still
        // leaves panelWasUp true.
        panelWasUp = !panelHidden;
        return 0;
    }
};

// A session bus of the test's own: no service can be started on it, so only the stand-in answers.
class PrivateSessionBus {
public:
    // Writes a session-bus configuration that listens on a Unix socket in the given folder, allows
    // any destination, name owner and eavesdropping, and lists no service directories. It then
    // starts dbus-daemon in the foreground with its address printed on standard output.
    explicit PrivateSessionBus(const std::filesystem::path& folder) {
        const auto configuration = folder / "bus.conf";
        std::ofstream(configuration) << "<busconfig><type>session</type><listen>unix:dir=" << folder.string()
                                     << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                        "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                        "<allow own=\"*\"/></policy></busconfig>";
        daemon_.start("dbus-daemon", {"--nofork", "--nopidfile", "--print-address=1",
                                      "--config-file=" + QString::fromStdString(configuration.string())});
        // Waits until a whole line of output is in, or until a 60-second wait ends with nothing
        // new; if the daemon never prints, address_ lacks the "unix:" prefix and the test's first
        // assertion stops it.
        while (daemon_.waitForReadyRead(60000) && !daemon_.canReadLine()) {
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    // Terminates and waits for the daemon so it does not outlive the test.
    ~PrivateSessionBus() {
        daemon_.terminate();
        daemon_.waitForFinished();
    }
    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

// Reads the whole file as text; a file that cannot be opened gives an empty string.
std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(FileBrowserReveal, TheFileManagerGetsTheWholeItemElseItsFolderOpensElseTheUserIsTold) {
    tilio::testing::qtTestApplication();
    tilio::fixtures::TemporaryFolder folder("tilio-reveal");
    PrivateSessionBus bus(folder.path());
    ASSERT_TRUE(bus.address().startsWith("unix:")) << "dbus-daemon did not start";
    tilio::fixtures::ScopedEnvironment environment;
    // Points the session bus at the private daemon for the rest of this scope.
    environment.set("DBUS_SESSION_BUS_ADDRESS", bus.address().toStdString());

    const auto bin = folder.path() / "bin";
    std::filesystem::create_directories(bin);
    const auto opened = folder.path() / "opened";
    // A shell script that appends its first argument and a newline to the "opened" log; owner_all
    // makes it executable.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    // PATH holds only this folder, so removing the script later leaves no xdg-open to be found.
    environment.set("PATH", bin.string());

    // Its calls arrive in its own thread: the call under test blocks the main thread.
    QThread thread;
    FileManagerStandIn fileManager;
    fileManager.moveToThread(&thread);
    thread.start();
    // The deleter quits and joins the thread on any exit, including a failed ASSERT; declared
    // after fileManager, it runs before fileManager is destroyed.
    const std::unique_ptr<QThread, void (*)(QThread*)> stopped(&thread, [](QThread* running) {
        running->quit();
        running->wait();
    });
    // A named connection of its own, closed by the same name at the end.
    QDBusConnection standInBus = QDBusConnection::connectToBus(bus.address(), "tilio-file-manager-stand-in");
    ASSERT_TRUE(standInBus.registerVirtualObject("/org/freedesktop/FileManager1", &fileManager));
    ASSERT_TRUE(standInBus.registerService("org.freedesktop.FileManager1"));

    ManualScheduler scheduler;
    // Makes the manual scheduler the main one so runUntilIdle in reveal runs the work the reveal
    // posts; it is cleared at the end.
    Scheduler::setMain(&scheduler);
    const auto applications = folder.path() / "Applications";
    // Creates the bundle folder under Applications, asks for it to be revealed, drains the
    // scheduler and returns the path for comparison.
    const auto reveal = [&](const std::string& name, const std::shared_ptr<RecordingAlerts>& alerts) {
        const auto bundle = applications / name;
        std::filesystem::create_directories(bundle);
        FileBrowserReveal::reveal(Url::fileUrl(bundle, true), alerts);  // a folder's URL, as the layout holds it
        scheduler.runUntilIdle();
        return bundle;
    };

    {
        SCOPED_TRACE("a file manager on the bus");
        // Names with a comma, double quotes, an apostrophe, a percent sign and bytes outside
        // ASCII, which the URI must carry intact.
        const char* names[] = {"Foo, Bar.app", "Say \"Hi\", it's 50%.app", "Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.app"};
        for (std::size_t i = 0; i < std::size(names); ++i) {
            SCOPED_TRACE(names[i]);
            const auto bundle = reveal(names[i], std::make_shared<RecordingAlerts>());
            const auto calls = fileManager.calls();
            // Calls accumulate across iterations, so after name i there are exactly i + 1.
            ASSERT_EQ(calls.size(), i + 1);
            ASSERT_EQ(calls.back().size(), 1) << calls.back().join(" | ").toStdString();
            // StrictMode rejects characters that should have been escaped, so a valid parse shows
            // the name was percent-encoded.
            const QUrl uri(calls.back().front(), QUrl::StrictMode);
            EXPECT_TRUE(uri.isValid()) << "percent-encoded: " << calls.back().front().toStdString();
            EXPECT_EQ(uri.scheme(), "file");
            EXPECT_EQ(uri.toLocalFile().toStdString(), bundle.string()) << "the item itself";
        }
    }

    // With the name gone and no service able to be activated on this bus, the reveal falls back to
    // the script.
    ASSERT_TRUE(standInBus.unregisterService("org.freedesktop.FileManager1"));
    {
        SCOPED_TRACE("no file manager: the folder that holds the item opens");
        auto alerts = std::make_shared<RecordingAlerts>();
        reveal("Calc.app", alerts);
        // The script's line may land after reveal returns, so events are pumped until the log ends
        // with a newline.
        ASSERT_TRUE(tilio::testing::processEventsUntil([&] { return contents(opened).ends_with('\n'); }));
        const QStringList lines = QString::fromStdString(contents(opened)).split('\n', Qt::SkipEmptyParts);
        // One line means none of the three earlier reveals, which the file manager answered, ran
        // the script too.
        ASSERT_EQ(lines.size(), 1) << "no xdg-open for the items the file manager showed: " << contents(opened);
        const QUrl shown(lines.front(), QUrl::StrictMode);
        EXPECT_TRUE(shown.isValid());
        // cleanPath drops a trailing slash or dot segments so the parent folder compares equal to
        // the Applications path.
        EXPECT_EQ(QDir::cleanPath(shown.toLocalFile()).toStdString(), applications.string()) << "the folder";
        EXPECT_TRUE(alerts->shown.empty());
    }

    std::filesystem::remove(bin / "xdg-open");
    {
        SCOPED_TRACE("nothing can show it: the user is told");
        auto alerts = std::make_shared<RecordingAlerts>();
        // The observer sets panelHidden when the hide-for-modal notification is posted, so
        // panelWasUp tells whether that came before runModal.
        const ObserverToken hiding = NotificationCenter::defaultCenter().addObserver(
            TilioNotificationName::hideLaunchPanelForModalPresentation, nullptr,
            [&](const Notification&) { alerts->panelHidden = true; });
        reveal("Foo, Bar.app", alerts);
        ASSERT_EQ(alerts->shown.size(), 1u);
        EXPECT_FALSE(alerts->panelWasUp) << "the alert would show under the launch panel";
        EXPECT_EQ(alerts->shown.front().messageText,
                  "Tilio cannot show \xe2\x80\x9c" "Foo, Bar.app\xe2\x80\x9d: no file manager answered, and its folder "
                  "cannot be opened.");
        EXPECT_NE(alerts->shown.front().informativeText.find("xdg-open is not on PATH"), std::string::npos)
            << alerts->shown.front().informativeText;
    }

    Scheduler::setMain(nullptr);
    standInBus.unregisterObject("/org/freedesktop/FileManager1");
    QDBusConnection::disconnectFromBus("tilio-file-manager-stand-in");
}
