#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "App/SettingsPane.hpp"
#include "App/SettingsState.hpp"
#include "Platform/Geometry.hpp"

class QSplitter;

namespace tilio {

class DetailView;
class SidebarView;
class TilioUpdaterController;
class UserDefaults;

// Makes the settings window (a sidebar of panes beside the selected pane) and
// brings it forward. Closing only hides it; window, views and selection stay.
// The window's frame is kept in the user defaults under "Tilio.Settings":
// the window opens where and at the size the user left it, and is centred
// only while no frame has been kept.
class SettingsWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr const char* frameAutosaveName = "Tilio.Settings";
    static constexpr const char* frameDefaultsKey = "NSWindow Frame Tilio.Settings";

    SettingsWindowController(UserDefaults& defaults, TilioUpdaterController& updater,
                             std::function<void(const std::string&)> openURL, QObject* parent = nullptr);
    ~SettingsWindowController() override;

    SettingsState& state() { return state_; }
    QWidget* window() const { return window_; }
    SidebarView* sidebar() const { return sidebar_; }
    DetailView* detail() const { return detail_; }
    QSplitter* splitter() const { return splitter_; }
    std::optional<Rect> savedFrame() const;

    void show(std::optional<SettingsPane> pane);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveFrame();

    UserDefaults& defaults_;
    SettingsState state_;
    QPointer<QWidget> window_;
    QSplitter* splitter_ = nullptr;
    SidebarView* sidebar_ = nullptr;
    DetailView* detail_ = nullptr;
    bool restoring_ = false;
};

}  // namespace tilio
