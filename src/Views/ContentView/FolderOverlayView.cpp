/*
 * Draws an open folder as a panel over the grid and turns mouse, wheel and context-menu input on
 * it into folder actions. The store's open-folder id and pages drive the view: each change runs
 * stateChanged(). That call refreshes the drag controller's context, retargets reorder slides and
 * keeps a 1/60 s frame callback going while anything moves. The timeline's progress, or an
 * override, feeds FolderMorph, which places the panel between the folder tile's icon and full
 * size. paintEvent draws the title, then the panel body, the tiles (live or from a kept picture),
 * the edges, the fading folder icon and finally the lifted tile. FolderGridDrag handles presses,
 * reordering and the hand-off to the root grid, and reports back through the callbacks set up in
 * the constructor.
 */
#include "Views/ContentView/FolderOverlayView.hpp"

#include <QFontMetricsF>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "Platform/Qt/QtGeometry.hpp"
#include "Platform/Qt/QtImage.hpp"
#include "Stores/TilioStore.hpp"
#include "Views/ContentView/Core/GridContextMenu.hpp"
#include "Views/ContentView/FolderPanelPainter.hpp"
#include "Views/ContentView/AppTile.hpp"
#include "Views/ContentView/InlineRenamePressMonitor.hpp"
#include "Views/ContentView/InlineRenameTextField.hpp"
#include "Views/ContentView/SearchFieldGlassBackground.hpp"
#include "Support/TilioL10n.hpp"

