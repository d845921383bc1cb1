/*
 * Shows the settings panes as rows of a QListWidget, followed by a non-selectable spacer, an
 * update row while a version is known, and a help row. rebuild() clears and recreates every row at
 * construction, on each show, when update availability changes and on any defaults change; it then
 * sizes the spacer and calls markSelection() to mirror SettingsState's selection onto the pane
 * rows. activated() turns a click or keyboard activation into a pane selection, an update check or
 * opening the help URL. Each row stores its kind, and pane rows also store their index, so these
 * handlers can tell rows apart without relying on positions.
 */
#include "Views/Settings/SidebarView.hpp"

#include <QGuiApplication>
#include <QListWidget>
#include <algorithm>
#include <QVBoxLayout>

#include "Platform/UserDefaults.hpp"
#include "Services/TilioUpdaterController.hpp"
#include "Support/TilioAppConfiguration.hpp"
#include "Support/TilioL10n.hpp"
#include "Views/Settings/Core/SettingsState.hpp"
#include "Views/Settings/SettingsPaneTitle.hpp"
#include "Views/Settings/SettingsSymbol.hpp"

namespace tilio {

namespace {
// Item data roles placed above Qt::UserRole, so they do not collide with Qt's own roles.
constexpr int kPaneRole = Qt::UserRole + 1;   // the pane's index in allSettingsPanes
constexpr int kRowKind = Qt::UserRole + 2;    // 0 pane, 1 update, 2 help, 3 the spacer above them

// An unlisted pane gets "", which SettingsSymbol draws as a rounded square.
const char* symbolName(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::general: return "gearshape";
    case SettingsPane::appearance: return "paintbrush";
    case SettingsPane::uninstaller: return "trash";
    case SettingsPane::hiddenApps: return "eye.slash";
    case SettingsPane::advanced: return "shippingbox";
    case SettingsPane::about: return "info.circle";
    }
    return "";
}
}  // namespace

SidebarView::SidebarView(SettingsState& state, TilioUpdaterController& updater,
                         std::optional<std::string> availableVersion, std::function<void(const std::string&)> openURL,
                         QWidget* parent)
    : QWidget(parent),
      state_(state),
      updater_(updater),
      availableVersion_(std::move(availableVersion)),
      openURL_(std::move(openURL)),
      list_(new QListWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 12, 8, 16);
    layout->addWidget(list_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setIconSize(QSize(18, 18));
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Transparent background, rounded rows and no focus outline.
    list_->setStyleSheet("QListWidget { background: transparent; outline: none; }"
                         "QListWidget::item { padding: 5px 8px; border-radius: 6px; }"
                         // Styling the rows drops the style's own selection look; give it back.
                         "QListWidget::item:selected { background: palette(highlight);"
                         " color: palette(highlighted-text); }");
    // Mouse clicks act at once.
    connect(list_, &QListWidget::itemClicked, this, &SidebarView::activated);
    // Activation also comes with a double-click, whose clicks already act: take it from the keyboard only.
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        // Activation that arrives while any mouse button is down is dropped, so a double-click
        // does not act twice.
        if (QGuiApplication::mouseButtons() == Qt::NoButton) activated(item);
    });
    // The observation handle is kept in a member. A selection made elsewhere re-marks the rows.
    stateObservation_ = state_.observe([this] { markSelection(); });
    availabilityObserver_ = NotificationCenter::defaultCenter().addObserver(
        TilioUpdaterController::updateAvailabilityDidChangeNotification, nullptr, [this](const Notification&) {
            // Re-reads the version from the updater before rebuilding, since the notification's
            // contents are not used.
            availableVersion_ = updater_.availableVersion();
            rebuild();
        });
    // Delivered on the main queue because rebuild() touches widgets. Any defaults change, such as
    // the language, re-creates the row texts.
    defaultsObserver_ = NotificationCenter::defaultCenter().addObserver(
        UserDefaults::didChangeNotification, nullptr, [this](const Notification&) { rebuild(); },
        NotificationCenter::Delivery::mainQueue);
    rebuild();
}

SidebarView::~SidebarView() = default;

void SidebarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each show re-reads the version and rebuilds, so rows reflect the current updater and palette
    // even if nothing was notified while hidden.
    availableVersion_ = updater_.availableVersion();
    rebuild();
}

void SidebarView::rebuild() {
    // clear() and inserting rows can emit list signals; the flag makes activated() ignore them
    // until the rows are complete.
    rebuilding_ = true;
    list_->clear();
    // Pane icons take the palette's current text colour; rebuilding picks up palette changes.
    const QColor text = palette().color(QPalette::WindowText);
    for (std::size_t i = 0; i < allSettingsPanes.size(); ++i) {
        auto* row = new QListWidgetItem(QString::fromStdString(settingsPaneTitle(allSettingsPanes[i])), list_);
        row->setIcon(SettingsSymbol::icon(symbolName(allSettingsPanes[i]), text));
        // The index into allSettingsPanes, read back by markSelection() and activated().
        row->setData(kPaneRole, static_cast<int>(i));
        row->setData(kRowKind, 0);
    }
    // Pushes the update and help rows to the bottom; sized in layoutSpacer().
    auto* spacer = new QListWidgetItem(list_);
    // No flags, so the spacer can be neither selected nor activated.
    spacer->setFlags(Qt::NoItemFlags);
    spacer->setData(kRowKind, 3);
    if (availableVersion_) {
        auto* row = new QListWidgetItem(
            QString::fromStdString(TilioL10n::localizedFormat("Version %@ available", {*availableVersion_})), list_);
        // The update row is drawn and titled in the highlight colour.
        row->setIcon(SettingsSymbol::icon("arrow.down.circle.fill", palette().color(QPalette::Highlight)));
        row->setForeground(palette().color(QPalette::Highlight));
        row->setData(kRowKind, 1);
    }
    // The help row is always last, in the muted placeholder colour.
    auto* help = new QListWidgetItem(QString::fromStdString(TilioL10n::localizedString("Help Center")), list_);
    help->setIcon(SettingsSymbol::icon("questionmark.circle", palette().color(QPalette::PlaceholderText)));
    help->setForeground(palette().color(QPalette::PlaceholderText));
    help->setData(kRowKind, 2);
    rebuilding_ = false;
    // The spacer is sized only after all rows exist. The selection is re-marked because clear()
    // dropped it.
    layoutSpacer();
    markSelection();
}

void SidebarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutSpacer();
}

// The spacer gets the viewport height left after every other row, with each row's height plus
// twice the list spacing, minus 4. For example, a 400 px viewport with eight 28 px rows and
// spacing 0 gives 400 − 224 − 4 = 172; a negative result becomes 0.
void SidebarView::layoutSpacer() {
    QListWidgetItem* spacer = nullptr;
    int used = 0;
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        if (item->data(kRowKind).toInt() == 3) spacer = item;
        else used += list_->sizeHintForRow(row) + 2 * list_->spacing();
    }
    // No spacer yet, for example when a resize comes before the first rebuild.
    if (!spacer) return;
    const int free = list_->viewport()->height() - used - 4;
    spacer->setSizeHint(QSize(1, std::max(0, free)));
}

void SidebarView::markSelection() {
    // Nothing selected shows General.
    const SettingsPane selection = state_.selection().value_or(SettingsPane::general);
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        // Only pane rows (kind 0) take part in selection.
        if (item->data(kRowKind).toInt() != 0) continue;
        const bool selected = allSettingsPanes[item->data(kPaneRole).toInt()] == selection;
        item->setSelected(selected);
        // Also makes it the current item, so keyboard navigation starts from the marked pane.
        if (selected) list_->setCurrentItem(item);
    }
}

void SidebarView::activated(QListWidgetItem* item) {
    if (rebuilding_ || !item) return;
    switch (item->data(kRowKind).toInt()) {
    // Selection goes through the state; its observer then re-marks the rows.
    case 0: state_.setSelection(allSettingsPanes[item->data(kPaneRole).toInt()]); break;
    case 1: updater_.checkForUpdates(true); break;
    default:
        if (openURL_) openURL_(TilioAppConfiguration::helpURL());
        // Help (and any other kind) opens the URL, then restores the pane's mark so the clicked
        // row does not stay highlighted.
        markSelection();
    }
}

}  // namespace tilio
