#pragma once

#include <memory>

#include <functional>

#include "App/TilioPanelEnvironment.hpp"
#include "Views/Uninstaller/UninstallForegroundLayerFlow.hpp"

class QWidget;

namespace tilio {

class TilioPanel;

// The Qt side of what the panel controller needs: screens from QScreen, the
// pointer from QCursor, panels built as TilioPanel windows, outside clicks
// through an application event filter.
class TilioStore;

class QtPanelEnvironment final : public TilioPanelEnvironment {
public:
    // Makes the panel's content layers; the callbacks lead back to the controller.
    using ContentFactory = std::function<QWidget*(const TilioPanelCallbacks&)>;
    using BackgroundFactory = std::function<QWidget*()>;

    QtPanelEnvironment(ContentFactory foreground, BackgroundFactory background = {});

    // The program's panel: the store's foreground (with its uninstall flow
    // over `uninstall`) over the background layer, emptying the icon memory
    // caches when the panel is parked or released.
    static std::unique_ptr<QtPanelEnvironment> forStore(TilioStore& store,
                                                        UninstallForegroundLayerFlow::Services uninstall = {});

    // Run whenever a panel is parked or released (icon and tile image caches).
    void setImageCacheClearer(std::function<void()> clear) { clearCaches_ = std::move(clear); }

    std::vector<Screen> screens() const override;
    std::optional<Screen> mainScreen() const override;
    Point mouseLocation() const override;
    std::shared_ptr<TilioPanelSurface> makePanel(const std::optional<Screen>& screen,
                                                 TilioPanelCallbacks callbacks) override;
    MonitorToken installOutsideClickMonitor(const TilioPanelSurface* panel, std::function<void()> handler) override;
    MonitorToken observeScreenChanges(std::function<void()> handler) override;
    bool hasVisibleWindowOtherThan(const TilioPanelSurface* panel) const override;
    void hideApplication() override;
    void unhideAndActivateApplication() override;
    void clearImageMemoryCaches() override;

private:
    ContentFactory foreground_;
    BackgroundFactory background_;
    std::function<void()> clearCaches_;
};

}  // namespace tilio