namespace tilio {

namespace {

// Pixel sizes are rounded and held at 1 or more, so a zero or negative request still gives a
// usable font.
QFont pixelFont(double pixels) {
    QFont font;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    return font;
}

// An empty custom name falls back to the display name.
QString folderTitle(const LaunchItem& folder) {
    if (folder.customDisplayName && !folder.customDisplayName->empty())
        return QString::fromStdString(*folder.customDisplayName);
    return QString::fromStdString(folder.displayName);
}

// A label's text, elided and laid out once and kept for the frames that follow.
const QStaticText& laidOutLabel(const QString& text, const QFont& font, double width) {
    // Keyed by text, pixel size and width. Past 512 entries the whole map is dropped at once. The
    // returned reference lasts only until a later call clears the map, so callers use it straight
    // away.
    static std::map<std::tuple<QString, int, double>, QStaticText> kept;
    const auto key = std::make_tuple(text, font.pixelSize(), width);
    if (auto it = kept.find(key); it != kept.end()) return it->second;
    if (kept.size() > 512) kept.clear();
    // The text is shortened in the middle to fit the width, and plain-text format makes any markup
    // in a name show as written.
    QStaticText laidOut(QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, width));
    laidOut.setTextFormat(Qt::PlainText);
    laidOut.prepare(QTransform(), font);
    return kept.emplace(key, std::move(laidOut)).first->second;
}

// Two lines of text, a dark one a point lower under a white one, drawn into a
// picture at `scale` pixels a point whose top left lies `phase` pixels before the frame's.
QImage shadowedText(const QString& text, const QFont& font, QSizeF frame, int flags, qreal scale, QPointF phase,
                    QColor shadow) {
    // The picture holds the frame in pixels plus the sub-pixel phase and one spare pixel each way.
    // It also gets one extra point of height for the shadow line.
    QImage image(int(std::ceil(frame.width() * scale + phase.x())) + 1,
                 int(std::ceil((frame.height() + 1) * scale + phase.y())) + 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    // Dividing the pixel phase by the scale turns it back into points, so the text keeps the
    // sub-pixel position it would have if drawn directly.
    const QRectF rect(phase / scale, frame);
    painter.setPen(shadow);
    painter.drawText(rect.translated(0, 1), flags, text);
    painter.setPen(Qt::white);
    painter.drawText(rect, flags, text);
    return image;
}

// Whether `bounds` lies where a rounded rectangle's corners cannot cut it.
bool clearOfCorners(const QRectF& rect, double radius, const QRectF& bounds) {
    // Insetting by the radius in x or in y gives the two arms of a cross that no corner touches.
    // Example: rect 0–200, radius 20, bounds x 10–50, y 30–60 fits the arm where y runs 20–180, so
    // it is clear.
    return rect.adjusted(radius, 0, -radius, 0).contains(bounds) || rect.adjusted(0, radius, 0, -radius).contains(bounds);
}

}  // namespace

// The timeline callbacks store the open id, reset the drag, return focus to search and report
// changes. The drag callbacks open, reorder, move a member to a root page, describe the root
// pages, read and set the current page, hand a drag off and close.
FolderOverlayView::FolderOverlayView(TilioStore& store, Scheduler& scheduler, Callbacks callbacks, IconSource icons,
                                     QWidget* parent)
    : QWidget(parent),
      store_(store),
      scheduler_(scheduler),
      callbacks_(std::move(callbacks)),
      icons_(std::move(icons)),
      timeline_(scheduler, {[this](std::optional<Uuid> id) { store_.setOpenFolderID(id); },
                            [this] { drag_.reset(); }, [this] { if (callbacks_.focusSearchField) callbacks_.focusSearchField(); },
                            [this] { stateChanged(); }}),
      drag_(scheduler,
            {[this](const Uuid& id) {
                 // An id that is no longer among the children opens nothing.
                 for (const auto& child : children())
                     if (child.id == id && callbacks_.open) callbacks_.open(child);
             },
             [this](const Uuid& id, int slot) { store_.reorder(id, slot); },
             [this](const Uuid& id, int page, int slot) {
                 // The pages are captured before the move so that movedToPage receives the layout
                 // as it was.
                 const auto before = store_.pages();
                 auto result = store_.moveItemToRootPage(id, page, slot);
                 if (callbacks_.applyPageMutation) callbacks_.applyPageMutation(result);
                 if (callbacks_.movedToPage) callbacks_.movedToPage(id, before);
             },
             [this] {
                 // One count for each visible root page, in the current sort order.
                 std::vector<int> counts;
                 for (const auto& page : visiblePages())
                     counts.push_back(static_cast<int>(page.size()));
                 return counts;
             },
             [this](const Uuid& id) -> std::optional<int> {
                 // Gives the root page that holds the item, or none if it is not on any visible
                 // page.
                 auto pages = visiblePages();
                 for (size_t p = 0; p < pages.size(); ++p)
                     for (const auto& item : pages[p])
                         if (item.id == id) return static_cast<int>(p);
                 return std::nullopt;
             },
             [this] { return callbacks_.currentPage ? callbacks_.currentPage() : 0; },
             [this](int page) { if (callbacks_.setCurrentPage) callbacks_.setCurrentPage(page); },
             [this](const RootDragStartRequest& request) {
                 // From here on, moves and the release go to the hand-off callbacks instead of the
                 // folder's drag.
                 handedOff_ = true;
                 if (callbacks_.handOff) callbacks_.handOff(request);
             },
             [this](bool reset, bool focus) { closeFolder(reset, focus); }, [this] { stateChanged(); }}) {
    setAttribute(Qt::WA_TranslucentBackground);
    // With tracking off, moves arrive only while a button is held.
    setMouseTracking(false);
    // The observations are kept in a member, so they last as long as the view.
    observations_.push_back(store_.observe(TilioStore::Field::openFolderID, [this] { stateChanged(); }));
    observations_.push_back(store_.observe(TilioStore::Field::pages, [this] { stateChanged(); }));
    // The first run also makes the view pass the mouse through while no folder is open.
    stateChanged();
}

FolderOverlayView::~FolderOverlayView() {
    // Stops a pending frame callback before the view goes away.
    frame_.cancel();
    if (renameMonitor_) renameMonitor_->retire();
}

std::vector<std::vector<LaunchItem>> FolderOverlayView::visiblePages() const {
    return store_.visiblePages(ForegroundLayerGeometry::pageSize,
                               callbacks_.sort ? callbacks_.sort() : TilioLaunchSort::defaultOrder);
}

void FolderOverlayView::openFolder(const Uuid& folderID) {
    // A newly opened folder starts at the top and does not inherit the previous folder's slides.
    scrollOffset_ = 0;
    slides_.clear();
    timeline_.open(folderID);
}

void FolderOverlayView::closeFolder(bool resetsFolderDragState, bool focusSearchAfterClose) {
    endRename();
    timeline_.close(resetsFolderDragState, focusSearchAfterClose);
}

void FolderOverlayView::closeImmediately() {
    endRename();
    timeline_.closeImmediately();
}

// An override, when set, replaces the timeline's progress for drawing and for the backdrop.
double FolderOverlayView::progress() const { return progressOverride_.value_or(timeline_.progress()); }

void FolderOverlayView::setProgressOverride(std::optional<double> progress) {
    progressOverride_ = progress;
    update();
}

FolderBackdropEffect FolderOverlayView::backdropEffect() const {
    // The backdrop counts as open only while a folder is open and the drag has not left the panel.
    return FolderBackdropEffect::at(store_.openFolderID().has_value() && !drag_.hasExited(), progress());
}

// The label line height comes from a 13-pixel font, rounded up to whole points.
double FolderOverlayView::labelLineHeight() const { return std::ceil(QFontMetricsF(pixelFont(13)).height()); }

AppTileMetrics FolderOverlayView::metrics() const {
    // Metrics and geometry are recomputed on each call from the current widget size and child
    // count.
    return FolderPanelGeometry::tileMetrics({double(width()), double(height())}, labelLineHeight());
}

FolderPanelGeometry FolderOverlayView::geometry() const {
    return {{double(width()), double(height())}, metrics(), static_cast<int>(children().size())};
}

// Searches the store's items. Gives none when no folder is open or the id is unknown.
std::optional<LaunchItem> FolderOverlayView::openFolderItem() const {
    const auto& id = store_.openFolderID();
    if (!id) return std::nullopt;
    for (const auto& item : store_.items())
        if (item.id == *id) return item;
    return std::nullopt;
}

std::vector<LaunchItem> FolderOverlayView::children() const {
    const auto& id = store_.openFolderID();
    return id ? store_.children(*id) : std::vector<LaunchItem>{};
}

void FolderOverlayView::refreshContext() {
    std::vector<Uuid> ids;
    for (const auto& child : children()) ids.push_back(child.id);
    auto g = geometry();
    // Example: content 900 tall with a visible height of 600 keeps the offset within 0–300. A
    // panel that does not scroll always sits at 0.
    scrollOffset_ = std::clamp(scrollOffset_, 0.0, std::max(0.0, g.contentHeight() - g.height()));
    if (!g.scrolls()) scrollOffset_ = 0;
    drag_.setContext(std::move(ids), g, scrollOffset_);
}

void FolderOverlayView::stateChanged() {
    refreshContext();
    // While closed, presses pass through to whatever lies underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents, !store_.openFolderID().has_value());
    // Dropping the painter frees its kept pictures.
    if (!store_.openFolderID()) panelPainter_ = {};  // its kept pictures are not needed while closed
    // Slides are retargeted only when the drag's display order has actually changed.
    if (drag_.orderGeneration() != seenOrderGeneration_) {
        seenOrderGeneration_ = drag_.orderGeneration();
        retargetSlides();
    }
    if (callbacks_.changed) callbacks_.changed();
    update();
    // Keeps the frame callback running while something moves.
    scheduleFrame();
}

bool FolderOverlayView::isSliding() const {
    const double now = scheduler_.clock().now();
    for (const auto& [id, slide] : slides_)
        if (now - slide.start < FolderGridDrag::reorderSlideDuration) return true;
    return false;
}

bool FolderOverlayView::isMoving() const { return isSliding() || timeline_.isAnimating() || drag_.isCompleting(); }

void FolderOverlayView::scheduleFrame() {
    // A frame is posted only while something moves and none is pending. The weak copy of alive_
    // makes a callback that fires after the view is destroyed do nothing.
    if (!isMoving() || (frame_.isValid() && !frame_.isCancelled())) return;
    frame_ = scheduler_.postAfter(1.0 / 60, [this, alive = std::weak_ptr<char>(alive_)] {
        if (!alive.lock()) return;
        // The handle is cleared first, so the scheduleFrame() below can post the next frame; the
        // chain stops once nothing moves.
        frame_ = {};
        if (callbacks_.changed) callbacks_.changed();
        update();
        scheduleFrame();
    });
}

Point FolderOverlayView::presentedSlot(const Uuid& id, int index) const {
    auto g = geometry();
    // With no slide, or a finished one, the tile sits on its slot. Otherwise it lies between from
    // and target by the eased fraction: from (0, 0) to (100, 0) at curve value v gives x = 100v.
    Point target = g.slotCenter(index, g.gridLayoutHeight());
    auto it = slides_.find(id);
    if (it == slides_.end()) return target;
    double t = (scheduler_.clock().now() - it->second.start) / FolderGridDrag::reorderSlideDuration;
    if (t >= 1) return target;
    double v = FolderGridDrag::reorderSlideCurve.value(std::max(t, 0.0));
    return {it->second.from.x + (target.x - it->second.from.x) * v, it->second.from.y + (target.y - it->second.from.y) * v};
}

void FolderOverlayView::retargetSlides() {
    // Each tile continues from where it is seen towards its new slot.
    auto g = geometry();
    auto order = drag_.displayOrder();
    const double now = scheduler_.clock().now();
    std::map<Uuid, Slide> next;
    for (int i = 0; i < static_cast<int>(order.size()); ++i) {
        const Point target = g.slotCenter(i, g.gridLayoutHeight());
        auto known = slideTargets_.find(order[i]);
        if (known == slideTargets_.end() || known->second == target) {
            if (auto it = slides_.find(order[i]); it != slides_.end()) next[order[i]] = it->second;
            continue;
        }
        Point from = known->second;
        if (auto it = slides_.find(order[i]); it != slides_.end()) {
            // Clamping makes a finished slide start from its old target.
            double t = std::clamp((now - it->second.start) / FolderGridDrag::reorderSlideDuration, 0.0, 1.0);
            double v = FolderGridDrag::reorderSlideCurve.value(t);
            from = {it->second.from.x + (known->second.x - it->second.from.x) * v,
                    it->second.from.y + (known->second.y - it->second.from.y) * v};
        }
        next[order[i]] = Slide{from, target, now};
    }
    slides_ = std::move(next);
    // Records this round's targets for the next comparison.
    slideTargets_.clear();
    for (int i = 0; i < static_cast<int>(order.size()); ++i) slideTargets_[order[i]] = g.slotCenter(i, g.gridLayoutHeight());
}

std::optional<Point> FolderOverlayView::folderIconSource(const Uuid& folderID) const {
    // Gives where the folder tile's icon sits on the root grid, which is the point the morph grows
    // from. Gives none without the callback or the tile.
    if (!callbacks_.folderTileCenter) return std::nullopt;
    auto center = callbacks_.folderTileCenter(folderID);
    if (!center) return std::nullopt;
    return FolderPanelGeometry::iconCenter(*center, metrics(), labelLineHeight());
}

Point FolderOverlayView::contentPoint(QPointF p) const {
    const Point origin = geometry().origin();
    // Widget coordinates become panel content coordinates, scroll included.
    return {p.x() - origin.x, p.y() - origin.y + scrollOffset_};
}

std::optional<LaunchItem> FolderOverlayView::childAt(Point content) const {
    auto g = geometry();
    auto kids = children();
    // Slots follow the drag's display order, so hits match what is drawn.
    auto order = drag_.displayOrder();
    const auto m = g.metrics;
    for (int i = 0; i < static_cast<int>(order.size()); ++i) {
        Point c = g.slotCenter(i, g.gridLayoutHeight());
        // The icon square and the label count as the tile.
        const double top = c.y - m.tileHeight / 2 + (m.tileHeight - m.iconSize - m.labelSpacing - labelLineHeight()) / 2;
        QRectF icon(c.x - m.iconSize / 2, top, m.iconSize, m.iconSize);
        QRectF label(c.x - m.tileWidth / 2, top + m.iconSize + m.labelSpacing, m.tileWidth, labelLineHeight());
        // Presses in the gaps around the icon or beside the label hit nothing.
        if (icon.contains(content.x, content.y) || label.contains(content.x, content.y))
            for (const auto& kid : kids)
                if (kid.id == order[i]) return kid;
    }
    return std::nullopt;
}

std::optional<QPointF> FolderOverlayView::tileCenter(const Uuid& childID) const {
    auto order = drag_.displayOrder();
    auto g = geometry();
    for (int i = 0; i < static_cast<int>(order.size()); ++i)
        if (order[i] == childID) {
            Point c = g.slotCenter(i, g.gridLayoutHeight());
            Point origin = g.origin();
            // Content coordinates go back to widget coordinates: add the panel origin, then
            // subtract the scroll.
            return QPointF(origin.x + c.x, origin.y + c.y - scrollOffset_);
        }
    return std::nullopt;
}

void FolderOverlayView::setScrollOffset(double offset) {
    auto g = geometry();
    // Clamped to the scrollable range; a panel that does not scroll stays at 0.
    scrollOffset_ = g.scrolls() ? std::clamp(offset, 0.0, g.contentHeight() - g.height()) : 0;
    refreshContext();
    update();
}

// A new size changes the geometry, so the scroll clamp and the drag context must follow.
void FolderOverlayView::resizeEvent(QResizeEvent*) { refreshContext(); }

bool FolderOverlayView::panelContains(QPointF point) const {
    const auto g = geometry();
    const Point origin = g.origin();
    return QRectF(origin.x, origin.y, g.width(), g.height()).contains(point);
}

void FolderOverlayView::mousePressEvent(QMouseEvent* event) {
    if (!openFolderItem() || event->button() != Qt::LeftButton) return;
    if (!panelContains(event->position())) {
        // A press outside the panel closes the folder, resets the drag state and does not focus
        // the search field.
        closeFolder(true, false);
        return;
    }
    Point content = contentPoint(event->position());
    auto child = childAt(content);
    // A press between tiles starts nothing.
    if (!child) return;
    pressItem_ = child->id;
    pressPoint_ = QPointF(content.x, content.y);
    handedOff_ = false;
    // A press reports the same point as both its position and its start.
    drag_.pressChanged(child->id, content, content);
}

void FolderOverlayView::mouseMoveEvent(QMouseEvent* event) {
    if (handedOff_) {
        // The position is passed in this widget's coordinates.
        if (callbacks_.handedOffDragMoved) callbacks_.handedOffDragMoved({event->position().x(), event->position().y()});
        return;
    }
    if (!pressItem_ || !pressPoint_) return;
    drag_.pressChanged(*pressItem_, contentPoint(event->position()), {pressPoint_->x(), pressPoint_->y()});
}

void FolderOverlayView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;  // another button's release ends no press of a member
    if (handedOff_ && callbacks_.handedOffDragReleased)
        callbacks_.handedOffDragReleased({event->position().x(), event->position().y()});
    if (pressItem_ && pressPoint_) {
        // The press is cleared before released(), and the weak check after it stops the method
        // from touching members once the view has gone.
        auto weak = std::weak_ptr<char>(alive_);
        Uuid item = *pressItem_;
        Point start{pressPoint_->x(), pressPoint_->y()};
        pressItem_.reset();
        pressPoint_.reset();
        drag_.released(item, contentPoint(event->position()), start);  // may open an app and close the panel
        if (!weak.lock()) return;
    }
    // Any release of the left button ends a hand-off.
    handedOff_ = false;
}

