/*
 * Builds the uninstaller pane from two sources: a cached full disk access flag from probe_, and
 * the shared HelperSetupModel. The probe runs at construction, on every show and whenever the
 * application becomes active. shapeKey() folds the language, the flag and the helper's visible
 * fields into one string, so any change among them yields a new key. build() lays out both
 * sections with statusRow() and records grantButton_, helperButton_ and status_, which the
 * accessors expose and which stay null when their part is not built.
 */
#include "Views/Settings/UninstallerSettingsPane.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "Platform/Files/UserFolders.hpp"
#include "Services/FullDiskAccess.hpp"
#include "Shared/TilioPrivilegedHelper.hpp"
#include "Support/TilioL10n.hpp"
#include "Support/TilioNotificationName.hpp"
#include "Views/Settings/Core/HelperSetupModel.hpp"
#include "Views/Settings/SettingsSymbol.hpp"

namespace tilio {

namespace {

// Returns a parentless row: a 24 px drawn symbol, a bold title and a muted description. The
// description label is also handed back through `descriptionLabel`. The row's layout is a
// QHBoxLayout, which build() relies on to append buttons.
QWidget* statusRow(std::string_view symbol, const QColor& color, const QString& title, const QString& description,
                   QLabel*& descriptionLabel) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);
    auto* mark = new QLabel;
    // drawn() is used instead of icon() so the status colour shows even where the theme has a
    // matching icon.
    mark->setPixmap(SettingsSymbol::drawn(symbol, color).pixmap(QSize(24, 24), row->devicePixelRatioF()));
    mark->setFixedWidth(32);
    mark->setAlignment(Qt::AlignCenter);
    layout->addWidget(mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleLabel = new QLabel(title);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    descriptionLabel = new QLabel(description);
    descriptionLabel->setWordWrap(true);
    descriptionLabel->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(descriptionLabel);
    // Stretch 1 lets the texts take the spare width, so buttons added later sit at the right.
    layout->addLayout(texts, 1);
    return row;
}

// Status colours: green for granted or installed, orange otherwise.
const QColor green(0x2E, 0xA0, 0x43);
const QColor orange(0xE0, 0x8A, 0x1E);

}  // namespace

UninstallerSettingsPane::UninstallerSettingsPane(SettingsServices services, std::function<bool()> hasFullDiskAccess,
                                                 QWidget* parent)
    : SettingsPaneView(std::move(services), parent), probe_(std::move(hasFullDiskAccess)) {
    // With no probe given, detectFullDiskAccess() is used.
    if (!probe_) probe_ = [] { return detectFullDiskAccess(); };
    hasFullDiskAccess_ = probe_();
    // The observer may fire after the pane is gone; the QPointer then reads null and the callback
    // returns.
    QPointer<UninstallerSettingsPane> guarded = this;
    becameActiveObserver_ = NotificationCenter::defaultCenter().addObserver(
        TilioNotificationName::applicationDidBecomeActive, nullptr, [guarded](const Notification&) {
            if (!guarded) return;
            guarded->hasFullDiskAccess_ = guarded->probe_();
            guarded->scheduleRefresh();
        });
}

void UninstallerSettingsPane::showEvent(QShowEvent* event) {
    // Probes and asks the helper for a fresh status before the base show runs, so what it builds
    // uses current values.
    hasFullDiskAccess_ = probe_();
    if (services_.helperSetup) services_.helperSetup->refreshHelperStatus();
    SettingsPaneView::showEvent(event);
}

std::string UninstallerSettingsPane::shapeKey() const {
    // For example, language "en" with access and helper version "1.2", no status message and an
    // install running gives "enA1.2|-I".
    std::string key = language() + (hasFullDiskAccess_ ? "A" : "a");
    if (const HelperSetupModel* helper = services_.helperSetup) {
        key += helper->helperVersion().value_or("-") + "|" + helper->statusMessage().value_or("-") +
               (helper->statusMessageIsError() ? "E" : "") + (helper->isCheckingHelper() ? "C" : "") +
               (helper->isInstallingHelper() ? "I" : "");
    }
    return key;
}

QString UninstallerSettingsPane::helperTitle() const {
    return services_.helperSetup ? qtext(services_.helperSetup->titleKey()) : QString();
}

