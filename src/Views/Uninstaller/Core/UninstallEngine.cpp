/*
 * Adapts the shared uninstaller service to the engine interface the dialog uses: each of the three
 * calls is passed straight through with its callback. The engine holds the service by shared
 * pointer, so the service lives as long as the engine does.
 */
#include "Views/Uninstaller/Core/UninstallEngine.hpp"

#include "Services/ApplicationUninstaller.hpp"

namespace tilio {

namespace {

class ApplicationUninstallerEngine final : public UninstallEngine {
public:
    explicit ApplicationUninstallerEngine(std::shared_ptr<const ApplicationUninstaller> uninstaller)
        : uninstaller_(std::move(uninstaller)) {}

    void makePlan(const LaunchItem& item, std::function<void(PlanOutcome)> done) override {
        uninstaller_->makePlan(item, std::move(done));
    }
    void uninstall(const ApplicationUninstallPlan& plan, std::function<void(UninstallOutcome)> done) override {
        uninstaller_->uninstall(plan, std::move(done));
    }
    void retryFailedDataRemovals(const ApplicationUninstallResult& result,
                                 std::function<void(ApplicationUninstallResult)> done) override {
        uninstaller_->retryFailedDataRemovals(result, std::move(done));
    }

private:
    std::shared_ptr<const ApplicationUninstaller> uninstaller_;
};

}  // namespace

// Each call builds a new adapter around the given service.
std::shared_ptr<UninstallEngine> UninstallEngine::wrapping(std::shared_ptr<const ApplicationUninstaller> uninstaller) {
    return std::make_shared<ApplicationUninstallerEngine>(std::move(uninstaller));
}

}  // namespace tilio
