/*
 * Shows the panel's foreground (the paged app grid, a status card, page dots, the search header,
 * the settings button and a folder overlay) and keeps it in step with the store. Store observers,
 * the defaults notification and user input change state, drop the cached pages and call
 * setNeedsRender, which merges requests into one posted render. The render rebuilds the pages,
 * feeds them to the grid through configureGrid, and lays out and updates each part. Keys and taps
 * go through navigator_ with a fresh context() snapshot. handIn_ and rootDragStartRequest_ record
 * carries so a cancel can put the layout back, and alive_ stops posted closures from running after
 * the layer is destroyed.
 */
#include "Views/TilioForegroundLayer.hpp"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "Platform/Layers/LayerTransaction.hpp"
#include "Platform/Logger.hpp"
#include "Platform/Qt/QtAlertPresenter.hpp"
#include "Platform/Qt/QtGeometry.hpp"
#include "Platform/Qt/QtMenuPresenter.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Platform/UserDefaults.hpp"
#include "Platform/Files/UserFolders.hpp"
#include "Services/FullDiskAccess.hpp"
#include "Stores/PageLayout.hpp"
#include "Stores/TilioStore.hpp"
#include "Support/TilioL10n.hpp"
#include "Support/TilioNotificationName.hpp"
#include "Views/ContentView/Core/EscapeAction.hpp"
#include "Views/ContentView/Core/SearchDragLog.hpp"
#include "Views/ContentView/PageDots.hpp"
#include "Views/ContentView/PanelStatusCard.hpp"
#include "Views/ContentView/AppKitPagedGridNSView.hpp"
#include "Views/ContentView/AppTile.hpp"
#include "Views/ContentView/Core/FolderPanelGeometry.hpp"
#include "Views/ContentView/FolderOverlayView.hpp"
#include "Views/ContentView/FileBrowserReveal.hpp"
#include "Views/Uninstaller/UninstallForegroundLayerFlow.hpp"
#include "Views/ContentView/SearchHeader.hpp"
#include "Views/ContentView/SearchTextField.hpp"
#include "Views/ContentView/SettingsButton.hpp"

