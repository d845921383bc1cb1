#pragma once

#include <string>
#include <variant>

#include "Models/LaunchItem.hpp"
#include "Platform/Uuid.hpp"
#include "Services/ApplicationUninstallPlan.hpp"
#include "Services/ApplicationUninstallResult.hpp"

namespace tilio {

// The one uninstall dialog the panel shows at a time: which application, and
// how far its uninstall has come. A new id means a new popover.
struct UninstallPanelSession {
    struct SetupRequired {
        bool missingFullDiskAccess = false;
        bool missingHelper = false;
    };
    struct Confirming {
        ApplicationUninstallPlan plan;
    };
    struct Uninstalling {
        ApplicationUninstallPlan plan;
    };
    struct Completed {
        ApplicationUninstallResult result;
    };
    struct Failed {
        std::string message;
    };
    struct Planning {};

    // In this order: setupRequired, confirming, uninstalling, completed, failed, planning.
    using Phase = std::variant<SetupRequired, Confirming, Uninstalling, Completed, Failed, Planning>;

    Uuid id = Uuid::random();
    LaunchItem item;
    Phase phase = Planning{};

    // A new session (new id).
    static UninstallPanelSession make(LaunchItem item, Phase phase);

    // Plans and targets compare field by field; failures by their URLs only;
    // of the item only its id counts.
    static bool phasesEqual(const Phase& a, const Phase& b);
    bool operator==(const UninstallPanelSession& other) const {
        return id == other.id && item.id == other.item.id && phasesEqual(phase, other.phase);
    }
};

}  // namespace tilio
