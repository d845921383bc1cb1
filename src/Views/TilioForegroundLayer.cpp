#include "Views/TilioForegroundLayer.hpp"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWheelEvent>

#include "Platform/Qt/QtGeometry.hpp"
#include "Platform/Qt/QtImage.hpp"
#include "Platform/UserDefaults.hpp"
#include "Services/FullDiskAccess.hpp"
#include "Support/TilioL10n.hpp"
#include "Platform/UserFolders.hpp"
#include "Stores/TilioLaunchSort.hpp"
#include "Stores/TilioStore.hpp"
#include "Support/TilioNotificationName.hpp"
#include "Views/Uninstaller/UninstallForegroundLayerFlow.hpp"
#include "Views/ContentView/AppKitPagedGridNSView.hpp"

namespace tilio {

namespace {

TilioForegroundLayer::IconSource& iconSource() {
    static TilioForegroundLayer::IconSource source;
    return source;
}

}  // namespace

TilioForegroundLayer::TilioForegroundLayer(TilioStore& store, std::function<void()> onDismiss,
                                           std::function<void()> onLaunchApp, std::function<void()> onOpenSettings,
                                           std::function<void()> onOpenUninstallerSettings,
                                           std::function<void(bool)> onModalInteractionChanged,
                                           std::function<void()> onRestoreFocusAfterModalInteraction,
                                           bool hasFullDiskAccess, TilioDragConstants dragConstants, QWidget* parent)
    : QWidget(parent),
      store_(store),
      onDismiss_(std::move(onDismiss)),
      onLaunchApp_(std::move(onLaunchApp)),
      onOpenSettings_(std::move(onOpenSettings)),
      onOpenUninstallerSettings_(std::move(onOpenUninstallerSettings)),
      onModalInteractionChanged_(std::move(onModalInteractionChanged)),
      onRestoreFocusAfterModalInteraction_(std::move(onRestoreFocusAfterModalInteraction)),
      hasFullDiskAccess_(hasFullDiskAccess),
      dragConstants_(dragConstants) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    grid_ = AppKitPagedGridView{}.makeNSView(gridCoordinator_, Scheduler::main(), this);
    grid_->setGeometry(rect());
    auto changed = [this] {
        reload();
        updateGrid();
        update();
    };
    for (auto field : {TilioStore::Field::pages, TilioStore::Field::searchQuery, TilioStore::Field::isLoading})
        observations_.push_back(store_.observe(field, changed));
    observations_.push_back(store_.observe(TilioStore::Field::searchFocusRequestID, [this] {
        if (isVisible()) setFocus(Qt::OtherFocusReason);
    }));
    std::weak_ptr<char> weak = alive_;
    escapeObserver_ = NotificationCenter::defaultCenter().addObserver(
        TilioNotificationName::panelEscapeRequested, nullptr, [this, weak](const Notification& notification) {
            if (weak.expired() || notification.object != static_cast<const QWidget*>(window())) return;
            if (onDismiss_) onDismiss_();
        });
    reload();
    updateGrid();
}

TilioForegroundLayer::~TilioForegroundLayer() = default;

bool TilioForegroundLayer::detectFullDiskAccess() { return tilio::detectFullDiskAccess(UserFolders::current()); }

void TilioForegroundLayer::setIconSource(IconSource source) { iconSource() = std::move(source); }

void TilioForegroundLayer::reload() {
    const auto sort = launchSortFromRaw(UserDefaults::standard().stringForKey(launchSortDefaultsKey, "default"))
                          .value_or(TilioLaunchSort::defaultOrder);
    pages_ = store_.visiblePages(pageSize, sort);
    loading_ = store_.isLoading() && store_.items().empty();
    currentPage_ = std::clamp(currentPage_, 0, std::max(pageCount() - 1, 0));
}

void TilioForegroundLayer::setCurrentPage(int page) {
    page = std::clamp(page, 0, std::max(pageCount() - 1, 0));
    if (page == currentPage_) return;
    currentPage_ = page;
    pageTurnAnimationRequest_ = PageTurnAnimationRequest{Uuid::random(), page};
    updateGrid();
    update();
}

PagedGridGeometry TilioForegroundLayer::gridGeometry() const {
    const double w = width(), h = height();
    return {columns, rows, w, h, std::max(88.0, std::min(0.08 * w, 150.0)), std::max(0.08 * h, 100.0) + 120,
            h - 30 - 98};
}