namespace tilio {

namespace {

// At full opacity the effect is removed, so the widget paints directly instead of through an
// offscreen effect. Below that, one effect owned by the widget is created on first use and reused
// after. An effect of another kind on the widget is not matched by the cast, so setGraphicsEffect
// replaces it.
void setOpacity(QWidget& widget, double opacity) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
    if (opacity >= 1) {
        if (effect) widget.setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(&widget);
        widget.setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

// Inverted because the attribute means "let clicks through": takes = false makes the widget ignore
// the mouse.
void takesClicks(QWidget& widget, bool takes) { widget.setAttribute(Qt::WA_TransparentForMouseEvents, !takes); }

}  // namespace

// Children are created in stacking order because later siblings draw above earlier ones. The
// folder overlay comes last so it covers everything; setMenuPresenter keeps that order with
// stackUnder.
TilioForegroundLayer::TilioForegroundLayer(TilioStore& store, std::function<void()> onDismiss,
                                           std::function<void()> onLaunchApp, std::function<void()> onOpenSettings,
                                           std::function<void()> onOpenUninstallerSettings,
                                           std::function<void(bool)> onModalInteractionChanged,
                                           std::function<void()> onRestoreFocusAfterModalInteraction,
                                           bool hasFullDiskAccess, QWidget* parent)
    : QWidget(parent),
      store_(store),
      scheduler_(Scheduler::main()),
      onDismiss_(std::move(onDismiss)),
      onLaunchApp_(std::move(onLaunchApp)),
      onOpenSettings_(std::move(onOpenSettings)),
      onOpenUninstallerSettings_(std::move(onOpenUninstallerSettings)),
      onModalInteractionChanged_(std::move(onModalInteractionChanged)),
      onRestoreFocusAfterModalInteraction_(std::move(onRestoreFocusAfterModalInteraction)),
      hasFullDiskAccess_(hasFullDiskAccess) {
    // The layer paints no fill of its own, so what lies behind the panel shows between the parts.
    setAttribute(Qt::WA_TranslucentBackground);
    const UserDefaults& defaults = UserDefaults::standard();
    // The raw strings are kept so defaultsChanged can tell which setting actually changed.
    appLanguageRaw_ = defaults.stringForKey(TilioL10n::appLanguageKey, "system");
    launchSortRaw_ = defaults.stringForKey(launchSortDefaultsKey, "default");
    // Seeded so the first searchQueryChanged compares against the real previous query, not an
    // empty one.
    lastQuery_ = store_.searchQuery();

    // Children in stacking order: content, page dots, header, folder overlay.
    makeGrid();
    statusCard_ = new PanelStatusCard(scheduler_, this);
    pageDots_ = new PageDots(this);
    header_ = new SearchHeader(scheduler_, this);
    settingsButton_ = new SettingsButton(std::make_shared<QtMenuPresenter>(), this);
    makeFolderOverlay();

    // Each request gets a new Uuid, so asking for the same page twice still counts as a new
    // request to the grid.
    navigator_.onPageTurn = [this](int page) {
        // The grid slides there itself when it sees a request for the page its binding holds.
        pageTurnAnimationRequest_ = PageTurnAnimationRequest{Uuid::random(), page};
    };
    pageDots_->onTap = [this](int page) { moveToPage(page); };

    header_->onTap = [this] { focusSearchField(); };
    // Clearing the query also drops the keyboard selection, which pointed into the search results.
    header_->onClear = [this] {
        store_.setSearchQuery("");
        navigator_.clearKeyboardSelection();
        setNeedsRender();
    };
    SearchTextField::Callbacks field;
    field.onTextEdited = [this](const std::string& text) { store_.setSearchQuery(text); };
    // updateFocus reads this flag to decide whether focus should go back to the field.
    field.onEditingChanged = [this](bool editing) { searchFocused_ = editing; };
    field.onComposingChanged = [this](bool composing) {
        searchTextIsComposing_ = composing;
        setNeedsRender();
    };
    field.onEscape = [this] { handleEscape(); };
    // These handlers return whether the navigator used the key, so the field knows whether it was
    // consumed.
    field.onMoveSelection = [this](SearchSelectionMove move) { return moveKeyboardSelection(move); };
    field.onMovePage = [this](int delta) { return movePageBy(delta); };
    field.onCommit = [this] { return commitKeyboardSelection(); };
    field.isCarryUnderWay = [this] { return isCarryUnderWay(); };
    header_->field().setCallbacks(std::move(field));
    // A click anywhere in the panel (dots, grid, folder, empty space) leaves the keys with the search field.
    setFocusPolicy(Qt::ClickFocus);
    // Focusing the layer, for example by clicking it, moves focus on to the search field.
    setFocusProxy(&header_->field());

    // Page and query changes go through handlers that drop the cached pages. Loading and folder
    // changes only need a new render.
    observations_.push_back(store_.observe(TilioStore::Field::pages, [this] { pagesChanged(); }));
    observations_.push_back(store_.observe(TilioStore::Field::searchQuery, [this] { searchQueryChanged(); }));
    observations_.push_back(store_.observe(TilioStore::Field::isLoading, [this] { setNeedsRender(); }));
    observations_.push_back(store_.observe(TilioStore::Field::openFolderID, [this] { setNeedsRender(); }));
    observations_.push_back(store_.observe(TilioStore::Field::searchFocusRequestID, [this] { focusSearchField(); }));
    // alive_ is owned by this object, so the weak copy expires when the layer is destroyed.
    // Handlers that can fire later check it first.
    std::weak_ptr<char> weak = alive_;
    escapeObserver_ = NotificationCenter::defaultCenter().addObserver(
        TilioNotificationName::panelEscapeRequested, nullptr, [this, weak](const Notification& notification) {
            // Escape requests are posted for any window, so only those whose object is this
            // layer's own window are handled.
            if (weak.expired() || notification.object != static_cast<const QWidget*>(window())) return;
            handleEscape();
        });
    defaultsObserver_ = NotificationCenter::defaultCenter().addObserver(
        UserDefaults::didChangeNotification, nullptr, [this, weak](const Notification&) {
            if (!weak.expired()) defaultsChanged();
        });
    // Full disk access is checked again each time the application becomes active, as it can change
    // while the app is in the background.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) hasFullDiskAccess_ = detectFullDiskAccess();
    });
    // Seeds the IDs that pagesChanged compares against, so the selection is only re-checked when
    // the visible items really change.
    visibleItemIDs_.clear();
    for (const auto& page : pages())
        for (const auto& item : page) visibleItemIDs_.push_back(item.id);
    // Renders at once rather than posting, so the first frame already has content.
    render();
}

TilioForegroundLayer::~TilioForegroundLayer() = default;

bool TilioForegroundLayer::detectFullDiskAccess() { return tilio::detectFullDiskAccess(UserFolders::current()); }

void TilioForegroundLayer::setIconSource(IconSource source) { AppTile::setIconSource(std::move(source)); }

// A SettingsButton takes its presenter only at construction, so a new button replaces the old one.
// It takes the old geometry, goes back under the folder overlay, and is shown explicitly because a
// child added to a visible parent stays hidden.
void TilioForegroundLayer::setMenuPresenter(std::shared_ptr<MenuPresenter> presenter) {
    auto* replacement = new SettingsButton(std::move(presenter), this);
    replacement->setGeometry(settingsButton_->geometry());
    delete settingsButton_;
    settingsButton_ = replacement;
    settingsButton_->stackUnder(folderOverlay_);
    settingsButton_->show();
    setNeedsRender();
}

// --- state

TilioLaunchSort TilioForegroundLayer::launchSort() const {
    // A raw value that does not parse, such as an unknown string, falls back to the default order.
    return launchSortFromRaw(launchSortRaw_).value_or(TilioLaunchSort::defaultOrder);
}

bool TilioForegroundLayer::isSearching() const { return LaunchPanelNavigator::isSearchQuery(store_.searchQuery()); }

