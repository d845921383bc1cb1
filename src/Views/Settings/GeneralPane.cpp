/*
 * Builds the General settings pane (language, launch at login, menu bar, F4 key, trackpad gesture,
 * shortcut, hot corner and Dock icon) and ties each control to user defaults or a service. build()
 * creates the controls and wires user actions to writes. syncValues() pushes the stored values
 * back into the controls with signals blocked, so showing a value never writes it. Refreshes are
 * scheduled when the program becomes active or shortcut registrations change. The Dock-pinned
 * state is queried in the background each time the pane is shown, and only the newest answer
 * applies.
 */
#include "Views/Settings/GeneralPane.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform/Logger.hpp"
#include "Platform/Input/AccessibilityTrust.hpp"
#include "Platform/Input/KeyboardShortcutRegistry.hpp"
#include "Platform/Qt/QtDockIcon.hpp"
#include "Platform/Qt/QtShortcutRecorder.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Platform/TilioDockIconPreference.hpp"
#include "Platform/TilioDockPinning.hpp"
#include "Platform/UserDefaults.hpp"
#include "Support/SettingsKeys.hpp"
#include "Support/TilioL10n.hpp"
#include "Support/TilioLanguage.hpp"
#include "Support/TilioNotificationName.hpp"
#include "Views/Settings/Core/GeneralSettings.hpp"
#include "Views/Settings/ShowLaunchPanelShortcut.hpp"

