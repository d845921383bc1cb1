#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Geometry.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Views/Settings/Core/SettingsPane.hpp"
#include "Views/Settings/Core/SettingsState.hpp"
#include "Views/Settings/SettingsServices.hpp"

class QSplitter;

namespace tilio {

class BackupImportModel;
class DetailView;
class HelperSetupModel;
class SidebarView;
class TilioUpdaterController;
class UserDefaults;

// Makes the settings window (a sidebar of panes beside the selected pane) and
// brings it forward. Closing only hides it; window, views and selection stay.
// The window's frame is kept in the user defaults under "Tilio.Settings"
// once a move or resize has settled and when the window closes: the window
// opens where and at the size the user left it, and is centred only while no
// frame has been kept. The state that outlives a pane (helper status and
// installation, backup import) lives here, for the program's lifetime.
class SettingsWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr const char* frameAutosaveName = "Tilio.Settings";
    static constexpr const char* frameDefaultsKey = "NSWindow Frame Tilio.Settings";

    // How long a frame must stay unchanged before it is kept.
    static constexpr double frameSettleSeconds = 0.5;

    SettingsWindowController(UserDefaults& defaults, TilioUpdaterController& updater,
                             std::function<void(const std::string&)> openURL, QObject* parent = nullptr);
    // `services.defaults` and `services.updater` must be set.
    explicit SettingsWindowController(SettingsServices services, QObject* parent = nullptr);
    ~SettingsWindowController() override;

    SettingsState& state() { return state_; }
    QWidget* window() const { return window_; }
    SidebarView* sidebar() const { return sidebar_; }
    DetailView* detail() const { return detail_; }
    QSplitter* splitter() const { return splitter_; }
    std::optional<Rect> savedFrame() const;
    const SettingsServices& services() const { return services_; }
    HelperSetupModel& helperSetup() const { return *services_.helperSetup; }
    BackupImportModel& backupImport() const { return *services_.backupImport; }

    void show(std::optional<SettingsPane> pane);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveFrame();
    void scheduleFrameSave();
    QWidget* makePane(SettingsPane pane);

    void refreshPane();

    SettingsServices services_;
    std::unique_ptr<HelperSetupModel> helperSetup_;
    std::unique_ptr<BackupImportModel> backupImport_;
    UserDefaults& defaults_;
    SettingsState state_;
    QPointer<QWidget> window_;
    QSplitter* splitter_ = nullptr;
    SidebarView* sidebar_ = nullptr;
    DetailView* detail_ = nullptr;
    bool restoring_ = false;
    CancelHandle pendingFrameSave_;
};

}  // namespace tilio