const TilioForegroundLayer::Pages& TilioForegroundLayer::pages() const { return sharedPages().get(); }

// The pages are computed lazily and cached until invalidatePages. Every change to the store, the
// sort or the size must invalidate first, or the stale list is returned.
const SharedLaunchPages& TilioForegroundLayer::sharedPages() const {
    if (!pagesValid_) {
        pages_ = store_.visiblePages(pageSize, launchSort());
        pagesValid_ = true;
    }
    return pages_;
}

void TilioForegroundLayer::invalidatePages() { pagesValid_ = false; }

// Each navigator call gets a snapshot of the pages, search, folder and carry state taken at that
// moment.
LaunchPanelNavigator::Context TilioForegroundLayer::context() const {
    return {pages(), isSearching(), isFolderOpen(), isCarryUnderWay()};
}

SearchTextField& TilioForegroundLayer::searchField() const { return header_->field(); }

// The grid reports frames in its own coordinates; shifting by its position gives layer
// coordinates.
QRectF TilioForegroundLayer::tileRect(int slot) const {
    return qt::toQt(gridGeometry().tileFrame(slot, grid_->tileMetrics())).translated(grid_->pos());
}

PagedGridGeometry TilioForegroundLayer::gridGeometry() const {
    const auto g = geometry();
    // Columns, rows and the vertical band of the grid all come from the layer's current size.
    return {columns, rows, g.panel.width, g.panel.height, g.horizontalMargin(), g.gridTopY(), g.gridBottomY()};
}

ForegroundLayerGeometry TilioForegroundLayer::geometry() const {
    return {Size{double(width()), double(height())}};
}

// --- the folder overlay and what the uninstall flow lends

void TilioForegroundLayer::makeFolderOverlay() {
    FolderOverlayView::Callbacks c;
    c.open = [this](const LaunchItem& item) { open(item); };
    c.applyPageMutation = [this](const PageMutationResult& result) { applyPageMutationResult(result); };
    c.currentPage = [this] { return navigator_.currentPage(); };
    c.setCurrentPage = [this](int page) {
        navigator_.setCurrentPage(page);
        setNeedsRender();
    };
    c.folderTileCenter = [this](const Uuid& id) { return folderTileCenter(id); };
    c.focusSearchField = [this] { focusSearchField(); };
    c.movedToPage = [this](const Uuid& item, const std::vector<LaunchPage>& before) {
        handIn_ = HandIn{item, before, store_.pages()};
    };
    c.handOff = [this](const RootDragStartRequest& request) {
        rootDragStartRequest_ = request;
        setNeedsRender();
    };
    // Let go before the grid took the member up: it stays where it was put, and nothing is carried.
    c.handedOffDragReleased = [this](Point) {
        if (rootDragStartRequest_ && !(grid_ && grid_->isTileDragging())) rootDragStartRequest_.reset();
    };
    c.changed = [this] { applyFolderBackdropEffect(); };
    c.sort = [this] { return launchSort(); };
    c.reveal = [](const LaunchItem& item) {
        FileBrowserReveal::reveal(item.url, std::make_shared<QtAlertPresenter>());
    };
    c.uninstall = [this](const LaunchItem& item) { confirmUninstall(item); };
    c.isCarryUnderWay = [this] { return isCarryUnderWay(); };
    folderOverlay_ = new FolderOverlayView(store_, scheduler_, std::move(c), &AppTile::icon, this);
}

// Only the current page is searched, and the item's index there is its slot. The result is nullopt
// if the page is out of range or the folder is not on that page.
std::optional<Point> TilioForegroundLayer::folderTileCenter(const Uuid& folderID) const {
    const int page = navigator_.currentPage();
    if (page < 0 || page >= pageCount()) return std::nullopt;
    const auto& items = pages()[page];
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
        if (items[i].id == folderID) return FolderPanelGeometry::pagedGridSlotCenter(geometry().panel, i);
    return std::nullopt;
}

// The overlay dictates how far the grid shrinks, fades and blurs behind an open folder. The same
// opacity is applied to the chrome widgets. Page dots are left out here because render hides them
// while a folder is open.
void TilioForegroundLayer::applyFolderBackdropEffect() {
    if (!folderOverlay_ || !grid_) return;
    const auto effect = folderOverlay_->backdropEffect();
    Layer& content = grid_->layer();
    const auto scale = AffineTransform::scaleAboutCenter(effect.gridScale, {double(grid_->width()), double(grid_->height())});
    // Opacity and transform are written only when they differ, and both are set together inside
    // one withoutActions block.
    if (content.opacity() != effect.chromeOpacity || !(content.transform() == scale))
        LayerTransaction::withoutActions([&] {
            content.setOpacity(effect.chromeOpacity);
            content.setTransform(scale);
        });
    grid_->setContentBlurRadius(effect.gridBlurRadius);
    setOpacity(*statusCard_, effect.chromeOpacity);
    setOpacity(*header_, effect.chromeOpacity);
    setOpacity(*settingsButton_, effect.chromeOpacity);
}

