#pragma once

#include <functional>

namespace tilio {

// What the panel's content may ask of the panel controller. Each callback
// does nothing once the controller is gone.
struct TilioPanelCallbacks {
    std::function<void()> onDismiss;                            // animated hide
    std::function<void()> onLaunchApp;                          // just before an application opens
    std::function<void()> onOpenSettings;                       // settings at their current pane
    std::function<void()> onOpenUninstallerSettings;            // settings at the Uninstaller pane
    std::function<void(bool)> onModalInteractionChanged;        // a popover or alert is up
    std::function<void()> onRestoreFocusAfterModalInteraction;  // it ended
};

}  // namespace tilio
