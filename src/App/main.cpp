// The Tilio program: one instance per user and home folder. A second start
// hands "reopen" to the running one (which toggles the launch panel) and ends.
//   --launched-at-login   passed by the login autostart entry: prepare the panel hidden
//   TILIO_APPLICATION_ROOTS   colon-separated application folders in place of the standard ones
//   TILIO_PRIVILEGED_HELPER_SOCKET   the privileged helper's socket in place of the installed one
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "App/Qt/TilioAppDelegate.hpp"
#include "App/TilioActivationController.hpp"
#include "Platform/Logger.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Memory/ProcessMemory.hpp"
#include "Platform/Processes/LaunchEnvironment.hpp"
#include "Platform/Processes/ProcessProtection.hpp"
#include "Platform/Processes/SingleInstanceLock.hpp"
#include "Platform/Processes/UrlOpener.hpp"
#include "Platform/Qt/QtAlertPresenter.hpp"
#include "Platform/Qt/QtMenuPresenter.hpp"
#include "Platform/Qt/QtScheduler.hpp"
#include "Platform/Qt/QtSingleInstance.hpp"
#include "Platform/Scheduling/Clock.hpp"
#include "Platform/UserDefaults.hpp"
#include "Platform/Files/UserFolders.hpp"
#include "Services/ApplicationScanner.hpp"
#include "Services/TilioUpdaterController.hpp"
#include "Shared/ForeignCodeSettings.hpp"
#include "Stores/IconCache.hpp"
#include "Support/TilioDebugLogging.hpp"
#include "Platform/Qt/QtIconImageReader.hpp"

using namespace tilio;

extern char** environ;

namespace {
// The toolkit loads plugins from what its variables and options name as soon as it starts, and
// the privileged helper refuses a program started with those that could load code of the
// starter's choosing: the program starts itself again once, without them, keeping its other
// arguments and its environment, and carrying the variables left out for the processes it
// starts. Returns only when there was nothing to leave out or starting again failed.
void startAgainWithoutToolkitPlugins(int argc, char** argv) {
    auto start = ForeignCodeSettings::startAgain(std::vector<std::string>(argv, argv + argc), environ,
                                                 LaunchEnvironment::handedBack(), ::getpid());
    if (!start) return;
    std::vector<char*> arguments;
    for (auto& argument : start->arguments) arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    std::vector<char*> environment;
    for (auto& entry : start->environment) environment.push_back(entry.data());
    environment.push_back(nullptr);
    ::execve("/proc/self/exe", arguments.data(), environment.data());
    std::fprintf(stderr,
                 "Tilio could not start again without the toolkit's plugin settings (%s); "
                 "the uninstaller's helper will refuse it.\n",
                 std::strerror(errno));
}

// The toolkit also searches the folder that holds the program for plugins, and its user may be able
// to write there: it is given the installed plugins' folder alone. Paths set before the application
// exists get the program's folder back when it is made, unless they dropped it: for that moment
// the plugin variable, which the program was started again without, names the folder.
void searchOnlyInstalledPlugins() {
    std::error_code error;
    const auto program = std::filesystem::canonical("/proc/self/exe", error);
    if (error) return;
    const char* variable = "QT_PLUGIN_PATH";
    const char* before = std::getenv(variable);
    const std::string kept = before ? before : "";
    std::string path = QDir(QString::fromStdString(program.parent_path().string())).canonicalPath().toStdString();
    if (before) path += ":" + kept;
    ::setenv(variable, path.c_str(), 1);
    QCoreApplication::setLibraryPaths({QLibraryInfo::path(QLibraryInfo::PluginsPath)});
    if (before)
        ::setenv(variable, kept.c_str(), 1);
    else
        ::unsetenv(variable);
}
}  // namespace