bool FolderOverlayView::holdsMember() const {
    // True for a press, a hand-off, or a drag that is pressed, dragging or still completing.
    return pressItem_ || handedOff_ || drag_.pressedItem() || drag_.draggingItem() || drag_.isCompleting();
}

bool FolderOverlayView::isCarryUnderWay() const {
    // The callback, when given, replaces the view's own answer.
    return callbacks_.isCarryUnderWay ? callbacks_.isCarryUnderWay() : holdsMember();
}

// Gives true only when a carried drag was cancelled. A drag that is completing, or no press at
// all, is left alone and gives false; a bare press is reset and also gives false.
bool FolderOverlayView::endMemberPress() {
    const bool carried = drag_.draggingItem().has_value();
    pressItem_.reset();
    pressPoint_.reset();
    handedOff_ = false;
    if (drag_.isCompleting() || (!carried && !drag_.pressedItem())) return false;
    drag_.reset();
    stateChanged();
    update();
    return carried;
}

void FolderOverlayView::contextMenuEvent(QContextMenuEvent* event) {
    // Not while the left button is down or a carry is under way: the menu would take its release.
    if (!openFolderItem() || (QGuiApplication::mouseButtons() & Qt::LeftButton) || isCarryUnderWay()) return;
    const auto child = childAt(contentPoint(event->pos()));
    if (!child) return;
    // Any rename in progress is ended before the menu opens.
    endRename();
    QMenu menu(this);
    for (const auto& entry : GridContextMenu::entries(*child)) {
        // Inside a folder a member opens, shows its file, renames and uninstalls; it is not hidden from here.
        if (entry.action == GridContextAction::hide || entry.action == GridContextAction::ungroupFolder) continue;
        // An entry without an action becomes a separator.
        if (!entry.action) {
            menu.addSeparator();
            continue;
        }
        menu.addAction(QString::fromStdString(TilioL10n::localizedString(entry.title)))->setData(int(*entry.action));
    }
    // exec() runs its own event loop; the view may be destroyed before it returns.
    auto weak = std::weak_ptr<char>(alive_);
    QAction* chosen = menu.exec(event->globalPos());
    if (!chosen || !weak.lock()) return;
    // The chosen action comes back as the int stored in the action's data.
    switch (GridContextAction(chosen->data().toInt())) {
    case GridContextAction::open: if (callbacks_.open) callbacks_.open(*child); break;
    case GridContextAction::reveal: if (callbacks_.reveal) callbacks_.reveal(*child); break;
    case GridContextAction::rename: beginRename(*child); break;
    case GridContextAction::uninstall: if (callbacks_.uninstall) callbacks_.uninstall(*child); break;
    default: break;
    }
}

