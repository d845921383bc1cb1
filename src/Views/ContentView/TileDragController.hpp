/*
 * Declares the controller that the paged grid forwards its editing gestures to, which also acts as
 * the session's TileDragHost so layout, overlay, highlight and page requests come back here. It
 * holds references to the grid and the scheduler, so it must not outlive either. It owns the
 * session, rename state, overlay, drop highlight, root drag monitor and system drag, and tracks
 * the rename field and its press monitor through QPointer.
 */
#pragma once

#include <QPointer>
#include <memory>
#include <optional>

#include "Platform/Layers/Layer.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Views/ContentView/Core/GridInlineRename.hpp"
#include "Views/ContentView/Core/TileDragSession.hpp"

class QScreen;

namespace tilio {

class AppKitPagedGridNSView;
class AppDropTargetHostingView;
class AppTileHostingView;
class InlineRenamePressMonitor;
class InlineRenameTextField;
class QtAppSystemDrag;
class QtLocalEventMonitor;
class X11DesktopQueries;

// The grid's editing: tile drags with their overlay, drop targets, flights,
// edge turns and boundary pages, hand-ins, the drag onto the Dock, the context
// menu and inline rename. The decisions are the session's; this draws them on
// the grid's layers and keeps the grid's drag fields in step.
class TileDragController final : public TileDragHost {
public:
    TileDragController(AppKitPagedGridNSView& grid, Scheduler& scheduler);
    ~TileDragController() override;

    TileDragSession& session() { return session_; }
    GridInlineRename& rename() { return rename_; }
    InlineRenameTextField* renameField() const;

    // Entry points the grid forwards.
    void beginTileDrag(const LaunchItem& item, Point start, Point current, bool center, std::optional<Size> offset);
    void updateTileDrag(Point p, bool updatesOverlay);
    void finishTileDrag(Point p);
    bool cancelTileDrag();
    void configure();
    void configurationDidFinish();
    void beginSearchDrag(const LaunchItem& item, Point start, Point current);
    bool beginAppSystemDragIfNeeded(Point p);
    void finishAppSystemDrag(Point p);
    void showContextMenu(Point p);
    void beginInlineRename(const LaunchItem& item);
    void commitInlineRename();
    void finishInlineRename();
    bool renameFieldContains(Point p) const;
    // The application tile whose picture a rename covers.
    bool hidesForRename(const Uuid& itemID) const;
    void tearDown();

    // TileDragHost
    void applyDragLayout(bool animated) override;
    void createOverlay(const LaunchItem& item, Point center) override;
    void moveOverlay(Point center) override;
    void flyOverlay(Point center, double duration, bool fadesOut, bool showsLabel) override;
    void removeOverlay() override;
    void highlightDropTarget(const std::optional<Uuid>& target) override;
    void showCurrentPage(bool animated) override;
    void pagesChanged() override;
    void finishDroppedTile(const Uuid& item, std::optional<Rect> frame, std::optional<int> page) override;
    void recordCompactionSourceFrames(const Uuid& dropped) override;

    // Null whenever no overlay is shown.
    const std::shared_ptr<Layer>& overlayLayer() const { return overlay_; }

private:
    void sync();
    TileDragGeometry dragGeometry() const;
    Rect overlayFrame(Point center) const;
    Image overlayImage(bool pressed, bool showsLabel) const;
    QScreen* dockScreenFor(Point p) const;
    bool isInDockZone(Point p) const;
    void installRootDragMonitor();
    void removeHighlight();
    void closeRenameField(bool forgetRename);

    AppKitPagedGridNSView& grid_;
    Scheduler& scheduler_;
    TileDragSession session_;
    GridInlineRename rename_;
    std::shared_ptr<Layer> overlay_;
    // Set together with overlay_ and read by overlayImage, which needs it to draw.
    std::optional<LaunchItem> overlayItem_;
    // Fixed in createOverlay; the system drag also uses it for its image and hot spot.
    Size overlaySize_;
    std::optional<Uuid> highlightedID_;
    // Made only for bare-layer tiles; a hosting-view tile sets highlightedID_ while this stays
    // null.
    std::shared_ptr<AppDropTargetHostingView> highlightView_;
    std::unique_ptr<QtLocalEventMonitor> rootDragMonitor_;
    // QPointer, because the monitor can be deleted on its own after retire.
    QPointer<InlineRenamePressMonitor> renameMonitor_;
    std::unique_ptr<QtAppSystemDrag> systemDrag_;
    std::unique_ptr<X11DesktopQueries> desktop_;
    // QPointer, so the pointer reads null once a deleteLater has run.
    QPointer<InlineRenameTextField> renameField_;
    std::shared_ptr<AppTileHostingView> renameView_;
    // Set only while an application tile's bare layer is hidden for a rename.
    std::shared_ptr<Layer> renameHiddenLayer_;
    // Posted callbacks keep weak copies and stop once this is destroyed with the controller.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tilio