QString UninstallerSettingsPane::helperDescription() const {
    const HelperSetupModel* helper = services_.helperSetup;
    if (!helper) return {};
    const std::string version = helper->helperVersion().value_or("");
    // The description key is formatted with the installed helper version (empty when none) and the
    // bundled helper version.
    return QString::fromStdString(TilioL10n::localizedFormat(
        helper->descriptionKey(), {version, std::string(TilioPrivilegedHelper::version)}, language()));
}

QString UninstallerSettingsPane::statusLine() const {
    const HelperSetupModel* helper = services_.helperSetup;
    // Without a helper model or a status message, the line is empty.
    if (!helper || !helper->statusMessage()) return {};
    // The client's error texts are shown as they come; our own lines are looked up.
    return helper->statusMessageIsError() ? QString::fromStdString(*helper->statusMessage())
                                          : qtext(helper->statusMessage()->c_str());
}

void UninstallerSettingsPane::build(QVBoxLayout* form) {
    // Neither row's description label is needed later, so both go into this throwaway.
    QLabel* unused = nullptr;
    QFrame* access = addSection(form, qtext("Full Disk Access"));
    QWidget* accessRow = statusRow(
        hasFullDiskAccess_ ? "checkmark.circle.fill" : "hand.raised.fill", hasFullDiskAccess_ ? green : orange,
        qtext(hasFullDiskAccess_ ? "Full Disk Access is enabled" : "Full Disk Access is not enabled"),
        qtext(hasFullDiskAccess_ ? "Tilio can access protected Library folders for app data cleanup."
                                 : "Grant Full Disk Access so Tilio can scan and remove app data in protected Library "
                                   "folders such as Containers and Group Containers."),
        unused);
    // Reset on every build so the accessors never return a button from an earlier build.
    grantButton_ = nullptr;
    if (!hasFullDiskAccess_) {
        grantButton_ = new QPushButton(qtext("Grant Access"));
        grantButton_->setDefault(true);
        // This desktop has no privacy settings to open: the folders' permissions are the user's own.
        grantButton_->setToolTip(QString::fromStdString((UserFolders::current().library()).string()));
        connect(grantButton_, &QPushButton::clicked, this, [this] {
            // Opens the user's Library folder as a file URL; nothing happens without an openURL
            // service.
            if (services_.openURL) services_.openURL("file://" + UserFolders::current().library().string());
        });
        // The cast relies on statusRow() giving its row a QHBoxLayout.
        static_cast<QHBoxLayout*>(accessRow->layout())->addWidget(grantButton_);
    }
    addWideRow(access, accessRow);

    QFrame* helperSection = addSection(form, qtext("Advanced Uninstall"));
    const HelperSetupModel* helper = services_.helperSetup;
    helperButton_ = nullptr;
    status_ = nullptr;
    // Without a helper model, the section keeps only its header and both accessors return null.
    if (!helper) return;
    const bool installed = helper->row() == HelperSetupModel::Row::installed;
    QWidget* row = statusRow(installed ? "checkmark.shield.fill" : "shield", installed ? green : orange, helperTitle(), helperDescription(),
                             unused);
    auto* rowLayout = static_cast<QHBoxLayout*>(row->layout());
    if (helper->isInstallingHelper()) {
        auto* busy = new QProgressBar;
        // A 0..0 range makes the bar an indefinite busy indicator.
        busy->setRange(0, 0);
        busy->setFixedWidth(40);
        busy->setTextVisible(false);
        rowLayout->addWidget(busy);
    }
    // A null action key means no button.
    if (const char* action = helper->actionKey()) {
        helperButton_ = new QPushButton(qtext(action));
        helperButton_->setEnabled(helper->actionEnabled());
        connect(helperButton_, &QPushButton::clicked, this, [this] {
            // The model is read again at click time rather than captured, so a pane outliving it
            // does nothing.
            if (services_.helperSetup) services_.helperSetup->installHelper();
        });
        rowLayout->addWidget(helperButton_);
    }
    addWideRow(helperSection, row);
    if (helper->statusMessage()) {
        status_ = captionLabel(statusLine());
        if (helper->statusMessageIsError()) {
            QPalette palette = status_->palette();
            // Error messages are shown in red through the label's own palette.
            palette.setColor(QPalette::WindowText, QColor(0xD0, 0x2A, 0x2A));
            status_->setPalette(palette);
            status_->setForegroundRole(QPalette::WindowText);
        }
        addWideRow(helperSection, status_);
    }
}

}  // namespace tilio