void FolderOverlayView::beginRename(const LaunchItem& item) {
    const auto center = tileCenter(item.id);
    if (!center) return;
    const auto m = metrics();
    const double line = labelLineHeight();
    // The same block arithmetic as in childAt, here in widget coordinates, because tileCenter has
    // already applied the origin and scroll.
    const double top = center->y() - m.tileHeight / 2 + (m.tileHeight - m.iconSize - m.labelSpacing - line) / 2;
    AppTile tile;
    tile.item = item;
    tile.metrics = m;
    const double w = tile.renameEditorWidth();
    // The field is centred on the tile at the editor width, starts 2 points above the label line
    // and is 4 points taller.
    const QRectF box(center->x() - w / 2, top + m.iconSize + m.labelSpacing - 2, w, line + 4);
    auto* field = new InlineRenameTextField(this, &scheduler_);
    field->setGeometry(box.toAlignedRect());
    field->setTextMargins(7, 0, 7, 0);
    SearchFieldGlassBackground::apply(field);
    // Typed edits are ignored. One callback commits; the other drops the edit and returns focus to
    // the search field.
    field->update(
        QString::fromStdString(item.customDisplayName.value_or(item.displayName)), [](const QString&) {},
        [this] { commitRename(); },
        [this] {
            endRename();
            if (callbacks_.focusSearchField) callbacks_.focusSearchField();
        });
    renameField_ = field;
    renamingItem_ = item.id;
    field->show();
    field->focusWhenReady();
    // A press elsewhere on the panel commits and goes no further; one outside it commits and
    // goes on, which closes the folder.
    renameMonitor_ = new InlineRenamePressMonitor(*this, *field, [this] { commitRename(); },
                                                  [this](QWidget*, QPoint global) {
                                                      // A press counts as outside only when it falls
                                                      // beyond the panel rectangle in this widget's
                                                      // coordinates.
                                                      return !panelContains(mapFromGlobal(QPointF(global)));
                                                  });
    update();
}

