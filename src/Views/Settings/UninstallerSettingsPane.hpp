#pragma once

#include "Platform/NotificationCenter.hpp"
#include "Views/Settings/SettingsPaneView.hpp"

class QLabel;
class QPushButton;

namespace tilio {

// Full Disk Access and the privileged helper: their status, and the buttons
// that grant access and install or update the helper. The helper's state is
// the program's HelperSetupModel, shared by every pane built.
class UninstallerSettingsPane : public SettingsPaneView {
    Q_OBJECT
public:
    // `hasFullDiskAccess`: the probe (detectFullDiskAccess() when null).
    UninstallerSettingsPane(SettingsServices services, std::function<bool()> hasFullDiskAccess = {},
                            QWidget* parent = nullptr);

    QString helperTitle() const;
    QString helperDescription() const;
    QString statusLine() const;
    QPushButton* helperButton() const { return helperButton_; }
    QPushButton* grantButton() const { return grantButton_; }
    QLabel* statusLabel() const { return status_; }

protected:
    void build(QVBoxLayout* form) override;
    std::string shapeKey() const override;
    void showEvent(QShowEvent* event) override;

private:
    std::function<bool()> probe_;
    bool hasFullDiskAccess_ = true;
    QPushButton* helperButton_ = nullptr;
    QPushButton* grantButton_ = nullptr;
    QLabel* status_ = nullptr;
    ObserverToken becameActiveObserver_;
};

}  // namespace tilio
