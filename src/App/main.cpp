// The Tilio program: one instance per user and home folder. A second start
// hands "reopen" to the running one (which toggles the launch panel) and ends.
//   --launched-at-login   passed by the login autostart entry: prepare the panel hidden
//   TILIO_APPLICATION_ROOTS   colon-separated application folders in place of the standard ones
//   TILIO_PRIVILEGED_HELPER_SOCKET   the privileged helper's socket in place of the installed one
#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "App/Qt/TilioAppDelegate.hpp"
#include "App/TilioActivationController.hpp"
#include "Platform/Logger.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Memory/ProcessMemory.hpp"
#include "Platform/Processes/ProcessProtection.hpp"
#include "Platform/Qt/QtAlertPresenter.hpp"
#include "Platform/Qt/QtMenuPresenter.hpp"
#include "Platform/Qt/QtScheduler.hpp"
#include "Platform/Qt/QtSingleInstance.hpp"
#include "Platform/UserDefaults.hpp"
#include "Platform/Files/UserFolders.hpp"
#include "Services/ApplicationScanner.hpp"
#include "Services/TilioUpdaterController.hpp"
#include "Stores/IconCache.hpp"
#include "Support/TilioDebugLogging.hpp"
#include "Platform/Qt/QtIconImageReader.hpp"

using namespace tilio;

int main(int argc, char** argv) {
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
    const QString channel = QtSingleInstance::serverName(folders.home().string());
    // A running program, however busy, keeps its place: a second one would take its socket.
    switch (QtSingleInstance::notifyRunningInstance(channel, "reopen")) {
    case QtSingleInstance::Handover::noProgramRunning: break;
    case QtSingleInstance::Handover::taken: return 0;
    case QtSingleInstance::Handover::unanswered:
        std::fprintf(stderr, "Tilio is running but did not answer in time; it takes the request when it can.\n");
        return 0;
    case QtSingleInstance::Handover::refused:
        std::fprintf(stderr, "Tilio is running and refused to reopen.\n");
        return 1;
    }

    std::error_code error;
    std::filesystem::create_directories(folders.logs() / "Tilio", error);
    Logger logger(Logger::programSubsystem, Logger::defaultFile(folders.logs()));
    Logger::setShared(&logger);
    if (!protectedProcess) logger.error("Application", protectedProcess.error().message);
    NotificationCenter center;
    NotificationCenter::setDefaultCenter(&center);
    UserDefaults defaults(folders.preferences() / "com.brenvik.Tilio.plist");
    UserDefaults::setStandard(&defaults);
    TilioDebugLogging debugLogging(logger, defaults);
    QtScheduler scheduler;
    Scheduler::setMain(&scheduler);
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
    environment.openURL = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
    environment.launchedAtLogin = launchedAtLogin;
    QtFilePanelPresenter filePanels;
    environment.filePanels = &filePanels;
    environment.alerts = &alerts;
    auto delegate = std::make_unique<TilioAppDelegate>(std::move(environment));

    QtSingleInstance instance(channel, scheduler, [&delegate](const QByteArray& message) {
        if (message == "reopen" && delegate) delegate->applicationShouldHandleReopen(true);
    });
    if (!instance.isListening())
        logger.error("Application", "Later starts cannot reach this one: no socket at \"" +
                                        QtSingleInstance::socketPath(channel) + "\"");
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