void FolderOverlayView::commitRename() {
    if (!renameField_ || !renamingItem_) return;
    const Uuid id = *renamingItem_;
    // The text is read before endRename() lets go of the field.
    const std::string name = renameField_->text().toStdString();
    endRename();
    store_.renameItem(id, name);
    if (callbacks_.focusSearchField) callbacks_.focusSearchField();
}

void FolderOverlayView::endRename() {
    // The monitor is retired first, so it stops watching presses before the field goes.
    if (renameMonitor_) renameMonitor_->retire();
    renameMonitor_.clear();
    renamingItem_.reset();
    update();
    if (!renameField_) return;
    renameField_->hide();
    // deleteLater rather than delete, because endRename can run from inside the field's own
    // callbacks.
    renameField_->deleteLater();
    renameField_ = nullptr;
}

void FolderOverlayView::wheelEvent(QWheelEvent* event) {
    if (!openFolderItem() || isCarryUnderWay()) return;
    // Without pixel deltas, one 120-unit wheel notch counts as 48 points. A notch of −120 gives a
    // delta of −48 and raises the offset by 48.
    const double delta = event->hasPixelDelta() ? event->pixelDelta().y() : event->angleDelta().y() / 120.0 * 48;
    setScrollOffset(scrollOffset_ - delta);
}