// Returns false when no uninstall flow is attached or the flow had nothing to close.
bool TilioForegroundLayer::closeUninstallSession() {
    auto* uninstall = UninstallForegroundLayerFlow::of(*this);
    return uninstall && uninstall->handleEscape();
}

void TilioForegroundLayer::confirmUninstall(const LaunchItem& item) {
    if (auto* uninstall = UninstallForegroundLayerFlow::of(*this)) uninstall->confirmUninstall(item);
}

// This is the item of a finished uninstall that is still playing out. The grid and the overlay
// both hide its tile.
std::optional<Uuid> TilioForegroundLayer::uninstallCompletionItemID() const {
    auto* uninstall = UninstallForegroundLayerFlow::of(*this);
    return uninstall ? uninstall->poofingItemID() : std::nullopt;
}

bool TilioForegroundLayer::isFolderOpen() const { return store_.openFolderID().has_value(); }

void TilioForegroundLayer::openFolder(const Uuid& folderID) { folderOverlay_->openFolder(folderID); }

void TilioForegroundLayer::closeFolder(bool resetsFolderDragState, bool focusSearchAfterClose) {
    folderOverlay_->closeFolder(resetsFolderDragState, focusSearchAfterClose);
}

// Called when typing starts. The folder closes with its drag state reset but without taking focus,
// because the field already has it.
void TilioForegroundLayer::closeFolderForSearchInputIfNeeded(bool isSearchingNow) {
    if (isSearchingNow && isFolderOpen() && folderOverlay_->isExpanded()) closeFolder(true, false);
}

// --- keyboard

void TilioForegroundLayer::handleEscape() {
    // Escape gives up what the pointer does: a carry goes home, a press or page drag is over.
    const bool carried = cancelCarriedTile();
    // Presses are ended even when nothing was carried, so one Escape always ends any press or page
    // drag.
    endPresses();
    // When a carry was cancelled, this Escape does nothing more; a second press moves on to the
    // next step.
    if (carried) return;
    // An open uninstall popover closes first (the flow knows whether one is open).
    if (closeUninstallSession()) {
        focusSearchField();
        return;
    }
    // false is passed for the uninstall session because it was already handled above, so that case
    // does nothing here.
    switch (escapeAction(false, isFolderOpen(), isSearching())) {
        case EscapeAction::closeUninstallSession: break;
        case EscapeAction::closeFolder: closeFolder(true, true); break;
        case EscapeAction::dismissPanel:
            if (onDismiss_) onDismiss_();
            break;
        case EscapeAction::clearSearch:
            store_.setSearchQuery("");
            navigator_.clearKeyboardSelection();
            setNeedsRender();
            break;
    }
}

// A render is requested even when the move was not used, so the grid always shows the navigator's
// current selection.
bool TilioForegroundLayer::moveKeyboardSelection(SearchSelectionMove move) {
    const bool consumed = navigator_.moveKeyboardSelection(move, context());
    setNeedsRender();
    return consumed;
}

bool TilioForegroundLayer::movePageBy(int delta) {
    const bool consumed = navigator_.movePageBy(delta, context());
    setNeedsRender();
    return consumed;
}

// Returns false when nothing is selected, so the field can treat Return as unhandled.
bool TilioForegroundLayer::commitKeyboardSelection() {
    const auto target = navigator_.commitTarget(context());
    if (!target) return false;
    open(*target);
    return true;
}

void TilioForegroundLayer::moveKeyboardSelectionToFirstItem(int page) {
    navigator_.moveKeyboardSelectionToFirstItem(page, context());
}

void TilioForegroundLayer::ensureKeyboardSelectionIsValid() { navigator_.ensureKeyboardSelectionIsValid(context()); }

// The navigator decides how the tap on a page dot changes the current page and the selection.
void TilioForegroundLayer::moveToPage(int page) {
    navigator_.tapPageDot(page, context());
    setNeedsRender();
}

// --- search

void TilioForegroundLayer::focusSearchField() {
    // The flag is cleared at once so no updateFocus in between acts on it. The posted task sets it
    // again and runs updateFocus, which posts once more. The field therefore gets focus only after
    // the work already queued has run.
    searchFocused_ = false;
    std::weak_ptr<char> weak = alive_;
    scheduler_.post([this, weak] {
        if (weak.expired()) return;
        searchFocused_ = true;
        updateFocus();
    });
}

void TilioForegroundLayer::updateFocus() {
    // Does nothing when focus is not wanted or the field is already editing.
    if (!searchFocused_ || searchField().isEditing()) return;
    std::weak_ptr<char> weak = alive_;
    scheduler_.post([this, weak] {
        // Checked again inside the posted task because a render or a close may have changed the
        // state since it was posted.
        if (!weak.expired() && searchFocused_ && !searchField().isEditing()) searchField().focus();
    });
}

