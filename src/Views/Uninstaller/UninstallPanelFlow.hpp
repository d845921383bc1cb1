#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "Views/Uninstaller/Core/UninstallPoofPlacement.hpp"
#include "Views/Uninstaller/Core/UninstallSessionController.hpp"
#include "Views/Uninstaller/UninstallPoofAnimation.hpp"

namespace tilio {

class TilioPrivilegedHelperClient;
class UninstallPanelRouteView;

// The uninstall flow as the launch panel shows it: the session controller,
// the popover pointing at the item's tile and the poof over it. The panel
// view hands it what it knows (its size and tiles, its store operations) and
// starts it from a tile's menu; the flow is released with the view.
class UninstallPanelFlow : public QObject {
    Q_OBJECT
public:
    // What the panel view provides. `view` is the panel's foreground view: the
    // popover's coordinates and the poof's parent.
    struct Panel {
        QWidget* view = nullptr;
        // The panel's size, tile metrics, visible pages and open folder now.
        std::function<UninstallPoofPlacement::Input()> placement;
        // Store operations; must stay callable after the view is gone.
        std::function<PageMutationResult(const LaunchItem&)> removeRecord;
        std::function<void(const PageMutationResult&)> didRemoveRecord;
        std::function<void()> resetDragStates;
        std::function<void()> focusSearchField;
        std::function<void(bool)> onModalInteractionChanged;
        std::function<void()> onRestoreFocusAfterModalInteraction;
        std::function<void()> onOpenUninstallerSettings;
        // The poofing tile or the compaction request changed.
        std::function<void()> onStateChanged;
    };

    struct Services {
        std::shared_ptr<UninstallEngine> engine;
        std::shared_ptr<TilioPrivilegedHelperClient> helper;
        std::function<bool()> detectFullDiskAccess;
    };

    UninstallPanelFlow(Panel panel, Services services, bool hasFullDiskAccess);
    ~UninstallPanelFlow() override;

    // A tile menu's "Uninstall App..." / "Move to Trash".
    void confirmUninstall(const LaunchItem& item);
    // Escape: closes an open session; false when there was none.
    bool handleEscape();

    UninstallSessionController& controller() { return *controller_; }
    // The tile to keep invisible while its poof plays.
    std::optional<Uuid> poofingItemID() const { return controller_->poofingItemID(); }
    const std::optional<GridCompactionAnimationRequest>& compactionRequest() const {
        return controller_->compactionRequest();
    }
    // Where the popover points and the poof plays for `item`.
    Point anchor(const LaunchItem& item) const;
    std::optional<UninstallCompletionAnimation> makeUninstallCompletionAnimation(const LaunchItem& item) const;

    UninstallPanelRouteView* route() const { return route_.get(); }
    UninstallPoofAnimation* poof() const { return poof_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();

    Panel panel_;
    std::unique_ptr<UninstallSessionController> controller_;
    std::unique_ptr<UninstallPanelRouteView> route_;
    QPointer<UninstallPoofAnimation> poof_;
};

}  // namespace tilio
