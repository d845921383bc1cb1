#pragma once

#include <functional>
#include <memory>

#include "Models/LaunchItem.hpp"
#include "Services/ApplicationUninstallError.hpp"
#include "Services/ApplicationUninstallPlan.hpp"
#include "Services/ApplicationUninstallResult.hpp"
#include "Platform/Result.hpp"

namespace tilio {

class ApplicationUninstaller;

// What the uninstall dialog asks of the uninstall engine. Each call returns at
// once, does its work off the main thread and calls `done` on the main queue.
class UninstallEngine {
public:
    using PlanOutcome = Result<ApplicationUninstallPlan, ApplicationUninstallError>;
    using UninstallOutcome = Result<ApplicationUninstallResult, ApplicationUninstallError>;

    virtual ~UninstallEngine() = default;
    virtual void makePlan(const LaunchItem& item, std::function<void(PlanOutcome)> done) = 0;
    virtual void uninstall(const ApplicationUninstallPlan& plan, std::function<void(UninstallOutcome)> done) = 0;
    virtual void retryFailedDataRemovals(const ApplicationUninstallResult& result,
                                         std::function<void(ApplicationUninstallResult)> done) = 0;

    // The program's engine.
    static std::shared_ptr<UninstallEngine> wrapping(std::shared_ptr<const ApplicationUninstaller> uninstaller);
};

}  // namespace tilio
