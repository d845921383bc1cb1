/*
 * Test doubles for the uninstaller. HeldUninstallEngine records the arguments of each plan,
 * uninstall and retry request and keeps its completion callback, so a test decides when each call
 * finishes, and with what result, by invoking the stored function. VersionHelper answers version
 * queries from a fixed optional string and counts how many were made.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Services/TilioPrivilegedHelperClient.hpp"
#include "Views/Uninstaller/Core/UninstallEngine.hpp"

namespace tilio::testing {

// An engine whose calls wait until the test answers them.
class HeldUninstallEngine final : public UninstallEngine {
public:
    // Completion callbacks in call order. A test finishes the first uninstall with, for example,
    // uninstalls[0](result). Nothing completes until the test calls one.
    std::vector<std::function<void(PlanOutcome)>> plans;
    std::vector<std::function<void(UninstallOutcome)>> uninstalls;
    std::vector<std::function<void(ApplicationUninstallResult)>> retries;
    // The arguments received, in the same order as the callbacks in plans and uninstalls.
    std::vector<LaunchItem> plannedItems;
    std::vector<ApplicationUninstallPlan> uninstalledPlans;

    void makePlan(const LaunchItem& item, std::function<void(PlanOutcome)> done) override {
        plannedItems.push_back(item);
        plans.push_back(std::move(done));
    }
    void uninstall(const ApplicationUninstallPlan& plan, std::function<void(UninstallOutcome)> done) override {
        uninstalledPlans.push_back(plan);
        uninstalls.push_back(std::move(done));
    }
    // The result to retry is ignored, and only the callback is stored.
    void retryFailedDataRemovals(const ApplicationUninstallResult&,
                                 std::function<void(ApplicationUninstallResult)> done) override {
        retries.push_back(std::move(done));
    }
};

// A helper that reports a fixed version, or cannot be reached.
class VersionHelper final : public TilioPrivilegedHelperClient {
public:
    explicit VersionHelper(std::optional<std::string> version) : version_(std::move(version)) {}
    int versionQueries = 0;

    Result<bool, Error> installHelper() override { return true; }
    Result<std::string, Error> installedHelperVersion() override {
        ++versionQueries;
        // An empty optional makes every query fail with connectionFailed, as a helper that cannot
        // be reached would.
        if (!version_) return Error{Error::Kind::connectionFailed, 0, "no helper"};
        return *version_;
    }
    // Both removal operations fail with connectionFailed on every call, so any path that reaches
    // them sees an error rather than a removal.
    Result<std::string, Error> moveApplicationToTrash(const std::string&) override {
        return Error{Error::Kind::connectionFailed, 0, "unused"};
    }
    Result<TilioHelperRemovalResult, Error> removeItems(const std::vector<std::string>&) override {
        return Error{Error::Kind::connectionFailed, 0, "unused"};
    }

private:
    std::optional<std::string> version_;
};

}  // namespace tilio::testing