int main(int argc, char** argv) {
    LaunchEnvironment::takeCarrier();
    startAgainWithoutToolkitPlugins(argc, argv);
    searchOnlyInstalledPlugins();
    // Before anything else: no other process of the user may trace the
    // program or read its memory (the privileged helper refuses callers
    // that allow it).
    const Status protectedProcess = ProcessProtection::denyInspection();
    ProcessMemory::configureAllocator();
    bool launchedAtLogin = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--launched-at-login") launchedAtLogin = true;

    QApplication application(argc, argv);
    QApplication::setApplicationName("Tilio");
    QApplication::setQuitOnLastWindowClosed(false);

    UserFolders::setCurrent(UserFolders::current().home());
    const UserFolders& folders = UserFolders::current();
    // One program per user and home, whatever environment this start came from: a later start hands its
    // request to the running one, and without the guard no program starts at all.
    auto begun = QtSingleInstance::begin(folders.home(), "reopen", SystemClock::shared(), [](double seconds) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    });
    const auto refuse = [&folders](const std::string& message) {
        std::fprintf(stderr, "%s\n", message.c_str());
        std::error_code error;
        std::filesystem::create_directories(folders.logs() / "Tilio", error);
        Logger(Logger::programSubsystem, Logger::defaultFile(folders.logs())).error("Application", message);
        return 1;
    };
    switch (begun.outcome) {
    case QtSingleInstance::Start::program: break;
    case QtSingleInstance::Start::handedOver: return 0;
    case QtSingleInstance::Start::busy:
        std::fprintf(stderr, "Tilio is running but did not answer in time; it takes the request when it can.\n");
        return 0;
    case QtSingleInstance::Start::guarded:
    case QtSingleInstance::Start::unguarded:
        // Also here: the log may be where no lock could be had, a read-only home.
        std::fprintf(stderr, "%s\n", QtSingleInstance::warning(begun).c_str());
        break;
    case QtSingleInstance::Start::unreachable:
    case QtSingleInstance::Start::noGuard: return refuse(QtSingleInstance::refusal(begun));
    }
    std::optional<SingleInstanceLock> instanceLock = std::move(begun.lock);

    std::error_code error;
    std::filesystem::create_directories(folders.logs() / "Tilio", error);
    Logger logger(Logger::programSubsystem, Logger::defaultFile(folders.logs()));
    Logger::setShared(&logger);
    if (!protectedProcess) logger.error("Application", protectedProcess.error().message);
    if (const std::string warning = QtSingleInstance::warning(begun); !warning.empty())
        logger.error("Application", warning);
    NotificationCenter center;
    NotificationCenter::setDefaultCenter(&center);
    UserDefaults defaults(folders.preferences() / "com.brenvik.Tilio.plist");
    UserDefaults::setStandard(&defaults);
    TilioDebugLogging debugLogging(logger, defaults);
    QtScheduler scheduler;
    Scheduler::setMain(&scheduler);
    // Listening from here on, so that a later start does not wait for the rest of start-up; requests are
    // read once the event loop runs, when the delegate is there.
    std::unique_ptr<TilioAppDelegate> delegate;
    QtSingleInstance instance(QtSingleInstance::serverName(folders.home().string()), scheduler,
                              [&delegate](const QByteArray& message) {
                                  if (message == "reopen" && delegate) delegate->applicationShouldHandleReopen(true);
                              });
    instance.serve(std::move(begun.guard));
    if (!instance.isListening() && !instance.isGuarding())
        logger.error("Application", "Later starts cannot reach this one, and end without starting: no socket at \"" +
                                        instance.path() + "\"");
    else if (const Status recorded = instanceLock ? instanceLock->recordSocket(instance.path()) : Status::success();
             !recorded)
        logger.error("Application", "Later starts cannot reach this one, and end without starting: " +
                                        recorded.error().message);
    TilioActivationController::registerDefaultPreferences();

    IconCache::setShared(std::make_shared<IconCache>(std::make_shared<QtIconImageReader>(),
                                                     IconCache::defaultDiskDirectory(folders), scheduler));

    QtAlertPresenter alerts;
    QtMenuPresenter menus;
    auto updaterConfiguration = TilioUpdaterController::Configuration::standard();
    updaterConfiguration.scheduler = &scheduler;
    updaterConfiguration.notifications = &center;
    updaterConfiguration.alerts = &alerts;
    TilioUpdaterController updater(updaterConfiguration);
    TilioUpdaterController::setShared(&updater);

    TilioAppDelegate::Environment environment{
        .scheduler = scheduler, .defaults = defaults, .notifications = center, .updater = updater, .menus = menus};
    environment.applicationRoots = ApplicationScanner::configuredRoots(folders);
    environment.quit = [] { QApplication::quit(); };
    if (const char* socket = std::getenv("TILIO_PRIVILEGED_HELPER_SOCKET"); socket && *socket)
        environment.helperSocketPath = socket;
    environment.openURL = [&alerts](const std::string& url) {
        const std::string encoded = QUrl(QString::fromStdString(url)).toEncoded().toStdString();
        UrlOpener::openOrAlert(encoded, &alerts, "Tilio cannot open the link.");
    };
    environment.launchedAtLogin = launchedAtLogin;
    QtFilePanelPresenter filePanels;
    environment.filePanels = &filePanels;
    environment.alerts = &alerts;
    delegate = std::make_unique<TilioAppDelegate>(std::move(environment));

    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&delegate] { delegate->applicationWillTerminate(); });
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, [&center](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            center.post(TilioActivationController::applicationDidBecomeActiveNotification);
    });
    scheduler.post([&delegate] { delegate->applicationDidFinishLaunching(); });

    const int status = QApplication::exec();
    delegate.reset();
    Scheduler::setMain(nullptr);
    UserDefaults::setStandard(nullptr);
    NotificationCenter::setDefaultCenter(nullptr);
    Logger::setShared(nullptr);
    return status;
}
