#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Models/LaunchItem.hpp"
#include "Models/LaunchPage.hpp"
#include "Platform/Images/Image.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Stores/ObservationRegistrar.hpp"
#include "Stores/PageMutationResult.hpp"
#include "Models/TilioLaunchSort.hpp"
#include "Views/ContentView/AppKitPagedGridView.hpp"
#include "Views/ContentView/Core/PagedGridGeometry.hpp"
#include "Views/ContentView/Core/PagedGridRequests.hpp"
#include "Views/ContentView/Core/ForegroundLayerGeometry.hpp"
#include "Views/ContentView/Core/LaunchPanelNavigator.hpp"
#include "Views/ContentView/Core/PanelCarry.hpp"
#include "Views/ContentView/Core/SharedLaunchPages.hpp"

namespace tilio {

class MenuPresenter;
class PageDots;
class PanelStatusCard;
class AppKitPagedGridNSView;
class FolderOverlayView;
class Scheduler;
class SearchHeader;
class SearchTextField;
class SettingsButton;
class TilioStore;

// Everything the launch panel shows above its background, bottom to top: a
// dismiss catcher (a click nothing else takes closes the panel), the content
// (the paged grid, or the loading or empty card), the page dots, the
// header (search capsule and gear button) and the open folder. It owns the panel's view state
// (page, search, keyboard selection) through a LaunchPanelNavigator, hands
// the grid the store's visible pages (35 a page, current order), turns every
// layout edit into a store operation and keeps its page indexes right with
// the edit's PageMutationResult. Keys arrive through the search field's
// monitor, this view's own key handling and the panel's
// "TilioPanelEscapeRequested"; every Escape ends in handleEscape().
// Main thread only; a callback may close the panel and delete this view.
class TilioForegroundLayer : public QWidget {
    Q_OBJECT
public:
    using Pages = std::vector<std::vector<LaunchItem>>;
    // Draws an item's icon: (item, size in points, pixels per point) → image.
    using IconSource = std::function<Image(const LaunchItem&, double pointSize, double scale)>;

    static constexpr int columns = ForegroundLayerGeometry::columns;
    static constexpr int rows = ForegroundLayerGeometry::rows;
    static constexpr int pageSize = ForegroundLayerGeometry::pageSize;

    TilioForegroundLayer(TilioStore& store, std::function<void()> onDismiss, std::function<void()> onLaunchApp,
                         std::function<void()> onOpenSettings, std::function<void()> onOpenUninstallerSettings,
                         std::function<void(bool)> onModalInteractionChanged,
                         std::function<void()> onRestoreFocusAfterModalInteraction, bool hasFullDiskAccess,
                         QWidget* parent = nullptr);
    ~TilioForegroundLayer() override;

    // True when an existing "Mail", "Messages" or "Safari" folder of the
    // user's Library can be listed, or when none of them exists.
    static bool detectFullDiskAccess();
    // The icons the tiles, folders and morphs draw; none: the shared icon cache.
    static void setIconSource(IconSource source);
    // The gear menu's presenter (Qt menus unless a test sets another).
    void setMenuPresenter(std::shared_ptr<MenuPresenter> presenter);

    // Re-reads what the attached parts report (a poof that began, for example).
    void setNeedsRender();
    void refreshGrid() { setNeedsRender(); }

    // --- state
    int currentPage() const { return navigator_.currentPage(); }
    std::optional<int> pageBeforeSearch() const { return navigator_.pageBeforeSearch(); }
    const std::optional<Uuid>& keyboardSelectionID() const { return navigator_.keyboardSelectionID(); }
    const Pages& pages() const;
    int pageCount() const { return static_cast<int>(pages().size()); }
    bool hasFullDiskAccess() const { return hasFullDiskAccess_; }
    TilioLaunchSort launchSort() const;
    bool isSearching() const;
    bool searchFocused() const { return searchFocused_; }
    SearchTextField& searchField() const;
    SearchHeader& searchHeader() const { return *header_; }
    SettingsButton& settingsButton() const { return *settingsButton_; }
    PageDots& pageDots() const { return *pageDots_; }
    PanelStatusCard& statusCard() const { return *statusCard_; }
    AppKitPagedGridNSView* grid() const { return grid_; }
    FolderOverlayView& folderOverlay() const { return *folderOverlay_; }
    // The tile frame of a slot on the page shown, in this view's coordinates.
    QRectF tileRect(int slot) const;

