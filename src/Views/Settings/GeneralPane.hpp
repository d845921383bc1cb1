#pragma once

#include <cstdint>

#include <memory>

#include "Platform/NotificationCenter.hpp"
#include "Platform/Processes/LaunchAtLogin.hpp"
#include "Platform/TilioDockPinning.hpp"
#include "Views/Settings/SettingsPaneView.hpp"

class QCheckBox;
class QComboBox;
class QLabel;

namespace tilio {

class QtShortcutRecorder;

// Language, launch at login, the menu-bar item, the four ways to summon the
// panel, the program's place in the Dock and its icon style. Each control writes its setting at once;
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
    // Null while hidden.
    QWidget* grantAccessButton() const { return grantAccess_ && !grantAccess_->isHidden() ? grantAccess_ : nullptr; }
    // The "Show Dock Icon" button; null while the program is pinned.
    QWidget* showDockIconButton() const {
        return showDockIconRow_ && !showDockIconRow_->isHidden() ? showDockIconButton_ : nullptr;
    }
    QWidget* dockIconButton(bool minimal) const { return minimal ? minimalDock_ : standardDock_; }
    QString f4Description() const;
    QString shortcutDescription() const;

protected:
    void build(QVBoxLayout* form) override;
    void syncValues() override;
    void showEvent(QShowEvent* event) override;

private:
    bool isAccessibilityGranted() const;
    QWidget* makeDockIconButton(bool minimal);
    // Asks whether the program is pinned (after pinning it, with `pin`) off the main thread: the
    // desktop's favourites come from its tool. The row follows the newest answer.
    void refreshDockIconShownState(bool pin = false);
    void setDockIconShown(bool shown);
    std::shared_ptr<TilioDockPinning> dockPinning();
    LaunchAtLogin launchAtLogin() const;

    std::shared_ptr<TilioDockPinning> ownPinning_;
    std::uint64_t dockQuery_ = 0;
    bool isDockIconShown_ = true;
    QLabel* f4Caption_ = nullptr;
    QLabel* shortcutCaption_ = nullptr;
    QWidget* showDockIconRow_ = nullptr;
    QWidget* showDockIconButton_ = nullptr;

    ObserverToken becameActiveObserver_;
    ObserverToken shortcutRegistrationObserver_;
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
