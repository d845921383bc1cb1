/*
 * Builds the Advanced settings pane with export, import and debug sections, and runs the actions
 * behind their buttons. The pane keeps the export and log outcomes in its own messages, while it
 * reads the import outcome and busy state from the shared backup-import service each time. Each
 * action stores its result and then calls scheduleRefresh, and build shows each stored message as
 * a coloured status line under its section. shapeKey folds the language, the busy state and all
 * three messages into one string, and syncValues only brings the debug switch in line with the
 * stored setting.
 */
#include "Views/Settings/AdvancedPane.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "Platform/AlertPresenter.hpp"
#include "Platform/FilePanelPresenter.hpp"
#include "Platform/UserDefaults.hpp"
#include "Services/TilioLogExporter.hpp"
#include "Support/SettingsKeys.hpp"
#include "Support/TilioNotificationName.hpp"
#include "Views/Settings/Core/AdvancedSettings.hpp"
#include "Views/Uninstaller/UninstallProgressIndicator.hpp"

namespace tilio {

AdvancedPane::AdvancedPane(SettingsServices services, QWidget* parent) : SettingsPaneView(std::move(services), parent) {}

std::optional<AdvancedTransferMessage> AdvancedPane::importMessage() const {
    return services_.backupImport ? services_.backupImport->importMessage() : std::nullopt;
}

bool AdvancedPane::isWorking() const { return services_.backupImport && services_.backupImport->isWorking(); }

std::string AdvancedPane::shapeKey() const {
    auto text = [](const std::optional<AdvancedTransferMessage>& m) {
        // Each message becomes "+" or "-" followed by its text, or "~" when absent; with language
        // "en", no import running and only a successful export whose message text is T, the key
        // reads "en-+T|~|~".
        return m ? (m->kind == AdvancedTransferMessage::Kind::success ? "+" : "-") + m->text : std::string("~");
    };
    return language() + (isWorking() ? "W" : "-") + text(exportMessage_) + "|" + text(importMessage()) + "|" +
           text(debugMessage_);
}

void AdvancedPane::syncValues() {
    const bool on = defaults().boolForKey(SettingsKeys::debugLoggingEnabled, false);
    // Returning early when the switch already matches skips a needless change, and the blocker
    // stops the programmatic setChecked from firing toggled and writing the same value back to the
    // defaults.
    if (debugSwitch_->isChecked() == on) return;
    QSignalBlocker block(debugSwitch_);
    debugSwitch_->setChecked(on);
}

void AdvancedPane::addStatus(QFrame* section, const std::optional<AdvancedTransferMessage>& message) {
    if (!message) return;
    const bool success = message->kind == AdvancedTransferMessage::Kind::success;
    // A failed transfer gets the warning prefix, the failure object name and the second colour,
    // and a missing message adds no row at all.
    auto* label = new QLabel(QString(success ? "✔ " : "⚠ ") + QString::fromStdString(message->text));
    label->setObjectName(success ? "statusSuccess" : "statusFailure");
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, success ? QColor(0x2E, 0xA0, 0x43) : QColor(0xD0, 0x2A, 0x2A));
    label->setPalette(palette);
    label->setContentsMargins(0, 2, 0, 2);
    addWideRow(section, label);
}

void AdvancedPane::build(QVBoxLayout* form) {
    const bool working = isWorking();
    QFrame* exportSection =
        addSection(form, qtext("Export"),
                   qtext("Includes layout, hidden apps, usage stats, sorting, keyboard shortcut, appearance, Dock icon, "
                         "and custom image.") +
                       " " + qtext("Launch at login is not included and stays as set on this computer."));
    exportButton_ = new QPushButton("⇪ " + qtext("Export Backup..."));
    exportButton_->setToolTip(qtext("Export Tilio backup"));
    // While an import runs, both backup buttons are disabled; the import button also needs a
    // backup-import service to exist.
    exportButton_->setEnabled(!working);
    connect(exportButton_, &QPushButton::clicked, this, [this] { exportBackup(); });
    addRow(exportSection, qtext("Backup File"), qtext("Save your current Tilio data to a file."), exportButton_);
    addStatus(exportSection, exportMessage_);

    QFrame* importSection = addSection(
        form, qtext("Import"),
        qtext("Import replaces the current layout and settings. Apps that are not installed on this Mac are skipped and "
              "shown in the result."));
    auto* importControl = new QWidget;
    auto* importLayout = new QHBoxLayout(importControl);
    importLayout->setContentsMargins(0, 0, 0, 0);
    importLayout->setSpacing(8);
    // The spinner appears only in a pane that is built while an import is running.
    if (working) {
        importLayout->addWidget(new UninstallProgressIndicator(16));
    }
    importButton_ = new QPushButton("⇩ " + qtext("Import Backup..."));
    importButton_->setToolTip(qtext("Import Tilio backup"));
    importButton_->setEnabled(!working && services_.backupImport);
    connect(importButton_, &QPushButton::clicked, this, [this] { importBackup(); });
    importLayout->addWidget(importButton_);
    addRow(importSection, qtext("Restore From File"), qtext("Replace this Mac's current Tilio data."), importControl);
    addStatus(importSection, importMessage());

    QFrame* debugSection =
        addSection(form, qtext("Debug"), qtext("Use this only when sharing logs with support. Leave it off for normal use."));
    debugSwitch_ = new QCheckBox;
    connect(debugSwitch_, &QCheckBox::toggled, this,
            [this](bool on) { defaults().set(SettingsKeys::debugLoggingEnabled, on); });
    addRow(debugSection, qtext("Debug"), qtext("Record app debug logs."), debugSwitch_);
    exportLogButton_ = new QPushButton("⇪ " + qtext("Export Log..."));
    connect(exportLogButton_, &QPushButton::clicked, this, [this] { exportDebugLog(); });
    addRow(debugSection, qtext("Export Log"), qtext("Save recent debug logs to a file."), exportLogButton_);
    addStatus(debugSection, debugMessage_);
}

