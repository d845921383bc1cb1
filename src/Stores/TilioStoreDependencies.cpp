/*
 * Builds the program's standard store dependencies: layout storage backed by the database at its
 * default location, an application scanner, a directory-monitor factory, a process launcher and
 * the current user's home folder. All of them share the given scheduler; the notification centre
 * and the save-failure callback keep their defaults.
 */
#include "Platform/Files/UserFolders.hpp"
#include "Platform/Processes/ApplicationLauncher.hpp"
#include "Services/ApplicationScanner.hpp"
#include "Services/TilioDatabase.hpp"
#include "Stores/DatabaseLayoutStorage.hpp"
#include "Stores/TilioStore.hpp"

namespace tilio {

TilioStore::Dependencies TilioStore::Dependencies::standard(Scheduler& scheduler) {
    Dependencies dependencies;
    dependencies.scheduler = &scheduler;
    dependencies.storage = std::make_shared<DatabaseLayoutStorage>(
        std::make_shared<TilioDatabase>(TilioDatabase::defaultDatabaseURL(), &scheduler, &scheduler.clock()));
    dependencies.scanner = std::make_shared<ApplicationScanner>();
    // The factory captures the scheduler by reference, so the scheduler must outlive every monitor
    // the factory makes.
    dependencies.makeDirectoryMonitor = [&scheduler](std::vector<std::filesystem::path> folders,
                                                     std::function<void()> onChange) {
        return std::make_unique<ApplicationDirectoryMonitor>(std::move(folders), std::move(onChange), scheduler);
    };
    dependencies.launcher = ApplicationLauncher::makeProcessLauncher(scheduler);
    dependencies.homeFolder = UserFolders::current().home();
    return dependencies;
}

}  // namespace tilio
