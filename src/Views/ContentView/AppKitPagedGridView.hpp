#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Models/LaunchItem.hpp"
#include "Views/ContentView/Core/PagedGridRequests.hpp"
#include "Views/ContentView/Core/PanelCarry.hpp"
#include "Views/ContentView/Core/SharedLaunchPages.hpp"

class QWidget;

namespace tilio {

class AppKitPagedGridNSView;
class Scheduler;

// The grid's inputs, rebuilt by the panel on every update of its state and
// handed to the one grid view it keeps. Every layout change made in the grid
// leaves through one of the callbacks.
struct AppKitPagedGridView {
    // A two-way view of the panel's current page.
    struct PageBinding {
        std::function<int()> get;
        std::function<void(int)> set;
    };

    // Keeps the page-turn callback for the page-change closure of the view.
    struct Coordinator {
        std::function<void(int)> onPageTurn;
    };

    SharedLaunchPages pages;
    std::unordered_map<Uuid, std::vector<LaunchItem>> childrenByFolderID;
    PageBinding currentPage;
    int columns = 7;
    int rows = 5;
    double pageWidth = 0;
    double pageHeight = 0;
    double horizontalMargin = 0;
    double gridTopY = 0;
    double gridBottomY = 0;
    bool isReorderingEnabled = true;
    std::optional<RootDragStartRequest> rootDragStartRequest;
    std::optional<PageTurnAnimationRequest> pageTurnAnimationRequest;
    std::optional<GridCompactionAnimationRequest> compactionAnimationRequest;
    std::optional<Uuid> visuallyHiddenItemID;
    std::function<void(int)> onPageTurn;
    std::function<std::optional<int>(int)> onCreateBoundaryPage;
    std::function<void(int)> onRemoveBoundaryPage;
    std::function<void(const Uuid&)> onRootDragStarted;
    std::function<void(const LaunchItem&)> onOpen;
    std::function<void(const LaunchItem&)> onReveal;
    std::function<void(const LaunchItem&)> onUninstall;
    std::function<void(const Uuid&, const std::string&)> onRenameItem;
    std::function<void()> onRenameEnded;
    std::function<void(const Uuid&)> onUngroupFolder;
    std::function<void(const LaunchItem&)> onHide;
    std::function<void(const Uuid&, int)> onReorder;
    std::function<void(const Uuid&, int, int)> onMoveRootItem;
    std::function<void(const Uuid&, const Uuid&)> onDropRootItem;
    std::function<void()> onEmptyTap;
    std::optional<Uuid> selectedItemID;
    bool isInSearchMode = false;
    std::function<std::optional<int>(const Uuid&, int)> onBeginSearchDrag;
    std::function<std::optional<TileDragHome>(const Uuid&, bool)> onCancelTileDrag;
    std::function<PanelCarry()> panelCarry;

    // Creates the view (not configured yet: an update follows).
    AppKitPagedGridNSView* makeNSView(Coordinator& coordinator, Scheduler& scheduler, QWidget* parent) const;
    // Passes the inputs on and runs one configuration pass.
    void updateNSView(AppKitPagedGridNSView& view, Coordinator& coordinator) const;

private:
    void copyCallbacks(AppKitPagedGridNSView& view, Coordinator& coordinator) const;
};

}  // namespace tilio