void TilioForegroundLayer::searchQueryChanged() {
    const std::string query = store_.searchQuery();
    // std::exchange records the new query and hands back the old one for the navigator's
    // transition check.
    const std::string old = std::exchange(lastQuery_, query);
    // Dropped before the folder closes and before context() is built, because both read the pages
    // and the query has changed them.
    invalidatePages();
    closeFolderForSearchInputIfNeeded(LaunchPanelNavigator::isSearchQuery(query));
    const auto change = navigator_.searchQueryChanged(old, query, context());
    if (change.transition == LaunchPanelNavigator::QueryTransition::enter)
        SearchDragLog::write("enterSearch: pageBeforeSearch=" + std::to_string(change.pageBeforeSearch) +
                             ", totalPages=" + std::to_string(change.totalPages));
    // pagesChanged drops the cache again and renders, so the new results are shown.
    pagesChanged();
}

void TilioForegroundLayer::pagesChanged() {
    invalidatePages();
    std::vector<Uuid> ids;
    for (const auto& page : pages())
        for (const auto& item : page) ids.push_back(item.id);
    // The selection is re-checked only when the list of visible IDs changes. For example, typing a
    // letter that matches the same items keeps the selection.
    if (ids != visibleItemIDs_) {
        visibleItemIDs_ = std::move(ids);
        ensureKeyboardSelectionIsValid();
    }
    setNeedsRender();
}

// Drags a search result into the normal layout. The item is moved to the target root page at the
// given slot, the layouts before and after are kept in handIn_ so a cancel can undo the move, the
// query is cleared, and the target page is returned to the grid.
std::optional<int> TilioForegroundLayer::beginSearchDrag(const Uuid& itemID, int slot) {
    // A sorted grid cannot carry the drag on: the result and the search stay as they are.
    if (launchSort() != TilioLaunchSort::defaultOrder) return std::nullopt;
    const int target = navigator_.searchDragTargetPage();
    const auto before = navigator_.pageBeforeSearch();
    SearchDragLog::write("onBeginSearchDrag: itemID=" + itemID.toString() + ", slot=" + std::to_string(slot) +
                         ", pageBeforeSearch=" + (before ? std::to_string(*before) : std::string("nil")) +
                         ", currentPage=" + std::to_string(currentPage()) +
                         ", targetPagePosition=" + std::to_string(target));
    auto layoutBefore = store_.pages();
    applyPageMutationResult(store_.moveItemToRootPage(itemID, target, slot));
    handIn_ = HandIn{itemID, std::move(layoutBefore), store_.pages()};
    store_.setSearchQuery("");
    navigator_.didPlaceSearchDrag();
    setNeedsRender();
    return target;
}

PanelCarry TilioForegroundLayer::carry() const {
    PanelCarry carry = grid_ ? grid_->carry() : PanelCarry{};
    // A folder member that has been handed out but not yet taken up by the grid still counts as a
    // pending hand-in.
    carry.handInPending = carry.handInPending || rootDragStartRequest_;
    carry.memberHeld = folderOverlay_ && folderOverlay_->holdsMember();
    return carry;
}

bool TilioForegroundLayer::cancelCarriedTile() {
    // The grid and the folder overlay are each asked separately, so both get cancelled even if the
    // first reports a carry.
    bool cancelled = grid_ && grid_->cancelTileDrag();
    if (folderOverlay_ && folderOverlay_->endMemberPress()) cancelled = true;
    // A hand-out of a folder the grid has not taken up yet.
    if (rootDragStartRequest_) {
        // The ID is copied because returnCarriedTile resets rootDragStartRequest_, which would
        // leave a reference pointing at nothing.
        const Uuid item = rootDragStartRequest_->itemID;
        (void)returnCarriedTile(item, true);
        cancelled = true;
    }
    if (cancelled) setNeedsRender();
    return cancelled;
}

void TilioForegroundLayer::endPointerInteraction() {
    cancelCarriedTile();
    endPresses();
}

void TilioForegroundLayer::endPresses() {
    if (grid_) {
        grid_->cancelPageDrag();
        grid_->endPress();
    }
    // Clearing the press point also means a release after an Escape no longer dismisses the panel.
    pressPoint_.reset();
}

std::optional<TileDragHome> TilioForegroundLayer::returnCarriedTile(const Uuid& itemID, bool handedIn) {
    // A pending hand-off is dropped only when it belongs to this item.
    if (rootDragStartRequest_ && rootDragStartRequest_->itemID == itemID) rootDragStartRequest_.reset();
    if (!handedIn) return std::nullopt;
    // handIn_ is always taken and cleared, but it is restored only when it is for this item.
    // restoreLayout returns false when the layout no longer matches the recorded after state, and
    // the item then stays where it is.
    if (auto handIn = std::exchange(handIn_, std::nullopt); handIn && handIn->item == itemID) {
        if (!store_.restoreLayout(handIn->before, handIn->after))
            Logger::shared().info("Panel", "A cancelled carry stays where it was put: the layout changed meanwhile");
    }
    // Home is the item's own tile, or the tile of the folder that holds it.
    Uuid home = itemID;
    // If the item is inside a folder, parentID points at the folder, and the folder's tile becomes
    // home.
    for (const auto& page : store_.pages())
        if (const auto index = PageLayout::findItem(page, itemID)) {
            home = page.items[*index].parentID.value_or(itemID);
            break;
        }
    // The store may have just been restored, so the pages are read fresh. For example, item X
    // inside folder F shown at page 1 slot 3 gives {1, 3, true}. A home not on any shown page
    // gives nullopt.
    invalidatePages();
    const auto& shown = pages();
    for (int page = 0; page < static_cast<int>(shown.size()); ++page)
        for (int slot = 0; slot < static_cast<int>(shown[page].size()); ++slot)
            if (shown[page][slot].id == home) return TileDragHome{page, slot, home != itemID};
    return std::nullopt;
}

