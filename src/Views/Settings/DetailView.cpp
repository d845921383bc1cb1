/*
 * Shows the selected settings pane under a title header. Both selection changes and user-defaults
 * changes call refresh(), which always resets the title but rebuilds the pane only when the
 * selection differs from the one built. The pane comes from the factory or is an empty widget, and
 * the old one is removed and deleted later.
 */
#include "Views/Settings/DetailView.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "Platform/UserDefaults.hpp"
#include "Views/Settings/Core/SettingsState.hpp"
#include "Views/Settings/SettingsPaneTitle.hpp"

namespace tilio {

DetailView::DetailView(SettingsState& state, QWidget* parent)
    : QWidget(parent), state_(state), header_(new QLabel(this)), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    QFont font = header_->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    header_->setFont(font);
    // The title bar is the system's own here: no room is kept for content running under it.
    header_->setContentsMargins(28, 16, 28, 8);
    header_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout_->addWidget(header_);
    setAutoFillBackground(true);
    // The token returned by observe is kept as a member, so the observer stays registered exactly
    // as long as the view.
    stateObservation_ = state_.observe([this] { refresh(); });
    // Defaults changes, such as a new interface language, retitle the header.
    defaultsObserver_ = NotificationCenter::defaultCenter().addObserver(
        UserDefaults::didChangeNotification, nullptr, [this](const Notification&) { refresh(); },
        NotificationCenter::Delivery::mainQueue);
    refresh();
}

DetailView::~DetailView() = default;

QString DetailView::headerTitle() const { return header_->text(); }

void DetailView::setPaneFactory(PaneFactory factory) {
    factory_ = std::move(factory);
    // Clearing built_ makes the next refresh() rebuild the pane with the new factory.
    built_.reset();
    refresh();
}

void DetailView::refresh() {
    const SettingsPane selection = state_.selection().value_or(SettingsPane::general);
    header_->setText(QString::fromStdString(settingsPaneTitle(selection)));
    // A defaults change with the same selection only updates the title and keeps the pane.
    if (built_ != selection) rebuildPane();
}

void DetailView::rebuildPane() {
    const SettingsPane selection = state_.selection().value_or(SettingsPane::general);
    built_ = selection;
    QWidget* next = factory_ ? factory_(selection) : nullptr;
    // A missing factory or a null result gives an empty page.
    if (!next) next = new QWidget;
    if (pane_) {
        layout_->removeWidget(pane_);
        // The old pane may be running the action that changed the selection.
        pane_->hide();
        pane_->deleteLater();
    }
    pane_ = next;
    layout_->addWidget(pane_, 1);
}

}  // namespace tilio
