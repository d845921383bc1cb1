#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Services/TilioPrivilegedHelperClient.hpp"

namespace tilio {

class Scheduler;

// The helper's status and installation for the settings window, kept for
// the program (not for one pane): a pane built again finds an installation
// still running and cannot start a second one. Version queries are tagged:
// one that began before an installation started or ended is stale, and its
// answer is dropped so it cannot overwrite the installation's outcome. The
// client's calls run in the background; results arrive on the main queue.
class HelperSetupModel {
public:
    enum class Row { notInstalled, outdated, installed };

    HelperSetupModel(std::shared_ptr<TilioPrivilegedHelperClient> client, Scheduler& scheduler);
    ~HelperSetupModel();

    // Starts a version query unless one runs.
    void refreshHelperStatus();
    // Starts an installation (and then a version query) unless one runs.
    void installHelper();

    const std::optional<std::string>& helperVersion() const { return helperVersion_; }
    const std::optional<std::string>& statusMessage() const { return statusMessage_; }
    bool statusMessageIsError() const { return statusMessageIsError_; }
    bool isCheckingHelper() const { return checking_; }
    bool isInstallingHelper() const { return installing_; }

    Row row() const;
    bool helperNeedsUpdate() const;
    // English source texts and the values filling their placeholders.
    const char* titleKey() const;
    const char* descriptionKey() const;
    // "Install Helper", "Update Helper", or null when no button is shown.
    const char* actionKey() const;
    bool actionEnabled() const { return !checking_ && !installing_; }

    // Called after every change of the fields above.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    void changed();

    std::shared_ptr<TilioPrivilegedHelperClient> client_;
    Scheduler& scheduler_;
    std::optional<std::string> helperVersion_;
    std::optional<std::string> statusMessage_;
    bool statusMessageIsError_ = false;
    bool checking_ = false;
    bool installing_ = false;
    std::uint64_t installEpoch_ = 0;  // advances when an installation starts and when it ends
    std::function<void()> onChange_;
    std::shared_ptr<HelperSetupModel*> self_;
};

}  // namespace tilio