// --- opening and layout edits

void TilioForegroundLayer::open(const LaunchItem& item) {
    // A folder opens in the overlay and does not launch anything, so the search stays as it is.
    if (item.kind == LaunchItemKind::folder) {
        openFolder(item.id);
        return;
    }
    if (!store_.searchQuery().empty()) {
        store_.setSearchQuery("");
        navigator_.clearKeyboardSelection();
    }
    // Closing the panel may schedule this view's deletion; keep what is needed.
    TilioStore& store = store_;
    const LaunchItem chosen = item;
    const auto onLaunchApp = onLaunchApp_;
    if (onLaunchApp) onLaunchApp();
    store.open(chosen);
}

void TilioForegroundLayer::applyPageMutationResult(const PageMutationResult& result) {
    // The cache is dropped first so the navigator's context sees the layout after the change.
    invalidatePages();
    navigator_.applyPageMutationResult(result, context());
    setNeedsRender();
}

// --- order

void TilioForegroundLayer::selectLaunchSort(TilioLaunchSort sort) {
    // Only the defaults are written. The change comes back through the didChange notification and
    // defaultsChanged.
    UserDefaults::standard().set(launchSortDefaultsKey, std::string(rawValue(sort)));
}

// A sort change rebuilds the pages, resets the navigator and closes any folder. A language change
// alone only re-renders. For example, switching the language while the sort stays the same skips
// the first branch.
void TilioForegroundLayer::defaultsChanged() {
    const UserDefaults& defaults = UserDefaults::standard();
    std::string language = defaults.stringForKey(TilioL10n::appLanguageKey, "system");
    std::string sort = defaults.stringForKey(launchSortDefaultsKey, "default");
    const bool languageChanged = language != appLanguageRaw_;
    appLanguageRaw_ = std::move(language);
    if (sort != launchSortRaw_) {
        launchSortRaw_ = std::move(sort);
        handleLaunchSortChange();
        pagesChanged();
        ensureKeyboardSelectionIsValid();
        setNeedsRender();
    } else if (languageChanged) {
        setNeedsRender();
    }
}

void TilioForegroundLayer::handleLaunchSortChange() {
    // The page and selection kept for the old order would not match the new one.
    navigator_.resetForLaunchSortChange();
    // The open folder closes at once, without its closing animation.
    folderOverlay_->closeImmediately();
    invalidatePages();
}

// --- the grid

void TilioForegroundLayer::makeGrid() {
    // Creates the grid once. configureGrid then updates it with new inputs on each render.
    grid_ = AppKitPagedGridView{}.makeNSView(gridCoordinator_, scheduler_, this);
}

