#include "Views/Settings/DetailView.hpp"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "App/SettingsState.hpp"
#include "Platform/UserDefaults.hpp"
#include "Views/Settings/SettingsPaneTitle.hpp"

namespace tilio {

DetailView::DetailView(SettingsState& state, QWidget* parent)
    : QWidget(parent), state_(state), header_(new QLabel(this)), pages_(new QStackedWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    QFont font = header_->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    header_->setFont(font);
    layout->addWidget(header_);
    layout->addWidget(pages_, 1);
    for (std::size_t i = 0; i < allSettingsPanes.size(); ++i) pages_->addWidget(new QWidget(pages_));
    stateObservation_ = state_.observe([this] { refresh(); });
    defaultsObserver_ = NotificationCenter::defaultCenter().addObserver(
        UserDefaults::didChangeNotification, nullptr, [this](const Notification&) { refresh(); },
        NotificationCenter::Delivery::mainQueue);
    refresh();
}

DetailView::~DetailView() = default;

QString DetailView::headerTitle() const { return header_->text(); }

void DetailView::setPaneView(int paneIndex, QWidget* view) {
    QWidget* old = pages_->widget(paneIndex);
    pages_->insertWidget(paneIndex, view);
    if (old) {
        pages_->removeWidget(old);
        old->deleteLater();
    }
    refresh();
}

void DetailView::refresh() {
    const auto selection = state_.selection();
    header_->setText(selection ? QString::fromStdString(settingsPaneTitle(*selection)) : QString());
    if (!selection) return;
    for (std::size_t i = 0; i < allSettingsPanes.size(); ++i)
        if (allSettingsPanes[i] == *selection) pages_->setCurrentIndex(static_cast<int>(i));
}

}  // namespace tilio
