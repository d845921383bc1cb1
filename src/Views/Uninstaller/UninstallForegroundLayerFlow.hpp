#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Views/Uninstaller/UninstallPanelFlow.hpp"

namespace tilio {

class TilioForegroundLayer;
class TilioStore;
struct TilioPanelCallbacks;

// Gives the launch panel's foreground layer its uninstall flow: placement
// from the layer's pages and size on the paged grid's geometry, record
// removal through the store (saved at once), the panel's callbacks. The flow
// is a child of the layer and goes with it.
struct UninstallForegroundLayerFlow {
    struct Services {
        std::shared_ptr<UninstallEngine> engine;
        std::shared_ptr<TilioPrivilegedHelperClient> helper;
    };

    static UninstallPanelFlow* attach(TilioForegroundLayer& layer, TilioStore& store, const TilioPanelCallbacks& callbacks,
                                      Services services);
    // The flow attached to `layer`, if any.
    static UninstallPanelFlow* of(const QWidget& layer);
};

}  // namespace tilio
