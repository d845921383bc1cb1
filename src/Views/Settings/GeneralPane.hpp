#pragma once

#include "Platform/NotificationCenter.hpp"
#include "Views/Settings/SettingsPaneView.hpp"

class QCheckBox;
class QComboBox;

namespace tilio {

class QtShortcutRecorder;

// Language, launch at login, the menu-bar item, the four ways to summon the
// panel and the Dock icon style. Each control writes its setting at once;
// the program's readers apply it live.
class GeneralPane : public SettingsPaneView {
    Q_OBJECT
public:
    explicit GeneralPane(SettingsServices services, QWidget* parent = nullptr);

    QComboBox* languagePicker() const { return languagePicker_; }
    QCheckBox* launchAtLoginSwitch() const { return launchAtLogin_; }
    QCheckBox* menuBarSwitch() const { return menuBar_; }
    QCheckBox* f4Switch() const { return f4_; }
    QCheckBox* trackpadSwitch() const { return trackpad_; }
    QtShortcutRecorder* shortcutRecorder() const { return recorder_; }
    QComboBox* hotCornerPicker() const { return hotCorner_; }
    QWidget* grantAccessButton() const { return grantAccess_; }
    QWidget* dockIconButton(bool minimal) const { return minimal ? minimalDock_ : standardDock_; }
    QString f4Description() const;

protected:
    void build(QVBoxLayout* form) override;
    std::string shapeKey() const override;

private:
    bool isAccessibilityGranted() const;
    QWidget* makeDockIconButton(bool minimal, bool selected);

    ObserverToken becameActiveObserver_;
    QComboBox* languagePicker_ = nullptr;
    QCheckBox* launchAtLogin_ = nullptr;
    QCheckBox* menuBar_ = nullptr;
    QCheckBox* f4_ = nullptr;
    QCheckBox* trackpad_ = nullptr;
    QtShortcutRecorder* recorder_ = nullptr;
    QComboBox* hotCorner_ = nullptr;
    QWidget* grantAccess_ = nullptr;
    QWidget* standardDock_ = nullptr;
    QWidget* minimalDock_ = nullptr;
};

}  // namespace tilio