void AdvancedPane::exportBackup() {
    // The launch panel is asked to hide before anything else, even when no file panel service
    // exists and the method returns at once.
    NotificationCenter::defaultCenter().post(TilioNotificationName::hideLaunchPanelForModalPresentation);
    if (!services_.filePanels) return;
    SavePanelOptions options;
    options.title = text("Export Tilio Backup");
    options.prompt = text("Export");
    options.suggestedName = AdvancedSettings::defaultBackupFilename(std::chrono::system_clock::now());
    options.allowedExtensions = {"tiliobackup"};
    auto destination = services_.filePanels->runSavePanel(options);
    // A cancelled save panel leaves the previous export message in place.
    if (!destination) return;
    const Status status = TilioBackupManager::exportBackup(*destination, services_.backup);
    exportMessage_ = status ? AdvancedTransferMessage{text("Backup exported."), AdvancedTransferMessage::Kind::success}
                            : AdvancedTransferMessage{status.error().message, AdvancedTransferMessage::Kind::failure};
    scheduleRefresh();
}

bool AdvancedPane::confirmImport() {
    // Without an alert presenter the import goes ahead unconfirmed; otherwise only the first
    // button, "Import", confirms it.
    if (!services_.alerts) return true;
    Alert alert;
    alert.style = Alert::Style::warning;
    alert.messageText = text("Import Tilio Backup?");
    alert.informativeText = text(
        "This replaces the current layout and settings. Apps that are not installed on this Mac will be skipped and "
        "reported after import.");
    alert.buttons = {text("Import"), text("Cancel")};
    return services_.alerts->runModal(alert) == 0;
}

void AdvancedPane::importBackup() {
    NotificationCenter::defaultCenter().post(TilioNotificationName::hideLaunchPanelForModalPresentation);
    // A second import is refused while one is running, and in that case the file panel is not even
    // shown.
    if (!services_.filePanels || !services_.backupImport || services_.backupImport->isWorking()) return;
    OpenPanelOptions options;
    options.title = text("Import Tilio Backup");
    options.prompt = text("Import");
    options.allowedExtensions = {"tiliobackup", "json"};
    auto source = services_.filePanels->runOpenPanel(options);
    // The confirmation is asked only after a file is chosen, and declining it leaves everything
    // unchanged.
    if (!source || !confirmImport()) return;
    // The pane stores no import result itself; the service holds it, and importMessage reads it
    // back on the next build.
    services_.backupImport->start(*source);
    scheduleRefresh();
}

void AdvancedPane::exportDebugLog() {
    NotificationCenter::defaultCenter().post(TilioNotificationName::hideLaunchPanelForModalPresentation);
    if (!services_.filePanels) return;
    SavePanelOptions options;
    options.title = text("Export Tilio Log");
    options.prompt = text("Export");
    options.suggestedName = AdvancedSettings::defaultLogFilename(std::chrono::system_clock::now());
    options.allowedExtensions = {"log"};
    auto destination = services_.filePanels->runSavePanel(options);
    if (!destination) return;
    // The exporter receives whether debug logging is currently on, read from the same key the
    // debug switch writes.
    const Status status = TilioLogExporter::exportAppLog(*destination, defaults().boolForKey(SettingsKeys::debugLoggingEnabled, false));
    debugMessage_ = status ? AdvancedTransferMessage{text("Log exported."), AdvancedTransferMessage::Kind::success}
                           : AdvancedTransferMessage{status.error().message, AdvancedTransferMessage::Kind::failure};
    scheduleRefresh();
}

}  // namespace tilio
