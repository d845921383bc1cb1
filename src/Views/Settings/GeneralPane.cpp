#include "Views/Settings/GeneralPane.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "App/TilioActivationController.hpp"
#include "Platform/AccessibilityTrust.hpp"
#include "Platform/KeyboardShortcutRegistry.hpp"
#include "Platform/Qt/QtDockIcon.hpp"
#include "Platform/Qt/QtShortcutRecorder.hpp"
#include "Platform/TilioDockIconPreference.hpp"
#include "Platform/UserDefaults.hpp"
#include "Support/TilioLanguage.hpp"
#include "Views/Settings/Core/GeneralSettings.hpp"
#include "Views/Settings/Core/SettingsKeys.hpp"
#include "Views/Settings/ShowLaunchPanelShortcut.hpp"

namespace tilio {

GeneralPane::GeneralPane(SettingsServices services, QWidget* parent) : SettingsPaneView(std::move(services), parent) {
    QPointer<GeneralPane> guarded = this;
    becameActiveObserver_ = NotificationCenter::defaultCenter().addObserver(
        TilioActivationController::applicationDidBecomeActiveNotification, nullptr, [guarded](const Notification&) {
            if (guarded) guarded->scheduleRefresh();
        });
}

bool GeneralPane::isAccessibilityGranted() const {
    // Without a trust check there is nothing to ask for.
    return !services_.accessibility || services_.accessibility->isProcessTrusted();
}

QString GeneralPane::f4Description() const {
    const bool enabled = defaults().boolForKey(SettingsKeys::f4HotKeyEnabled, SettingsKeys::f4HotKeyEnabledDefault);
    return qtext(GeneralSettings::f4HotKeyDescriptionKey(enabled, isAccessibilityGranted()));
}

std::string GeneralPane::shapeKey() const {
    std::string key = language();
    auto flag = [&](const char* name, bool fallback) { key += defaults().boolForKey(name, fallback) ? "1" : "0"; };
    flag(SettingsKeys::showMenuBarIcon, SettingsKeys::showMenuBarIconDefault);
    flag(SettingsKeys::f4HotKeyEnabled, SettingsKeys::f4HotKeyEnabledDefault);
    flag(SettingsKeys::globalTrackpadGestureEnabled, SettingsKeys::globalTrackpadGestureEnabledDefault);
    key += isAccessibilityGranted() ? "T" : "F";
    key += "|" + defaults().stringForKey(SettingsKeys::hotCorner, SettingsKeys::hotCornerDefault);
    key += "|" + std::string(TilioDockIconPreference::rawValue(TilioDockIconPreference::current(defaults())));
    auto shortcut = ShowLaunchPanelShortcut::current(services_, defaults());
    key += shortcut ? "|" + std::to_string(shortcut->carbonKeyCode) + "." + std::to_string(shortcut->carbonModifiers)
                    : "|-";
    return key;
}

void GeneralPane::build(QVBoxLayout* form) {
    UserDefaults& settings = defaults();
    const std::string lang = language();

    // Language
    QFrame* languageSection = addSection(form, qtext("Language"));
    languagePicker_ = new QComboBox;
    for (TilioLanguage option : allTilioLanguages)
        languagePicker_->addItem(QString::fromStdString(localizedTitle(option, lang)),
                                 QString::fromUtf8(rawValue(option).data(), rawValue(option).size()));
    const int current = languagePicker_->findData(QString::fromStdString(lang));
    languagePicker_->setCurrentIndex(current < 0 ? 0 : current);
    connect(languagePicker_, &QComboBox::activated, this, [this](int index) {
        defaults().set(SettingsKeys::appLanguage, languagePicker_->itemData(index).toString().toStdString());
    });
    addRow(languageSection, qtext("App language"), qtext("Choose the display language used by Tilio."),
           languagePicker_);

    // Launch and activation
    QFrame* general = addSection(form, {});
    launchAtLogin_ = new QCheckBox(qtext("Launch at login"));
    LaunchAtLogin login = services_.launchAtLogin ? *services_.launchAtLogin : LaunchAtLogin::standard();
    launchAtLogin_->setChecked(login.isEnabled());
    connect(launchAtLogin_, &QCheckBox::toggled, this, [this, login](bool on) mutable {
        if (!login.setEnabled(on)) {
            QSignalBlocker block(launchAtLogin_);
            launchAtLogin_->setChecked(login.isEnabled());
        }
    });
    auto* loginBox = new QWidget;
    auto* loginLayout = new QVBoxLayout(loginBox);
    loginLayout->setContentsMargins(0, 4, 0, 4);
    loginLayout->setSpacing(3);
    loginLayout->addWidget(launchAtLogin_);
    loginLayout->addWidget(captionLabel(qtext("Tilio will launch in the background when system starts")));
    addWideRow(general, loginBox);

    menuBar_ = new QCheckBox;
    menuBar_->setChecked(settings.boolForKey(SettingsKeys::showMenuBarIcon, SettingsKeys::showMenuBarIconDefault));
    connect(menuBar_, &QCheckBox::toggled, this, [this](bool on) { defaults().set(SettingsKeys::showMenuBarIcon, on); });
    addRow(general, qtext("Show in menu bar"), {}, menuBar_);

    const bool f4Enabled = settings.boolForKey(SettingsKeys::f4HotKeyEnabled, SettingsKeys::f4HotKeyEnabledDefault);
    auto* f4Control = new QWidget;
    auto* f4Layout = new QHBoxLayout(f4Control);
    f4Layout->setContentsMargins(0, 0, 0, 0);
    f4Layout->setSpacing(8);
    grantAccess_ = nullptr;
    if (GeneralSettings::showsF4GrantAccess(f4Enabled, isAccessibilityGranted())) {
        auto* grant = new QPushButton(qtext("Grant Access"));
        connect(grant, &QPushButton::clicked, this, [this] {
            if (services_.accessibility) TilioActivationController::requestAccessibilityAccess(*services_.accessibility);
            scheduleRefresh();
        });
        grantAccess_ = grant;
        f4Layout->addWidget(grant);
    }
    f4_ = new QCheckBox;
    f4_->setChecked(f4Enabled);
    connect(f4_, &QCheckBox::toggled, this, [this](bool on) { defaults().set(SettingsKeys::f4HotKeyEnabled, on); });
    f4Layout->addWidget(f4_);
    addRow(general, qtext("Launch with F4"), f4Description(), f4Control);

    trackpad_ = new QCheckBox;
    trackpad_->setChecked(settings.boolForKey(SettingsKeys::globalTrackpadGestureEnabled,
                                              SettingsKeys::globalTrackpadGestureEnabledDefault));
    connect(trackpad_, &QCheckBox::toggled, this,
            [this](bool on) { defaults().set(SettingsKeys::globalTrackpadGestureEnabled, on); });
    addRow(general, qtext("Trackpad gesture"), qtext("Pinch with four fingers to show Tilio, spread to hide it."),
           trackpad_);

    recorder_ = new QtShortcutRecorder(ShowLaunchPanelShortcut::current(services_, settings),
                                       {qtext("Type shortcut"), qtext("Record Shortcut")});
    connect(recorder_, &QtShortcutRecorder::shortcutRecorded, this,
            [this](std::optional<KeyboardShortcut> shortcut) { ShowLaunchPanelShortcut::store(services_, defaults(), shortcut); });
    addRow(general, qtext("Keyboard shortcut"), qtext("Show Tilio from anywhere."), recorder_);

    hotCorner_ = new QComboBox;
    for (const auto& [corner, title] : GeneralSettings::hotCornerEntries)
        hotCorner_->addItem(qtext(title), QString::fromStdString(rawValue(corner)));
    const int corner =
        hotCorner_->findData(QString::fromStdString(settings.stringForKey(SettingsKeys::hotCorner, "none")));
    hotCorner_->setCurrentIndex(corner < 0 ? 0 : corner);
    connect(hotCorner_, &QComboBox::activated, this, [this](int index) {
        defaults().set(SettingsKeys::hotCorner, hotCorner_->itemData(index).toString().toStdString());
    });
    addRow(general, qtext("Hot Corner"), qtext("Move the pointer into a screen corner to show Tilio."), hotCorner_);

    // Dock icon style
    QFrame* dock = addSection(form, qtext("Dock"));
    const bool minimal = TilioDockIconPreference::current(settings) == TilioDockIcon::minimal;
    auto* icons = new QWidget;
    auto* iconLayout = new QHBoxLayout(icons);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->setSpacing(8);
    standardDock_ = makeDockIconButton(false, !minimal);
    minimalDock_ = makeDockIconButton(true, minimal);
    iconLayout->addWidget(standardDock_);
    iconLayout->addWidget(minimalDock_);
    addRow(dock, qtext("Dock icon"), {}, icons);
}

QWidget* GeneralPane::makeDockIconButton(bool minimal, bool selected) {
    auto* button = new QToolButton;
    const TilioDockIcon style = minimal ? TilioDockIcon::minimal : TilioDockIcon::standard;
    button->setIcon(QtDockIcon::icon(style));
    button->setIconSize(QSize(34, 34));
    button->setFixedSize(46, 46);
    button->setAutoRaise(true);
    button->setCheckable(true);
    button->setChecked(selected);
    button->setAccessibleName(QString::fromStdString(GeneralSettings::dockIconAccessibilityLabel(minimal, language())));
    button->setToolTip(button->accessibleName());
    connect(button, &QToolButton::clicked, this, [this, style, button] {
        button->setChecked(true);
        // Choosing the style in force changes nothing.
        if (TilioDockIconPreference::current(defaults()) == style) return;
        TilioDockIconPreference::apply(style, defaults());
    });
    return button;
}

}  // namespace tilio
