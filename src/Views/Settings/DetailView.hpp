#pragma once

#include <QWidget>
#include <memory>

#include "Platform/NotificationCenter.hpp"

class QLabel;
class QStackedWidget;

namespace tilio {

class SettingsState;

// The settings window's detail area: the selected pane under a header with
// its title. Panes not built yet show an empty page.
class DetailView : public QWidget {
    Q_OBJECT
public:
    explicit DetailView(SettingsState& state, QWidget* parent = nullptr);
    ~DetailView() override;

    QString headerTitle() const;
    // Puts a pane's view in place of its empty page; the detail area owns it.
    void setPaneView(int paneIndex, QWidget* view);

private:
    void refresh();

    SettingsState& state_;
    QLabel* header_;
    QStackedWidget* pages_;
    std::shared_ptr<void> stateObservation_;
    ObserverToken defaultsObserver_;
};

}  // namespace tilio
