#include "Views/Settings/SidebarView.hpp"

#include <QGuiApplication>
#include <QListWidget>
#include <QVBoxLayout>

#include "App/SettingsState.hpp"
#include "Platform/UserDefaults.hpp"
#include "Services/TilioUpdaterController.hpp"
#include "Support/TilioAppConfiguration.hpp"
#include "Support/TilioL10n.hpp"
#include "Views/Settings/SettingsPaneTitle.hpp"

namespace tilio {

namespace {
constexpr int kPaneRole = Qt::UserRole + 1;   // the pane's index in allSettingsPanes
constexpr int kRowKind = Qt::UserRole + 2;    // 0 pane, 1 update, 2 help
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
    layout->setContentsMargins(8, 12, 8, 12);
    layout->addWidget(list_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setStyleSheet("QListWidget { background: transparent; outline: none; }"
                         "QListWidget::item { padding: 5px 8px; border-radius: 6px; }"
                         // Styling the rows drops the style's own selection look; give it back.
                         "QListWidget::item:selected { background: palette(highlight);"
                         " color: palette(highlighted-text); }");
    connect(list_, &QListWidget::itemClicked, this, &SidebarView::activated);
    // Activation also comes with a double-click, whose clicks already act: take it from the keyboard only.
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (QGuiApplication::mouseButtons() == Qt::NoButton) activated(item);
    });
    stateObservation_ = state_.observe([this] { markSelection(); });
    availabilityObserver_ = NotificationCenter::defaultCenter().addObserver(
        TilioUpdaterController::updateAvailabilityDidChangeNotification, nullptr, [this](const Notification&) {
            availableVersion_ = updater_.availableVersion();
            rebuild();
        });
    defaultsObserver_ = NotificationCenter::defaultCenter().addObserver(
        UserDefaults::didChangeNotification, nullptr, [this](const Notification&) { rebuild(); },
        NotificationCenter::Delivery::mainQueue);
    rebuild();
}

SidebarView::~SidebarView() = default;

void SidebarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    availableVersion_ = updater_.availableVersion();
    rebuild();
}

void SidebarView::rebuild() {
    rebuilding_ = true;
    list_->clear();
    for (std::size_t i = 0; i < allSettingsPanes.size(); ++i) {
        auto* row = new QListWidgetItem(QString::fromStdString(settingsPaneTitle(allSettingsPanes[i])), list_);
        row->setData(kPaneRole, static_cast<int>(i));
        row->setData(kRowKind, 0);
    }
    if (availableVersion_) {
        auto* row = new QListWidgetItem(
            QString::fromStdString(TilioL10n::localizedFormat("Version %@ available", {*availableVersion_})), list_);
        row->setData(kRowKind, 1);
    }
    auto* help = new QListWidgetItem(QString::fromStdString(TilioL10n::localizedString("Help Center")), list_);
    help->setData(kRowKind, 2);
    rebuilding_ = false;
    markSelection();
}

void SidebarView::markSelection() {
    const auto selection = state_.selection();
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        if (item->data(kRowKind).toInt() != 0) continue;
        const bool selected = selection && allSettingsPanes[item->data(kPaneRole).toInt()] == *selection;
        item->setSelected(selected);
        if (selected) list_->setCurrentItem(item);
    }
}

void SidebarView::activated(QListWidgetItem* item) {
    if (rebuilding_ || !item) return;
    switch (item->data(kRowKind).toInt()) {
    case 0: state_.setSelection(allSettingsPanes[item->data(kPaneRole).toInt()]); break;
    case 1: updater_.checkForUpdates(true); break;
    default:
        if (openURL_) openURL_(TilioAppConfiguration::helpURL());
        markSelection();
    }
}

}  // namespace tilio
