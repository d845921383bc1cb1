/*
 * Tracks the privileged helper's installed version. Version queries and installations run through
 * the scheduler's background queue, and their results come back through callbacks that reach the
 * model by a weak handle. checking_ and installing_ each stop a second start of their own kind,
 * and installEpoch_ lets the model drop a query answer that an installation overtook. The row
 * state comes from the stored version and selects the title, description and action texts. Each
 * state change ends in changed(), which calls the onChange hook.
 */
#include "Views/Settings/Core/HelperSetupModel.hpp"

#include "Platform/Logger.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Shared/TilioPrivilegedHelper.hpp"

namespace tilio {

HelperSetupModel::HelperSetupModel(std::shared_ptr<TilioPrivilegedHelperClient> client, Scheduler& scheduler)
    : client_(std::move(client)), scheduler_(scheduler), self_(std::make_shared<HelperSetupModel*>(this)) {}

// Nulling the shared pointee means a callback that still locks the handle sees null and returns.
HelperSetupModel::~HelperSetupModel() { *self_ = nullptr; }

void HelperSetupModel::changed() {
    if (onChange_) onChange_();
}

void HelperSetupModel::refreshHelperStatus() {
    // A call made while a query runs is ignored, and without a client nothing is ever queried.
    if (checking_ || !client_) return;
    checking_ = true;
    // A query during an installation leaves its waiting line alone.
    if (!installing_) {
        statusMessage_.reset();
        statusMessageIsError_ = false;
    }
    const std::uint64_t epoch = installEpoch_;
    std::weak_ptr<HelperSetupModel*> weak = self_;
    scheduler_.background(
        TaskPriority::userInitiated, [client = client_] { return client->installedHelperVersion(); },
        [weak, epoch](Result<std::string, TilioPrivilegedHelperClientError> version) {
            auto self = weak.lock();
            if (!self || !*self) return;
            HelperSetupModel& model = **self;
            model.checking_ = false;
            // Worked case: a query captures epoch 0, then installHelper() raises it to 1 and its
            // end raises it to 2. The answer no longer matches and is dropped, but checking_ is
            // still cleared and observers are told, so the buttons enable again.
            if (epoch != model.installEpoch_) {
                Logger::shared().info("PrivilegedHelper", "Dropped a helper version answer that an installation overtook");
                model.changed();
                return;
            }
            if (version) {
                model.helperVersion_ = *version;
                model.statusMessage_.reset();
            } else {
                model.helperVersion_.reset();
                // Any failed query is read as no helper being installed, and the message is
                // informational rather than an error.
                model.statusMessage_ = "Helper is not installed.";
            }
            model.statusMessageIsError_ = false;
            model.changed();
        });
    // Observers learn that checking_ is set now, before the answer arrives.
    changed();
}

void HelperSetupModel::installHelper() {
    if (installing_ || !client_) return;
    installing_ = true;
    // Raising the epoch at the start makes every query already in flight stale.
    ++installEpoch_;
    statusMessage_ = "Waiting for administrator authorization...";
    statusMessageIsError_ = false;
    std::weak_ptr<HelperSetupModel*> weak = self_;
    scheduler_.background(
        TaskPriority::userInitiated,
        [client = client_]() -> Result<std::string, TilioPrivilegedHelperClientError> {
            auto installed = client->installHelper();
            // A failed installation skips the version query and passes its error on to the
            // callback.
            if (!installed) return Result<std::string, TilioPrivilegedHelperClientError>(installed.error());
            return client->installedHelperVersion();
        },
        [weak](Result<std::string, TilioPrivilegedHelperClientError> version) {
            auto self = weak.lock();
            if (!self || !*self) return;
            HelperSetupModel& model = **self;
            model.installing_ = false;
            // Raising the epoch again at the end also makes stale any query started during the
            // installation.
            ++model.installEpoch_;
            if (version) {
                model.helperVersion_ = *version;
                model.statusMessage_.reset();
                model.statusMessageIsError_ = false;
            } else {
                // On failure helperVersion_ is kept, so the row still shows the last known
                // version.
                model.statusMessage_ = version.error().description();
                model.statusMessageIsError_ = true;
            }
            model.changed();
        });
    changed();
}

bool HelperSetupModel::helperNeedsUpdate() const {
    // Outdated needs a known version; with none the row is notInstalled.
    return helperVersion_ && !TilioPrivilegedHelper::isCurrent(*helperVersion_);
}

HelperSetupModel::Row HelperSetupModel::row() const {
    if (!helperVersion_) return Row::notInstalled;
    return helperNeedsUpdate() ? Row::outdated : Row::installed;
}

const char* HelperSetupModel::titleKey() const {
    switch (row()) {
    case Row::notInstalled: return "Advanced uninstall is not enabled";
    case Row::outdated: return "Advanced uninstall update available";
    case Row::installed: return "Advanced uninstall is enabled";
    }
    // Reached only for a value outside the three Row cases.
    return "";
}

const char* HelperSetupModel::descriptionKey() const {
    switch (row()) {
    case Row::notInstalled:
        return "Install the helper once to remove root-owned and Mac App Store apps without repeated administrator "
               "prompts.";
    // Two %@ placeholders, filled by the caller.
    case Row::outdated: return "Helper version %@ is installed. Version %@ is available.";
    case Row::installed: return "Helper version %@ is installed.";
    }
    return "";
}

const char* HelperSetupModel::actionKey() const {
    switch (row()) {
    case Row::notInstalled: return "Install Helper";
    case Row::outdated: return "Update Helper";
    case Row::installed: return nullptr;
    }
    return nullptr;
}

}  // namespace tilio