namespace tilio {

GeneralPane::GeneralPane(SettingsServices services, QWidget* parent) : SettingsPaneView(std::move(services), parent) {
    // The QPointer goes null when the pane is destroyed, so a notification delivered afterwards
    // does nothing.
    QPointer<GeneralPane> guarded = this;
    becameActiveObserver_ = NotificationCenter::defaultCenter().addObserver(
        TilioNotificationName::applicationDidBecomeActive, nullptr, [guarded](const Notification&) {
            // Accessibility trust can change outside the program, so the F4 caption and the Grant
            // Access button are refreshed on activation.
            if (guarded) guarded->scheduleRefresh();
        });
    // A change in shortcut registration can turn the shortcut caption's refused text on or off.
    shortcutRegistrationObserver_ = NotificationCenter::defaultCenter().addObserver(
        KeyboardShortcutRegistry::registrationDidChangeNotification, nullptr, [guarded](const Notification&) {
            if (guarded) guarded->scheduleRefresh();
        });
}

bool GeneralPane::isAccessibilityGranted() const {
    // Without a trust check there is nothing to ask for.
    return !services_.accessibility || services_.accessibility->isProcessTrusted();
}

QString GeneralPane::f4Description() const {
    // An absent key reads as the shared default, so the caption matches the switch before the user
    // has ever touched it.
    const bool enabled = defaults().boolForKey(SettingsKeys::f4HotKeyEnabled, SettingsKeys::f4HotKeyEnabledDefault);
    return qtext(GeneralSettings::f4HotKeyDescriptionKey(enabled, isAccessibilityGranted()));
}

QString GeneralPane::shortcutDescription() const {
    // A null registry counts as not refused.
    const auto* shortcuts = ShowLaunchPanelShortcut::registry(services_);
    return qtext(GeneralSettings::shortcutDescriptionKey(shortcuts &&
                                                         shortcuts->isRefused(SettingsKeys::showLaunchPanelShortcut)));
}

void GeneralPane::build(QVBoxLayout* form) {
    // The language is read once, so the picker titles and the Dock labels stay in the language
    // that was active when the pane was built.
    const std::string lang = language();

    // Language
    QFrame* languageSection = addSection(form, qtext("Language"));
    languagePicker_ = new QComboBox;
    // Each item shows a localized title and keeps the raw language value as its data, which is
    // what gets stored.
    for (TilioLanguage option : allTilioLanguages)
        languagePicker_->addItem(QString::fromStdString(localizedTitle(option, lang)),
                                 QString::fromUtf8(rawValue(option).data(), rawValue(option).size()));
    // activated fires only on user choice, so setCurrentIndex in syncValues does not write back.
    connect(languagePicker_, &QComboBox::activated, this, [this](int index) {
        defaults().set(SettingsKeys::appLanguage, languagePicker_->itemData(index).toString().toStdString());
    });
    addRow(languageSection, qtext("App language"), qtext("Choose the display language used by Tilio."),
           languagePicker_);

    // Launch and activation
    QFrame* general = addSection(form, {});
    launchAtLogin_ = new QCheckBox;
    launchAtLogin_->setAccessibleName(qtext("Launch at login"));
    connect(launchAtLogin_, &QCheckBox::toggled, this, [this](bool on) {
        LaunchAtLogin login = launchAtLogin();
        // If the change fails, the checkbox is set back to the real state under a signal blocker,
        // so the revert does not trigger another attempt.
        if (const Status set = login.setEnabled(on); !set) {
            Logger::shared().error("Settings", std::string(on ? "Could not turn launch at login on: " : "Could not turn launch at login off: ") +
                                                   set.error().message);
            QSignalBlocker block(launchAtLogin_);
            launchAtLogin_->setChecked(login.isEnabled());
        }
    });
    addRow(general, qtext("Launch at login"), qtext("Tilio will launch in the background when system starts"),
           launchAtLogin_);

    menuBar_ = new QCheckBox;
    connect(menuBar_, &QCheckBox::toggled, this, [this](bool on) { defaults().set(SettingsKeys::showMenuBarIcon, on); });
    addRow(general, qtext("Show in menu bar"), {}, menuBar_);

    auto* f4Control = new QWidget;
    auto* f4Layout = new QHBoxLayout(f4Control);
    f4Layout->setContentsMargins(0, 0, 0, 0);
    f4Layout->setSpacing(8);
    auto* grant = new QPushButton(qtext("Grant Access"));
    // The trust request may change the state, so a refresh is scheduled to update the caption and
    // the button.
    connect(grant, &QPushButton::clicked, this, [this] {
        if (services_.requestAccessibilityAccess) services_.requestAccessibilityAccess();
        scheduleRefresh();
    });
    grantAccess_ = grant;
    f4Layout->addWidget(grant);
    f4_ = new QCheckBox;
    connect(f4_, &QCheckBox::toggled, this, [this](bool on) { defaults().set(SettingsKeys::f4HotKeyEnabled, on); });
    f4Layout->addWidget(f4_);
    // The caption label is handed back through f4Caption_ so syncValues can rewrite the text.
    addRow(general, qtext("Launch with F4"), {}, f4Control, &f4Caption_);

    trackpad_ = new QCheckBox;
    connect(trackpad_, &QCheckBox::toggled, this,
            [this](bool on) { defaults().set(SettingsKeys::globalTrackpadGestureEnabled, on); });
    addRow(general, qtext("Trackpad gesture"), qtext("Pinch with four fingers to show Tilio, spread to hide it."),
           trackpad_);

    // The recorder starts with the shortcut now in force.
    recorder_ = new QtShortcutRecorder(ShowLaunchPanelShortcut::current(services_, defaults()),
                                       {qtext("Type shortcut"), qtext("Record Shortcut")});
    // The recorded value, possibly empty, goes straight to the store.
    connect(recorder_, &QtShortcutRecorder::shortcutRecorded, this,
            [this](std::optional<KeyboardShortcut> shortcut) { ShowLaunchPanelShortcut::store(services_, defaults(), shortcut); });
    addRow(general, qtext("Keyboard shortcut"), shortcutDescription(), recorder_, &shortcutCaption_);

    hotCorner_ = new QComboBox;
    // The entries' order sets the picker order; index 0 is None.
    for (const auto& [corner, title] : GeneralSettings::hotCornerEntries)
        hotCorner_->addItem(qtext(title), QString::fromStdString(rawValue(corner)));
    connect(hotCorner_, &QComboBox::activated, this, [this](int index) {
        defaults().set(SettingsKeys::hotCorner, hotCorner_->itemData(index).toString().toStdString());
    });
    addRow(general, qtext("Hot Corner"), qtext("Move the pointer into a screen corner to show Tilio."), hotCorner_);

    // Dock
    QFrame* dock = addSection(form, qtext("Dock"));
    auto* show = new QPushButton(qtext("Show"));
    // The Show button pins the app first, then reads back whether it is pinned.
    connect(show, &QPushButton::clicked, this, [this] { refreshDockIconShownState(true); });
    // The row is kept so it can be hidden once the Dock icon is shown.
    showDockIconRow_ = addRow(dock, qtext("Show Dock Icon"), {}, show);
    showDockIconButton_ = show;
    auto* icons = new QWidget;
    auto* iconLayout = new QHBoxLayout(icons);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->setSpacing(8);
    standardDock_ = makeDockIconButton(false);
    minimalDock_ = makeDockIconButton(true);
    iconLayout->addWidget(standardDock_);
    iconLayout->addWidget(minimalDock_);
    addRow(dock, qtext("Dock icon"), {}, icons);
}

void GeneralPane::syncValues() {
    const UserDefaults& settings = defaults();
    // Skipping an equal state avoids needless signals, and the blocker stops a change from being
    // written back to defaults.
    auto check = [](QAbstractButton* button, bool on) {
        if (button->isChecked() == on) return;
        QSignalBlocker block(button);
        button->setChecked(on);
    };
    const int language = languagePicker_->findData(QString::fromStdString(this->language()));
    // A stored value not in the list falls back to the first entry.
    languagePicker_->setCurrentIndex(language < 0 ? 0 : language);
    check(launchAtLogin_, launchAtLogin().isEnabled());
    check(menuBar_, settings.boolForKey(SettingsKeys::showMenuBarIcon, SettingsKeys::showMenuBarIconDefault));
    const bool f4Enabled = settings.boolForKey(SettingsKeys::f4HotKeyEnabled, SettingsKeys::f4HotKeyEnabledDefault);
    check(f4_, f4Enabled);
    grantAccess_->setVisible(GeneralSettings::showsF4GrantAccess(f4Enabled, isAccessibilityGranted()));
    f4Caption_->setText(f4Description());
    check(trackpad_, settings.boolForKey(SettingsKeys::globalTrackpadGestureEnabled,
                                         SettingsKeys::globalTrackpadGestureEnabledDefault));
    // A shortcut being recorded is not overwritten.
    if (!recorder_->isRecording()) recorder_->setShortcut(ShowLaunchPanelShortcut::current(services_, settings));
    shortcutCaption_->setText(shortcutDescription());
    // The "none" default matches SettingsKeys::hotCornerDefault.
    const int corner =
        hotCorner_->findData(QString::fromStdString(settings.stringForKey(SettingsKeys::hotCorner, "none")));
    hotCorner_->setCurrentIndex(corner < 0 ? 0 : corner);
    const bool minimal = TilioDockIconPreference::current(settings) == TilioDockIcon::minimal;
    // makeDockIconButton returns QToolButtons as QWidget*, so the downcast holds.
    check(static_cast<QAbstractButton*>(standardDock_), !minimal);
    check(static_cast<QAbstractButton*>(minimalDock_), minimal);
    // The row is visible only while the last answer says the Dock icon is not pinned.
    showDockIconRow_->setVisible(!isDockIconShown_);
}

void GeneralPane::showEvent(QShowEvent* event) {
    // Read each time the pane comes on screen; not when the program becomes active.
    refreshDockIconShownState();
    SettingsPaneView::showEvent(event);
    refresh();
}

void GeneralPane::refreshDockIconShownState(bool pin) {
    // Each query takes a higher tag, and only the newest one's answer applies. For example, with
    // tags 1 and 2 in flight, an answer to 1 that arrives late is dropped.
    const auto tag = ++dockQuery_;
    Scheduler::main().background(
        TaskPriority::userInitiated,
        [pinning = dockPinning(), pin] {
            // Pinning happens only from the Show button; a plain show event just reads the state.
            if (pin) pinning->pinTilioAppIfNeeded();
            return pinning->isTilioAppPinned();
        },
        [self = QPointer<GeneralPane>(this), tag](bool shown) {
            if (self && tag == self->dockQuery_) self->setDockIconShown(shown);
        });
}

void GeneralPane::setDockIconShown(bool shown) {
    // An unchanged answer leaves the row alone.
    if (shown == isDockIconShown_) return;
    isDockIconShown_ = shown;
    // The row is null until build() has run.
    if (showDockIconRow_) showDockIconRow_->setVisible(!shown);
}

std::shared_ptr<TilioDockPinning> GeneralPane::dockPinning() {
    // Not owned: the services' pinning outlives the settings window.
    if (services_.dockPinning) return std::shared_ptr<TilioDockPinning>(std::shared_ptr<void>(), services_.dockPinning);
    // The fallback pinning is made once and reused by later queries.
    if (!ownPinning_)
        ownPinning_ = std::make_shared<TilioDockPinning>(
            TilioDockPinning::standard(QtDockIcon::file(TilioDockIcon::standard, TilioL10n::resourceDirectory())));
    return ownPinning_;
}

LaunchAtLogin GeneralPane::launchAtLogin() const {
    // With no injected service, the standard launch-at-login is used each time.
    return services_.launchAtLogin ? *services_.launchAtLogin : LaunchAtLogin::standard();
}

QWidget* GeneralPane::makeDockIconButton(bool minimal) {
    auto* button = new QToolButton;
    const TilioDockIcon style = minimal ? TilioDockIcon::minimal : TilioDockIcon::standard;
    button->setIcon(QtDockIcon::icon(style, TilioL10n::resourceDirectory()));
    button->setIconSize(QSize(34, 34));
    button->setFixedSize(46, 46);
    button->setAutoRaise(true);
    button->setCheckable(true);
    button->setAccessibleName(QString::fromStdString(GeneralSettings::dockIconAccessibilityLabel(minimal, language())));
    // The tooltip repeats the localized label.
    button->setToolTip(button->accessibleName());
    connect(button, &QToolButton::clicked, this, [this, style] {
        // Choosing the style in force changes nothing.
        if (TilioDockIconPreference::current(defaults()) != style) TilioDockIconPreference::apply(style, defaults());
        // A checkable button toggles itself on click, so clicking the style in force would uncheck
        // it; syncValues sets both buttons back from the stored preference.
        syncValues();
    });
    return button;
}

}  // namespace tilio