void FolderOverlayView::paintEvent(QPaintEvent*) {
    auto folder = openFolderItem();
    if (!folder) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto kids = children();
    const auto g = geometry();
    // The morph combines the current progress with the folder tile's icon position, when it is
    // known.
    const auto m = FolderMorph::at(progress(), g, folderIconSource(folder->id));

    if (m.contentOpacity > 0) paintTitle(painter, g, folderTitle(*folder), m.contentOpacity);
    paintPanel(painter, g, m, kids);

    // The lifted tile above everything.
    if (auto center = drag_.liftedTileGlobalCenter()) {
        for (const auto& kid : kids)
            if (drag_.draggingItem() == kid.id) paintTile(painter, kid, *center, false, !drag_.isCompleting());
    }
}

void FolderOverlayView::paintTitle(QPainter& painter, const FolderPanelGeometry& g, const QString& name, double opacity) {
    const QFont font = pixelFont(36);
    const QFontMetricsF metrics(font);
    // The title is shortened in the middle to fit the title width.
    const QString title = metrics.elidedText(name, Qt::ElideMiddle, g.titleWidth());
    const Point c = g.titleCenter();
    const QRectF frame(c.x - g.titleWidth() / 2, c.y - metrics.height() / 2, g.titleWidth(), metrics.height());
    const QColor shadow = QColor::fromRgbF(0, 0, 0, 0.45f);
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    QTransform toDevice;
    // When painting in device pixels is not possible, the title is drawn directly each frame.
    if (!FolderPanelPainter::paintInDevicePixels(painter, toDevice)) {
        painter.setFont(font);
        painter.setPen(shadow);
        painter.drawText(frame.translated(0, 1), Qt::AlignCenter, title);
        painter.setPen(Qt::white);
        painter.drawText(frame, Qt::AlignCenter, title);
        painter.restore();
        return;
    }
    // The title is kept as a picture while it fades in and out, placed on whole device pixels.
    const QPointF at = toDevice.map(frame.topLeft());
    const QPointF pixel(std::floor(at.x()), std::floor(at.y()));
    const QPointF phase = at - pixel;
    auto& kept = titlePicture_;
    if (kept.image.isNull() || kept.text != title || kept.frame != frame.size() || kept.scale != toDevice.m11() ||
        kept.phase != phase) {
        kept = {title, frame.size(), toDevice.m11(), phase,
                shadowedText(title, font, frame.size(), Qt::AlignCenter, toDevice.m11(), phase, shadow)};
    }
    painter.drawImage(QRectF(pixel, QSizeF(kept.image.size())), kept.image, QRectF(kept.image.rect()));
    painter.restore();
}

