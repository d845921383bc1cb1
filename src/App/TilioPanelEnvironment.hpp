#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "App/TilioPanelSurface.hpp"
#include "Platform/Screen.hpp"
#include "Views/ContentView/Core/TilioPanelCallbacks.hpp"

namespace tilio {

// The platform services the panel controller uses: screens and the pointer,
// building panels, the outside-click monitor and the application's own
// visibility. The program supplies the Qt one; tests supply a double.
class TilioPanelEnvironment {
public:
    // Removes its monitor when the last copy goes.
    using MonitorToken = std::shared_ptr<void>;

    virtual ~TilioPanelEnvironment() = default;

    // In the platform's screen order.
    virtual std::vector<Screen> screens() const = 0;
    virtual std::optional<Screen> mainScreen() const = 0;
    virtual Point mouseLocation() const = 0;

    // A new panel covering `screen` (1280 by 800 at the origin without one),
    // its content built with the callbacks given.
    virtual std::shared_ptr<TilioPanelSurface> makePanel(const std::optional<Screen>& screen,
                                                         TilioPanelCallbacks callbacks) = 0;

    // Calls `handler` on each left or right mouse press that does not reach `panel`.
    virtual MonitorToken installOutsideClickMonitor(const TilioPanelSurface* panel, std::function<void()> handler) = 0;

    // Calls `handler` when a screen comes or goes or changes its size or place.
    virtual MonitorToken observeScreenChanges(std::function<void()> handler) {
        (void)handler;
        return {};
    }

    // Whether a window of the program other than `panel` is visible.
    virtual bool hasVisibleWindowOtherThan(const TilioPanelSurface* panel) const = 0;
    virtual void hideApplication() = 0;
    virtual void unhideAndActivateApplication() = 0;

    // Empties the icon and tile image memory caches.
    virtual void clearImageMemoryCaches() = 0;
};

}  // namespace tilio
