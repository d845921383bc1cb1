#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "Platform/NotificationCenter.hpp"
#include "Views/Settings/Core/SettingsPane.hpp"

class QLabel;
class QVBoxLayout;

namespace tilio {

class SettingsState;

// The settings window's detail area: the selected pane (General while none
// is selected) under a header with its title. The pane is built anew each
// time the selection changes; the header follows the interface language.
class DetailView : public QWidget {
    Q_OBJECT
public:
    using PaneFactory = std::function<QWidget*(SettingsPane)>;

    explicit DetailView(SettingsState& state, QWidget* parent = nullptr);
    ~DetailView() override;

    QString headerTitle() const;
    // Makes the panes from now on (and rebuilds the one shown); without a
    // factory a pane is an empty page.
    void setPaneFactory(PaneFactory factory);
    QWidget* paneView() const { return pane_; }

private:
    void refresh();
    void rebuildPane();

    SettingsState& state_;
    QLabel* header_;
    QVBoxLayout* layout_;
    QWidget* pane_ = nullptr;
    PaneFactory factory_;
    std::optional<SettingsPane> built_;
    std::shared_ptr<void> stateObservation_;
    ObserverToken defaultsObserver_;
};

}  // namespace tilio
