#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "Platform/NotificationCenter.hpp"

class QListWidget;
class QListWidgetItem;

namespace tilio {

class SettingsState;
class TilioUpdaterController;

// The settings window's sidebar: the panes, then an update row while a
// version is available (it starts a check that first forgets the recorded
// update) and a help row. Marks the selected pane; picking one selects it.
// Texts follow "Tilio.appLanguage" live.
class SidebarView : public QWidget {
    Q_OBJECT
public:
    SidebarView(SettingsState& state, TilioUpdaterController& updater, std::optional<std::string> availableVersion,
                std::function<void(const std::string&)> openURL, QWidget* parent = nullptr);
    ~SidebarView() override;

    QListWidget* list() const { return list_; }
    const std::optional<std::string>& availableVersion() const { return availableVersion_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void markSelection();
    void layoutSpacer();
    void activated(QListWidgetItem* item);

    SettingsState& state_;
    TilioUpdaterController& updater_;
    std::optional<std::string> availableVersion_;
    std::function<void(const std::string&)> openURL_;
    QListWidget* list_;
    std::shared_ptr<void> stateObservation_;
    ObserverToken availabilityObserver_;
    ObserverToken defaultsObserver_;
    bool rebuilding_ = false;
};

}  // namespace tilio
