/*
 * Builds a store on virtual time from doubles whose effects a test can count, hold back or set.
 * StoreHarness copies its storage (or otherStorage when set), scanner, launcher, save-failure
 * callback, scheduler and notification center into the store's dependencies, so those fields must
 * be set before makeStore. The monitor factory hands the store no monitor at all and only records
 * each folder list and change callback, which changeFolders later fires by hand. loadStore builds
 * a store from seeded pages, runs the cached preparation and all queued work, then zeroes the
 * storage counters so a test counts only its own loads and saves.
 */
#pragma once

// Test doubles around the store: a layout storage that counts, a launcher the
// test completes by hand, a scanner whose results the test sets, and a
// harness that wires them to a store on virtual time.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/NotificationCenter.hpp"
#include "Platform/Processes/ApplicationLauncher.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Services/ApplicationScanner.hpp"
#include "Stores/LayoutStorage.hpp"
#include "Stores/TilioStore.hpp"

namespace tilio::testing {

// loadPages hands back a copy of stored, and savePages replaces it, so tests compare stored with
// the store's pages after each save.
class CountingStorage final : public LayoutStorage {
public:
    std::vector<LaunchPage> loadPages() override {
        ++loads;
        return stored;
    }
    void savePages(const std::vector<LaunchPage>& pages) override {
        ++saves;
        stored = pages;
    }

    std::vector<LaunchPage> stored;
    int loads = 0;
    int saves = 0;
};

class FakeLauncher final : public ApplicationLauncher {
public:
    // The completion is kept, not called, so the test decides when a launch ends and whether it
    // succeeds or fails.
    struct Request {
        std::filesystem::path bundle;
        Completion completion;
    };
    void openApplication(const std::filesystem::path& bundle, Completion completion) override {
        requests.push_back({bundle, std::move(completion)});
    }
    std::vector<Request> requests;
};

class FakeScanner final : public ApplicationScanner {
public:
    // The roots reach the base class, but scanNow ignores them and returns whatever result the
    // test set.
    explicit FakeScanner(std::vector<std::filesystem::path> roots) : ApplicationScanner(std::move(roots)) {}
    ApplicationScanResult scanNow() const override {
        ++scans;
        return result;
    }
    ApplicationScanResult result;
    // Mutable because scanNow is const and still has to count each call.
    mutable int scans = 0;
};

struct StoreHarness {
    ManualScheduler scheduler;
    NotificationCenter center;
    std::shared_ptr<CountingStorage> storage = std::make_shared<CountingStorage>();
    std::shared_ptr<LayoutStorage> otherStorage;  // used instead of `storage` when set
    std::function<void(const std::string&)> onSaveFailure;
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
    std::shared_ptr<ApplicationScanner> scanner;  // none: rescans do nothing
    std::vector<std::function<void()>> monitorCallbacks;
    std::vector<std::vector<std::filesystem::path>> monitoredFolders;
    std::filesystem::path home = "/home/ann";
    std::unique_ptr<TilioStore> store;

    void makeStore() {
        TilioStore::Dependencies dependencies;
        dependencies.scheduler = &scheduler;
        dependencies.storage = otherStorage ? otherStorage : storage;
        dependencies.onSaveFailure = onSaveFailure;
        dependencies.scanner = scanner;
        dependencies.launcher = launcher;
        dependencies.homeFolder = home;
        dependencies.notificationCenter = &center;
        // The lambda captures this, so the harness must stay where it is while the store lives;
        // the empty pointer means no real monitor ever runs.
        dependencies.makeDirectoryMonitor = [this](std::vector<std::filesystem::path> folders,
                                                   std::function<void()> onChange) {
            monitoredFolders.push_back(std::move(folders));
            monitorCallbacks.push_back(std::move(onChange));
            return std::unique_ptr<ApplicationDirectoryMonitor>();
        };
        store = std::make_unique<TilioStore>(std::move(dependencies));
    }

    // A store showing `pages`, loaded from its storage.
    void loadStore(std::vector<LaunchPage> pages) {
        storage->stored = std::move(pages);
        makeStore();
        store->prepareCachedApplicationsForPresentation();
        scheduler.runUntilIdle();
        // Zeroed after the queued work has run, so the preparation's own load and any save it made
        // do not count against the test.
        storage->saves = 0;
        storage->loads = 0;
    }

    void changeFolders() {
        // Fires every recorded callback, even once the store has been destroyed, so a test can
        // check that a late callback has no effect.
        for (auto& callback : monitorCallbacks) callback();
    }
};

}  // namespace tilio::testing