void TilioForegroundLayer::configureGrid(const SharedLaunchPages& shown) {
    // Dragging and editing the layout is allowed only in the default order with no search, because
    // only then do the shown slots match the stored layout.
    const bool editable = launchSort() == TilioLaunchSort::defaultOrder && store_.searchQuery().empty();
    std::weak_ptr<char> weak = alive_;
    AppKitPagedGridView inputs;
    inputs.pages = shown;
    for (const auto& page : shown)
        for (const auto& item : page)
            if (item.kind == LaunchItemKind::folder) inputs.childrenByFolderID[item.id] = store_.children(item.id);
    // A getter and setter pair, so the grid reads and writes the navigator's page directly.
    inputs.currentPage = {[this] { return navigator_.currentPage(); },
                          [this](int page) {
                              navigator_.setCurrentPage(page);
                              setNeedsRender();
                          }};
    const PagedGridGeometry g = gridGeometry();
    inputs.columns = g.columns;
    inputs.rows = g.rows;
    inputs.pageWidth = g.pageWidth;
    inputs.pageHeight = g.pageHeight;
    inputs.horizontalMargin = g.horizontalMargin;
    inputs.gridTopY = g.gridTopY;
    inputs.gridBottomY = g.gridBottomY;
    inputs.isReorderingEnabled = editable;
    inputs.rootDragStartRequest = rootDragStartRequest_;
    inputs.pageTurnAnimationRequest = pageTurnAnimationRequest_;
    if (auto* uninstall = UninstallForegroundLayerFlow::of(*this))
        inputs.compactionAnimationRequest = uninstall->compactionRequest();
    // The open folder's own tile is hidden while the overlay shows it; otherwise the uninstalled
    // item being played out is hidden.
    inputs.visuallyHiddenItemID = store_.openFolderID() ? store_.openFolderID() : uninstallCompletionItemID();
    folderOverlay_->setHiddenItemID(uninstallCompletionItemID());
    inputs.onPageTurn = [this](int page) {
        moveKeyboardSelectionToFirstItem(page);
        setNeedsRender();
    };
    const int pageCountOfThisRender = static_cast<int>(shown.size());
    // Captures this render's page count, so a page added on the trailing side goes right after the
    // last page the grid showed. For example, with 3 pages, side 1 inserts at index 3 and side −1
    // inserts at 0.
    inputs.onCreateBoundaryPage = [this, editable, pageCountOfThisRender](int side) -> std::optional<int> {
        if (!editable) return std::nullopt;
        return static_cast<int>(store_.insertEmptyPage(side < 0 ? 0 : pageCountOfThisRender));
    };
    inputs.onRemoveBoundaryPage = [this](int page) { applyPageMutationResult(store_.removeEmptyPage(page)); };
    // Cleared on a later turn, and only if it is still the same request, so a newer hand-off made
    // in between survives.
    inputs.onRootDragStarted = [this, weak](const Uuid& requestID) {
        scheduler_.post([this, weak, requestID] {
            if (!weak.expired() && rootDragStartRequest_ && rootDragStartRequest_->id == requestID)
                rootDragStartRequest_.reset();
        });
    };
    inputs.onOpen = [this](const LaunchItem& item) { open(item); };
    inputs.onReveal = [this](const LaunchItem& item) {
        FileBrowserReveal::reveal(item.url, std::make_shared<QtAlertPresenter>());
        if (onDismiss_) onDismiss_();
    };
    inputs.onUninstall = [this](const LaunchItem& item) { confirmUninstall(item); };
    inputs.onRenameItem = [this](const Uuid& id, const std::string& name) { store_.renameItem(id, name); };
    // Focus goes back to the search field after the rename editor has finished.
    inputs.onRenameEnded = [this, weak] {
        scheduler_.post([this, weak] {
            if (!weak.expired()) focusSearchField();
        });
    };
    inputs.onUngroupFolder = [this](const Uuid& id) { applyPageMutationResult(store_.ungroupFolder(id)); };
    inputs.onHide = [this](const LaunchItem& item) { store_.hideItem(item); };
    inputs.onReorder = [this](const Uuid& id, int slot) { applyPageMutationResult(store_.reorder(id, slot)); };
    inputs.onMoveRootItem = [this](const Uuid& id, int page, int slot) {
        applyPageMutationResult(store_.moveRootItem(id, page, slot));
    };
    inputs.onDropRootItem = [this](const Uuid& dragged, const Uuid& target) {
        applyPageMutationResult(store_.dropRootItem(dragged, target));
    };
    inputs.onEmptyTap = [this] {
        if (onDismiss_) onDismiss_();
    };
    inputs.selectedItemID = navigator_.keyboardSelectionID();
    inputs.isInSearchMode = isSearching();
    inputs.onBeginSearchDrag = [this](const Uuid& id, int slot) { return beginSearchDrag(id, slot); };
    inputs.onCancelTileDrag = [this](const Uuid& id, bool handedIn) { return returnCarriedTile(id, handedIn); };
    inputs.panelCarry = [this] { return carry(); };
    // The grid applies all of these inputs at once.
    inputs.updateNSView(*grid_, gridCoordinator_);
}

// --- composition

void TilioForegroundLayer::setNeedsRender() {
    // Coalesces: any number of calls before the posted task runs produce a single render.
    if (renderPending_) return;
    renderPending_ = true;
    std::weak_ptr<char> weak = alive_;
    scheduler_.post([this, weak] {
        if (weak.expired()) return;
        renderPending_ = false;
        render();
    });
}

void TilioForegroundLayer::render() {
    const SharedLaunchPages& shown = sharedPages();
    const int count = static_cast<int>(shown.size());
    // Pulls the current page back when pages have disappeared, for example after emptying the last
    // page.
    if (navigator_.currentPage() >= count) navigator_.clampCurrentPage(count);
    const bool folderOpen = isFolderOpen();
    const bool hasItems = std::any_of(shown.begin(), shown.end(), [](const auto& page) { return !page.empty(); });
    // Counts as loading only while nothing is loaded yet, so a reload with items already present
    // keeps the grid.
    const bool loading = store_.isLoading() && store_.items().empty();

    // Tiles are drawn for the grid's size: none before the layer is given its own.
    if (testAttribute(Qt::WA_Resized)) configureGrid(!loading && hasItems ? shown : SharedLaunchPages{});
    if (!loading && hasItems) {
        statusCard_->hide();
    } else {
        // Loading comes first. Otherwise an empty query means there are no apps at all, and a
        // non-empty one means the search found nothing.
        const auto kind = loading                          ? PanelStatusCard::Kind::loading
                          : store_.searchQuery().empty()   ? PanelStatusCard::Kind::noApplications
                                                           : PanelStatusCard::Kind::noMatches;
        statusCard_->present(kind, appLanguageRaw_);
        statusCard_->show();
    }
    applyFolderBackdropEffect();
    // While a folder is open, the parts under the overlay take no clicks.
    takesClicks(*grid_, !folderOpen);
    takesClicks(*statusCard_, !folderOpen);

    pageDots_->setPages(count, navigator_.currentPage());
    pageDots_->setVisible(!folderOpen);
    layoutParts();

    header_->update(store_.searchQuery(), searchTextIsComposing_, appLanguageRaw_);
    header_->field().setBoundText(store_.searchQuery());
    takesClicks(*header_, !folderOpen);
    takesClicks(*settingsButton_, !folderOpen);
    // Menu actions check the weak token because the menu can outlive this layer.
    settingsButton_->setModel(
        SettingsMenuModel{launchSort(),
                          [weak = std::weak_ptr<char>(alive_), this] {
                              if (!weak.expired() && onOpenSettings_) onOpenSettings_();
                          },
                          [weak = std::weak_ptr<char>(alive_), this](TilioLaunchSort sort) {
                              if (!weak.expired()) selectLaunchSort(sort);
                          },
                          [] { QCoreApplication::quit(); }},
        appLanguageRaw_);
    // Runs last, after the header is updated, so a wanted focus lands on the refreshed field.
    updateFocus();
}