void FolderOverlayView::paintPanel(QPainter& painter, const FolderPanelGeometry& g, const FolderMorph& m,
                                   const std::vector<LaunchItem>& kids) {
    // The panel rectangle comes from the morph's centre and size.
    QRectF rect(m.center.x - m.size.width / 2, m.center.y - m.size.height / 2, m.size.width, m.size.height);
    const FolderPanelPainter::Shape panel{rect, m.cornerRadius, m.shadowRadius, m.shadowOffsetY,
                                          FolderMorph::shadowOpacity};
    // The body goes first, then the content, then the edges on top of the content, and finally the
    // fading folder icon.
    panelPainter_.paintBody(painter, panel);

    if (m.contentOpacity > 0) {
        painter.save();
        // The rounded clip is applied only when some content can reach a corner.
        if (contentMeetsCorners(g, m, rect, kids)) {
            QPainterPath shape;
            shape.addRoundedRect(rect, m.cornerRadius, m.cornerRadius);
            painter.setClipPath(shape);
        }
        painter.setOpacity(m.contentOpacity);
        // Content is drawn in panel-local points, scaled by the morph.
        painter.translate(rect.topLeft());
        painter.scale(m.contentScale, m.contentScale);
        if (kids.empty()) {
            painter.setFont(pixelFont(15));
            painter.setPen(QColor::fromRgbF(1, 1, 1, 0.72f));
            // This message rectangle is the one contentMeetsCorners tests for an empty folder.
            painter.drawText(QRectF(0, 74 - 10, g.width(), 30), Qt::AlignHCenter | Qt::AlignTop,
                             QString::fromStdString(TilioL10n::localizedString("No applications")));
        } else {
            painter.translate(0, -scrollOffset_);
            if (!drawKeptGrid(painter, g, kids)) paintGrid(painter, g, kids);
            // The scroll is undone before the indicator, so the bar stays put as the content
            // scrolls.
            painter.translate(0, scrollOffset_);
            if (g.scrolls()) {  // a visible indicator of where the content is scrolled to
                // The radius is divided by the content scale because the bar is drawn in scaled
                // coordinates; the 0.01 floor avoids dividing by zero.
                const Rect bar = g.scrollIndicatorFrame(scrollOffset_, m.cornerRadius / std::max(m.contentScale, 0.01));
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.35f));
                painter.drawRoundedRect(qt::toQt(bar), 2.5, 2.5);
            }
        }
        painter.restore();
    }

    panelPainter_.paintEdges(painter, panel);

    if (m.iconOpacity > 0) {
        painter.save();
        painter.setOpacity(m.iconOpacity);
        // The folder's mini icons sit at the panel's centre and fade in as the panel shrinks
        // towards the tile.
        paintFolderIcon(painter, rect.center(), g.metrics.iconSize, kids);
        painter.restore();
    }
}

bool FolderOverlayView::contentMeetsCorners(const FolderPanelGeometry& g, const FolderMorph& m, const QRectF& rect,
                                            const std::vector<LaunchItem>& kids) const {
    // Scrolling content is always assumed to reach the corners.
    if (g.scrolls()) return true;
    const auto content = [&](QRectF r) {  // content coordinates to the widget's
        return QRectF(rect.left() + r.left() * m.contentScale, rect.top() + r.top() * m.contentScale,
                      r.width() * m.contentScale, r.height() * m.contentScale);
    };
    if (kids.empty()) return !clearOfCorners(rect, m.cornerRadius, content(QRectF(0, 64, g.width(), 30)));
    const auto tile = g.metrics;
    const auto order = drag_.displayOrder();
    for (int i = 0; i < static_cast<int>(order.size()); ++i) {
        // Presented positions are used, so tiles still sliding count where they are seen.
        const Point c = presentedSlot(order[i], i);
        // The tile with its label, the label's shadow and a pixel of edge smoothing.
        const QRectF bounds(c.x - tile.tileWidth / 2 - 2, c.y - tile.tileHeight / 2 - 2, tile.tileWidth + 4,
                            tile.tileHeight + 4);
        if (!clearOfCorners(rect, m.cornerRadius, content(bounds))) return true;
    }
    return false;
}

void FolderOverlayView::setHiddenItemID(std::optional<Uuid> id) {
    // Repaints only when the id actually changes.
    if (id == hiddenItemID_) return;
    hiddenItemID_ = id;
    update();
}

void FolderOverlayView::paintGrid(QPainter& painter, const FolderPanelGeometry& g, const std::vector<LaunchItem>& kids) {
    auto order = drag_.displayOrder();
    for (int i = 0; i < static_cast<int>(order.size()); ++i) {
        if (drag_.draggingItem() == order[i] || hiddenItemID_ == order[i]) continue;  // lifted, or poofing
        for (const auto& kid : kids)
            if (kid.id == order[i])
                paintTile(painter, kid, presentedSlot(kid.id, i), drag_.pressedItem() == kid.id && !drag_.draggingItem(), false);
    }
    (void)g;
}

