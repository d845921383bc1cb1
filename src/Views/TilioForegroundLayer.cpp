#include "Views/TilioForegroundLayer.hpp"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWheelEvent>

#include "Platform/Qt/QtImage.hpp"
#include "Platform/UserDefaults.hpp"
#include "Services/FullDiskAccess.hpp"
#include "Support/TilioL10n.hpp"
#include "Platform/UserFolders.hpp"
#include "Stores/TilioLaunchSort.hpp"
#include "Stores/TilioStore.hpp"
#include "Support/TilioNotificationName.hpp"

namespace tilio {

namespace {

TilioForegroundLayer::IconSource& iconSource() {
    static TilioForegroundLayer::IconSource source;
    return source;
}

QString shownName(const LaunchItem& item) {
    return QString::fromStdString(item.customDisplayName.value_or(item.displayName));
}

QColor placeholderColour(const LaunchItem& item) {
    const std::size_t hash = std::hash<std::string>{}(item.displayName);
    return QColor::fromHsl(static_cast<int>(hash % 360), 140, 120);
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
    auto changed = [this] {
        reload();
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
    update();
}

QRectF TilioForegroundLayer::tileRect(int slot) const {
    const double w = width(), h = height();
    const double marginX = std::max(w * 0.1, 40.0);
    const double top = std::max(h * 0.14, 110.0);
    const double bottom = h - 70;
    const double cellW = (w - 2 * marginX) / columns;
    const double cellH = std::max(bottom - top, 1.0) / rows;
    return {marginX + (slot % columns) * cellW, top + (slot / columns) * cellH, cellW, cellH};
}

std::optional<LaunchItem> TilioForegroundLayer::itemAt(QPointF point) const {
    if (currentPage_ >= pageCount()) return std::nullopt;
    const auto& page = pages_[currentPage_];
    for (int slot = 0; slot < static_cast<int>(page.size()) && slot < pageSize; ++slot)
        if (tileRect(slot).contains(point)) return page[slot];
    return std::nullopt;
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
    if (empty) {
        paintCard(painter, store_.searchQuery().empty() ? text("No applications found") : text("No matching apps"));
    } else {
        const auto& page = pages_[currentPage_];
        for (int slot = 0; slot < static_cast<int>(page.size()) && slot < pageSize; ++slot)
            paintTile(painter, page[slot], tileRect(slot));
    }
    const int dots = std::max(pageCount(), 1);
    const double spacing = 16, y = height() - 30;
    double x = width() / 2.0 - (dots - 1) * spacing / 2;
    for (int i = 0; i < dots; ++i, x += spacing) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, i == currentPage_ ? 230 : 90));
        painter.drawEllipse(QPointF(x, y), 3.5, 3.5);
    }
}

void TilioForegroundLayer::paintTile(QPainter& painter, const LaunchItem& item, const QRectF& frame) {
    const double icon = std::floor(std::min({frame.width() * 0.62, frame.height() * 0.62, 96.0}));
    const QFont font("Sans", 11);
    const QFontMetricsF metrics(font);
    const double block = icon + 8 + metrics.height();
    const QRectF iconRect(frame.center().x() - icon / 2, frame.top() + (frame.height() - block) / 2, icon, icon);
    Image image;  // keeps the pixels alive while they are drawn
    if (iconSource()) image = iconSource()(item, icon, devicePixelRatioF());
    if (!image.isNull()) {
        painter.drawImage(iconRect, QtImage::wrap(image));
    } else {
        QPainterPath shape;
        shape.addRoundedRect(iconRect.adjusted(icon * 0.06, icon * 0.06, -icon * 0.06, -icon * 0.06), icon * 0.2,
                             icon * 0.2);
        const QColor base = item.kind == LaunchItemKind::folder ? QColor(255, 255, 255, 70) : placeholderColour(item);
        QLinearGradient fill(iconRect.topLeft(), iconRect.bottomLeft());
        fill.setColorAt(0, base.lighter(130));
        fill.setColorAt(1, base);
        painter.fillPath(shape, fill);
        painter.setPen(QColor(255, 255, 255, 235));
        painter.setFont(QFont("Sans", std::max(8, int(icon * 0.36)), QFont::DemiBold));
        painter.drawText(iconRect, Qt::AlignCenter, shownName(item).left(1).toUpper());
    }
    const QRectF label(frame.left() + 4, iconRect.bottom() + 8, frame.width() - 8, metrics.height());
    const QString text = metrics.elidedText(shownName(item), Qt::ElideRight, label.width());
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 0, 120));
    painter.drawText(label.translated(0, 1), Qt::AlignHCenter | Qt::AlignTop, text);
    painter.setPen(Qt::white);
    painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop, text);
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

void TilioForegroundLayer::mousePressEvent(QMouseEvent* event) {
    pressPoint_ = event->button() == Qt::LeftButton ? std::optional(event->position()) : std::nullopt;
}

void TilioForegroundLayer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressPoint_) return;
    const QPointF press = *pressPoint_;
    pressPoint_.reset();
    const auto pressed = itemAt(press);
    const auto released = itemAt(event->position());
    if (pressed && released && pressed->id == released->id) {
        if (pressed->kind == LaunchItemKind::application) launch(*pressed);
        return;
    }
    if (!pressed && !released && onDismiss_) onDismiss_();
}

void TilioForegroundLayer::launch(const LaunchItem& item) {
    // Closing the panel may schedule this view's deletion; keep what is needed.
    TilioStore& store = store_;
    const LaunchItem chosen = item;
    if (onLaunchApp_) onLaunchApp_();
    store.open(chosen);
}

void TilioForegroundLayer::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    if (step < 0) setCurrentPage(currentPage_ + 1);
    else if (step > 0) setCurrentPage(currentPage_ - 1);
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