void TilioForegroundLayer::layoutParts() {
    const auto g = geometry();
    // The grid, status card and overlay cover the whole layer. Page dots are centred horizontally
    // on pageDotsCenterY.
    grid_->setGeometry(rect());
    statusCard_->setGeometry(rect());
    folderOverlay_->setGeometry(rect());
    const QSize dots = pageDots_->rowSize();
    pageDots_->setGeometry(QRectF(width() * 0.5 - dots.width() * 0.5, g.pageDotsCenterY() - dots.height() * 0.5,
                                  dots.width(), dots.height())
                               .toRect());
    const QRectF capsule = qt::toQt(g.searchCapsuleFrame());
    // The header and button frames grow by their shadow margins so their shadows fit inside the
    // widget. toAlignedRect rounds outwards.
    header_->setGeometry(capsule
                             .adjusted(-SearchHeader::shadowMargin, -SearchHeader::shadowMargin,
                                       SearchHeader::shadowMargin, SearchHeader::shadowMargin)
                             .toAlignedRect());
    const QRectF button = qt::toQt(g.settingsButtonFrame());
    settingsButton_->setGeometry(button
                                     .adjusted(-SettingsButton::shadowMargin, -SettingsButton::shadowMargin,
                                               SettingsButton::shadowMargin, SettingsButton::shadowMargin)
                                     .toAlignedRect());
}

void TilioForegroundLayer::resizeEvent(QResizeEvent*) {
    // The grid geometry depends on the size, so the cached pages, the current page and the
    // selection are all checked again before rendering at once.
    invalidatePages();
    navigator_.clampCurrentPage(pageCount());
    ensureKeyboardSelectionIsValid();
    render();
}

void TilioForegroundLayer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateFocus();
}

void TilioForegroundLayer::hideEvent(QHideEvent* event) {
    // A hidden panel never holds a carried tile or a swipe, whatever hid it.
    endPointerInteraction();
    QWidget::hideEvent(event);
    if (onModalInteractionChanged_) onModalInteractionChanged_(false);
}

void TilioForegroundLayer::mousePressEvent(QMouseEvent* event) {
    // Only a left press reaching the layer itself is remembered. Presses taken by a child never
    // arrive here.
    pressPoint_ = event->button() == Qt::LeftButton ? std::optional(event->position()) : std::nullopt;
}

void TilioForegroundLayer::mouseReleaseEvent(QMouseEvent* event) {
    // The dismiss catcher: what no part above took.
    if (event->button() != Qt::LeftButton || !std::exchange(pressPoint_, std::nullopt)) return;
    if (onDismiss_) onDismiss_();
}

void TilioForegroundLayer::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        handleEscape();
        return;
    }
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    // Arrow keys go to the base class while a folder is open or a line edit has focus, since those
    // handle their own keys.
    if (!arrow || isFolderOpen() || qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
        QWidget::keyPressEvent(event);
        return;
    }
    const auto modifiers = event->modifiers();
    bool handled = false;
    // Control with Left or Right turns pages. Control with Up or Down falls through as unhandled.
    if (modifiers & Qt::ControlModifier) {
        if (key == Qt::Key_Left) handled = movePageBy(-1);
        else if (key == Qt::Key_Right) handled = movePageBy(1);
    } else if (!(modifiers & (Qt::AltModifier | Qt::MetaModifier))) {
        const auto move = key == Qt::Key_Left    ? SearchSelectionMove::left
                          : key == Qt::Key_Right ? SearchSelectionMove::right
                          : key == Qt::Key_Up    ? SearchSelectionMove::up
                                                 : SearchSelectionMove::down;
        handled = moveKeyboardSelection(move);
    }
    // Only keys nobody used go on to the base class, and from there to the parent.
    if (!handled) QWidget::keyPressEvent(event);
}

}  // namespace tilio