bool FolderOverlayView::drawKeptGrid(QPainter& painter, const FolderPanelGeometry& g,
                                     const std::vector<LaunchItem>& kids) {
    // Kept only while the panel grows or shrinks and its tiles stay where they are.
    if (std::abs(progress() - 1) < 1e-3 || drag_.draggingItem() || drag_.isCompleting() || isSliding()) {
        // In those cases the kept picture is also dropped, so a stale one is never drawn later.
        gridPicture_ = {};
        return false;
    }
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : devicePixelRatioF();
    // The picture covers the full content height, so the scroll translation can move over it.
    const double height = std::max(g.height(), g.contentHeight());
    // The key holds everything that changes the grid's look: size, scale, metrics, order, each
    // child's names and icon data address, and the pressed, renaming and hidden ids. Any
    // difference repaints the picture.
    std::string key = std::to_string(g.width()) + ' ' + std::to_string(height) + ' ' + std::to_string(scale) + ' ' +
                      std::to_string(g.metrics.iconSize) + ' ' + std::to_string(g.metrics.tileWidth);
    for (const Uuid& id : drag_.displayOrder()) key += ' ' + id.toString();
    for (const auto& kid : kids) {
        const Image icon = icons_ ? icons_(kid, g.metrics.iconSize, devicePixelRatioF()) : Image();
        key += ' ' + kid.id.toString() + ':' + kid.displayName + ':' + kid.customDisplayName.value_or("") + ':' +
               std::to_string(reinterpret_cast<std::uintptr_t>(icon.data()));
    }
    for (const auto& id : {drag_.pressedItem(), renamingItem_, hiddenItemID_}) key += ' ' + (id ? id->toString() : "-");
    if (gridPicture_.image.isNull() || gridPicture_.key != key) {
        QImage image = QtImage::blank(QSize(int(std::ceil(g.width() * scale)), int(std::ceil(height * scale))));
        image.setDevicePixelRatio(scale);
        QPainter picture(&image);
        picture.setRenderHints(painter.renderHints());
        paintGrid(picture, g, kids);
        picture.end();
        gridPicture_ = {std::move(key), std::move(image)};
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is drawn at its size in points and smoothed when the panel scales it.
    painter.drawImage(QRectF(0, 0, g.width(), height), gridPicture_.image);
    painter.restore();
    return true;
}

void FolderOverlayView::paintTile(QPainter& painter, const LaunchItem& item, Point center, bool pressed, bool lifted) {
    const auto m = metrics();
    const double line = labelLineHeight();
    // The same centred icon-and-label block as in childAt.
    const double top = center.y - m.tileHeight / 2 + (m.tileHeight - m.iconSize - m.labelSpacing - line) / 2;
    painter.save();
    if (lifted) {
        // A lifted tile is enlarged by 1.08 about its own centre.
        painter.translate(center.x, center.y);
        painter.scale(1.08, 1.08);
        painter.translate(-center.x, -center.y);
    }
    QRectF icon(center.x - m.iconSize / 2, top, m.iconSize, m.iconSize);
    Image image = icons_ ? icons_(item, m.iconSize, devicePixelRatioF()) : Image();
    if (!image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(icon, QtImage::wrap(image));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.22f));
        // With no icon, a faint rounded square inset by 8 points stands in for it.
        painter.drawRoundedRect(icon.adjusted(8, 8, -8, -8), m.iconSize * 0.2, m.iconSize * 0.2);
    }
    if (pressed) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.25f));
        // The pressed shade covers the same inset square.
        painter.drawRoundedRect(icon.adjusted(8, 8, -8, -8), m.iconSize * 0.2, m.iconSize * 0.2);
    }
    if (renamingItem_ == item.id) {  // the rename field stands in for the label
        painter.restore();
        return;
    }
    QFont font = pixelFont(m.labelFontSize);
    painter.setFont(font);
    QString name = QString::fromStdString(item.customDisplayName ? *item.customDisplayName : item.displayName);
    QRectF label(center.x - m.tileWidth / 2, top + m.iconSize + m.labelSpacing, m.tileWidth, line);
    const QStaticText& text = laidOutLabel(name, font, label.width());
    // The label is centred on its laid-out width, with a 50 % black copy drawn one point below it
    // as a shadow.
    const QPointF origin(label.center().x() - text.size().width() / 2, label.top());
    painter.setPen(QColor::fromRgbF(0, 0, 0, 0.5f));
    painter.drawStaticText(origin + QPointF(0, 1), text);
    painter.setPen(Qt::white);
    painter.drawStaticText(origin, text);
    painter.restore();
}

void FolderOverlayView::paintFolderIcon(QPainter& painter, QPointF center, double side,
                                        const std::vector<LaunchItem>& kids) {
    // The mini grid fills 82/102 of the side: three cells of q / 3.4 and four equal gaps. For a
    // side of 102, q is 82, each cell is about 24.1 and each gap about 2.4.
    const double q = 82 * side / 102;
    const double cell = q / 3.4, gap = (q - 3 * cell) / 4;
    const QPointF topLeft(center.x() - q / 2, center.y() - q / 2);
    // At most nine children are shown, filled row by row.
    for (int i = 0; i < std::min<int>(9, static_cast<int>(kids.size())); ++i) {
        QRectF frame(topLeft.x() + gap + (i % 3) * (cell + gap), topLeft.y() + gap + (i / 3) * (cell + gap), cell, cell);
        Image image = icons_ ? icons_(kids[i], cell, devicePixelRatioF()) : Image();
        if (!image.isNull()) painter.drawImage(frame, QtImage::wrap(image));
        else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.3f));
            painter.drawRoundedRect(frame, cell * 0.22, cell * 0.22);
        }
    }
}

}  // namespace tilio