    // --- what keys, clicks and the grid ask for
    void handleEscape();
    bool moveKeyboardSelection(SearchSelectionMove move);
    bool movePageBy(int delta);
    bool commitKeyboardSelection();
    void moveKeyboardSelectionToFirstItem(int page);
    void ensureKeyboardSelectionIsValid();
    void focusSearchField();
    void open(const LaunchItem& item);
    void applyPageMutationResult(const PageMutationResult& result);
    void moveToPage(int page);
    void selectLaunchSort(TilioLaunchSort sort);
    // A search result dragged into the grid: the page it was placed on, or none (nothing changed).
    std::optional<int> beginSearchDrag(const Uuid& itemID, int slot);
    // Escape or the panel hiding while a tile is carried: the carry ends with nothing moved (a hand-in
    // from search or out of a folder is put back, a member held in its folder goes back to its slot).
    // False when no tile was carried.
    bool cancelCarriedTile();
    // What the pointer holds across the grid, the open folder and a hand-out on its way; every gate
    // (keys, input methods, other buttons, the wheel, the page keys) asks isCarryUnderWay().
    PanelCarry carry() const;
    bool isCarryUnderWay() const { return carry().isUnderWay(); }
    // The panel is going: a carried tile goes home, a page swipe settles back on the page shown and
    // every press is over, so its release does nothing.
    void endPointerInteraction();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    LaunchPanelNavigator::Context context() const;
    void invalidatePages();
    void searchQueryChanged();
    void pagesChanged();
    void defaultsChanged();
    void handleLaunchSortChange();
    // The paged grid: made once, given the visible pages, the page, the
    // selection and the geometry on every render; its callbacks end here.
    void makeGrid();
    void configureGrid(const SharedLaunchPages& shown);
    PagedGridGeometry gridGeometry() const;
    void render();
    void layoutParts();
    // Every press is over (its release does nothing) and a page drag or swipe settles back.
    void endPresses();
    void updateFocus();
    ForegroundLayerGeometry geometry() const;

    // The folder overlay (a child above the header) and the uninstall flow plug in here.
    void makeFolderOverlay();
    void applyFolderBackdropEffect();
    std::optional<Point> folderTileCenter(const Uuid& folderID) const;
    bool isFolderOpen() const;
    void openFolder(const Uuid& folderID);
    void closeFolder(bool resetsFolderDragState, bool focusSearchAfterClose);
    void closeFolderForSearchInputIfNeeded(bool isSearchingNow);
    // Closes an open uninstall popover; false when none is open.
    bool closeUninstallSession();
    void confirmUninstall(const LaunchItem& item);
    std::optional<Uuid> uninstallCompletionItemID() const;

    TilioStore& store_;
    Scheduler& scheduler_;
    std::function<void()> onDismiss_;
    std::function<void()> onLaunchApp_;
    std::function<void()> onOpenSettings_;
    std::function<void()> onOpenUninstallerSettings_;
    std::function<void(bool)> onModalInteractionChanged_;
    std::function<void()> onRestoreFocusAfterModalInteraction_;
    bool hasFullDiskAccess_;

    std::string appLanguageRaw_;
    std::string launchSortRaw_;
    std::string lastQuery_;
    LaunchPanelNavigator navigator_;
    // One snapshot, shared with the grid and its tile drags.
    const SharedLaunchPages& sharedPages() const;
    mutable SharedLaunchPages pages_;
    mutable bool pagesValid_ = false;
    std::vector<Uuid> visibleItemIDs_;
    bool searchFocused_ = false;
    bool searchTextIsComposing_ = false;
    FolderOverlayView* folderOverlay_ = nullptr;
    // A drag that left the folder, for the grid to carry on; dropped once the grid took it.
    std::optional<RootDragStartRequest> rootDragStartRequest_;
    // The last hand-in into the grid (from search or out of a folder): the layout before and after its move.
    struct HandIn {
        Uuid item;
        std::vector<LaunchPage> before, after;
    };
    std::optional<HandIn> handIn_;
    // A cancelled carry of `itemID`: a hand-in put back; where its tile goes home (none: where it is).
    std::optional<TileDragHome> returnCarriedTile(const Uuid& itemID, bool handedIn);
    std::optional<QPointF> pressPoint_;

    AppKitPagedGridNSView* grid_ = nullptr;
    AppKitPagedGridView::Coordinator gridCoordinator_;
    std::optional<PageTurnAnimationRequest> pageTurnAnimationRequest_;
    bool renderPending_ = false;
    PanelStatusCard* statusCard_;
    PageDots* pageDots_;
    SearchHeader* header_;
    SettingsButton* settingsButton_;

    std::vector<ObservationToken> observations_;
    ObserverToken escapeObserver_;
    ObserverToken defaultsObserver_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace tilio