QRectF TilioForegroundLayer::tileRect(int slot) const {
    const Rect frame = gridGeometry().tileFrame(slot, grid_->tileMetrics());
    return {frame.minX(), frame.minY(), frame.width(), frame.height()};
}

void TilioForegroundLayer::updateGrid() {
    if (!grid_) return;
    AppKitPagedGridView inputs;
    inputs.pages = loading_ ? std::vector<std::vector<LaunchItem>>{} : pages_;
    for (const auto& page : inputs.pages)
        for (const auto& item : page)
            if (item.kind == LaunchItemKind::folder) inputs.childrenByFolderID[item.id] = store_.children(item.id);
    inputs.currentPage = {[this] { return currentPage_; }, [this](int page) {
                              currentPage_ = page;
                              update();
                          }};
    const PagedGridGeometry g = gridGeometry();
    inputs.columns = g.columns;
    inputs.rows = g.rows;
    inputs.pageWidth = g.pageWidth;
    inputs.pageHeight = g.pageHeight;
    inputs.horizontalMargin = g.horizontalMargin;
    inputs.gridTopY = g.gridTopY;
    inputs.gridBottomY = g.gridBottomY;
    inputs.isReorderingEnabled = false;  // until tiles can be dragged
    inputs.pageTurnAnimationRequest = pageTurnAnimationRequest_;
    inputs.onOpen = [this](const LaunchItem& item) {
        if (item.kind == LaunchItemKind::application) launch(item);
    };
    inputs.onEmptyTap = [this] {
        if (onDismiss_) onDismiss_();
    };
    if (auto* uninstall = UninstallForegroundLayerFlow::of(*this)) {
        inputs.onUninstall = [uninstall](const LaunchItem& item) { uninstall->confirmUninstall(item); };
        inputs.compactionAnimationRequest = uninstall->compactionRequest();
        inputs.visuallyHiddenItemID = uninstall->poofingItemID();
    }
    inputs.updateNSView(*grid_, gridCoordinator_);
}

void TilioForegroundLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool empty = pages_.empty() || std::all_of(pages_.begin(), pages_.end(), [](auto& p) { return p.empty(); });
    const std::string language = UserDefaults::standard().stringForKey(TilioL10n::appLanguageKey, "system");
    auto text = [&](const char* key) { return QString::fromStdString(TilioL10n::localizedString(key, language)); };
    if (loading_) {
        paintCard(painter, text("Scanning Applications"));
        return;
    }
    if (empty)
        paintCard(painter, store_.searchQuery().empty() ? text("No applications found") : text("No matching apps"));
    const int dots = std::max(pageCount(), 1);
    const double spacing = 16, y = height() - 30;
    double x = width() / 2.0 - (dots - 1) * spacing / 2;
    for (int i = 0; i < dots; ++i, x += spacing) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, i == currentPage_ ? 230 : 90));
        painter.drawEllipse(QPointF(x, y), 3.5, 3.5);
    }
}

void TilioForegroundLayer::paintCard(QPainter& painter, const QString& text) {
    QFont font("Sans", 13, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text) + 44, metrics.height() + 44);
    const QRectF card(QPointF(width() / 2.0 - size.width() / 2, height() / 2.0 - size.height() / 2), size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 40));
    painter.drawRoundedRect(card, 18, 18);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(card, Qt::AlignCenter, text);
}

void TilioForegroundLayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    grid_->setGeometry(rect());
    updateGrid();
}

// Presses normally land on the grid above; any that reach this view go to it as well.
void TilioForegroundLayer::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) grid_->mouseDown(qt::fromQt(event->position()));
}

void TilioForegroundLayer::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) grid_->mouseDragged(qt::fromQt(event->position()));
}

void TilioForegroundLayer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) grid_->mouseUp(qt::fromQt(event->position()));
}

void TilioForegroundLayer::launch(const LaunchItem& item) {
    // Closing the panel may schedule this view's deletion; keep what is needed.
    TilioStore& store = store_;
    const LaunchItem chosen = item;
    if (onLaunchApp_) onLaunchApp_();
    store.open(chosen);
}

void TilioForegroundLayer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Right) setCurrentPage(currentPage_ + 1);
    else if (event->key() == Qt::Key_Left) setCurrentPage(currentPage_ - 1);
    else QWidget::keyPressEvent(event);
}

void TilioForegroundLayer::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (onModalInteractionChanged_) onModalInteractionChanged_(false);
}

}  // namespace tilio
