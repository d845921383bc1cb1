#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "Models/LaunchItem.hpp"
#include "Platform/Image.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Stores/ObservationRegistrar.hpp"
#include "Views/ContentView/AppKitPagedGridView.hpp"
#include "Views/ContentView/Core/PagedGridGeometry.hpp"
#include "Views/TilioDragConstants.hpp"

namespace tilio {

class AppKitPagedGridNSView;
class TilioStore;

// Everything the launch panel shows above its background: the store's visible
// pages in the paged grid (a click launches, a click on empty space closes
// the panel, drags, swipes and the wheel turn pages), page dots, the arrow
// keys turn pages, Escape closes the panel, and a card stands in for the grid
// while the first scan runs or when nothing is there.
class TilioForegroundLayer : public QWidget {
    Q_OBJECT
public:
    // Draws an item's icon: (item, size in points, pixels per point) → image.
    using IconSource = std::function<Image(const LaunchItem&, double pointSize, double scale)>;

    static constexpr int columns = 7;
    static constexpr int rows = 5;
    static constexpr int pageSize = columns * rows;

    TilioForegroundLayer(TilioStore& store, std::function<void()> onDismiss, std::function<void()> onLaunchApp,
                         std::function<void()> onOpenSettings, std::function<void()> onOpenUninstallerSettings,
                         std::function<void(bool)> onModalInteractionChanged,
                         std::function<void()> onRestoreFocusAfterModalInteraction, bool hasFullDiskAccess,
                         TilioDragConstants dragConstants = {}, QWidget* parent = nullptr);
    ~TilioForegroundLayer() override;

    // True when an existing "Mail", "Messages" or "Safari" folder of the
    // user's Library can be listed, or when none of them exists.
    static bool detectFullDiskAccess();
    static void setIconSource(IconSource source);

    int currentPage() const { return currentPage_; }
    int pageCount() const { return static_cast<int>(pages_.size()); }
    const std::vector<std::vector<LaunchItem>>& pages() const { return pages_; }
    bool hasFullDiskAccess() const { return hasFullDiskAccess_; }
    // The tile frame of a slot on the page shown, in this view's coordinates.
    QRectF tileRect(int slot) const;
    void setCurrentPage(int page);
    AppKitPagedGridNSView* grid() const { return grid_; }
    // Hands the grid the panel's state again (the uninstall flow's poof and compaction).
    void refreshGrid() { updateGrid(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void reload();
    void updateGrid();
    PagedGridGeometry gridGeometry() const;
    void launch(const LaunchItem& item);
    void paintCard(QPainter& painter, const QString& text);

    TilioStore& store_;
    std::function<void()> onDismiss_;
    std::function<void()> onLaunchApp_;
    std::function<void()> onOpenSettings_;
    std::function<void()> onOpenUninstallerSettings_;
    std::function<void(bool)> onModalInteractionChanged_;
    std::function<void()> onRestoreFocusAfterModalInteraction_;
    bool hasFullDiskAccess_;
    TilioDragConstants dragConstants_;

    std::vector<std::vector<LaunchItem>> pages_;
    int currentPage_ = 0;
    bool loading_ = false;
    AppKitPagedGridNSView* grid_ = nullptr;  // a child, filling this view
    AppKitPagedGridView::Coordinator gridCoordinator_;
    std::optional<PageTurnAnimationRequest> pageTurnAnimationRequest_;
    std::vector<ObservationToken> observations_;
    ObserverToken escapeObserver_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace tilio
