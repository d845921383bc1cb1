/*
 * Lists the launcher's hidden applications as rows, each with a Restore button, and hides more
 * bundles chosen in an open panel. Reads and writes all go through the store. Two things call
 * scheduleRefresh: the store's pages observation, and the reload started on each show. shapeKey
 * changes whenever the list, the loading state or the error changes, so the form is rebuilt.
 * Restore and add keep the failure text in error_, and that text shows on the next build. Store
 * callbacks hold alive_ only weakly, so a callback that arrives after the pane is gone does
 * nothing.
 */
#include "Views/Settings/HiddenAppsPane.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "Platform/FilePanelPresenter.hpp"
#include "Platform/Files/UserFolders.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Qt/QtImage.hpp"
#include "Services/ApplicationScanner.hpp"
#include "Stores/HiddenApplications.hpp"
#include "Stores/TilioStore.hpp"
#include "Support/TilioNotificationName.hpp"
#include "Views/Settings/SettingsSymbol.hpp"
#include "Views/Uninstaller/UninstallProgressIndicator.hpp"

namespace tilio {

namespace {

// The user's custom name wins over the bundle's name; the row title and the shape key both use it,
// so a rename rebuilds the row.
const std::string& shownName(const LaunchItem& item) {
    return item.customDisplayName ? *item.customDisplayName : item.displayName;
}

}  // namespace

HiddenAppsPane::HiddenAppsPane(SettingsServices services, QWidget* parent)
    : SettingsPaneView(std::move(services), parent) {
    // Without a store nothing is observed; the pane shows "No hidden apps." and a disabled Add
    // button.
    if (TilioStore* s = store()) {
        // A weak copy of alive_: once the pane is destroyed, the shared flag is freed and the
        // callback sees it expired.
        std::weak_ptr<bool> alive = alive_;
        // The store is the one copy of the layout: the list follows it.
        pagesObservation_ = s->observe(TilioStore::Field::pages, [this, alive] {
            if (!alive.expired()) scheduleRefresh();
        });
    }
}

TilioStore* HiddenAppsPane::store() const { return services_.store ? services_.store() : nullptr; }

void HiddenAppsPane::showEvent(QShowEvent* event) {
    // Runs before the base showEvent, so the first build already sees loading_ set if the store is
    // still preparing.
    reload();
    SettingsPaneView::showEvent(event);
}

void HiddenAppsPane::reload() {
    TilioStore* s = store();
    // loading_ stops a second preparation while one is pending; showing the pane again during a
    // load just waits for the first callback.
    if (!s || loading_) return;
    loading_ = true;
    std::weak_ptr<bool> alive = alive_;
    // Loads the layout file when nothing is loaded yet; shared with a preparation under way.
    s->prepareForPresentation([this, alive] {
        if (alive.expired()) return;
        loading_ = false;
        loaded_ = true;
        scheduleRefresh();
    });
}

std::vector<LaunchItem> HiddenAppsPane::hiddenApps() const {
    TilioStore* s = store();
    // Derived from the store's pages on every call, never cached, so it always matches the current
    // layout.
    return s ? HiddenApplications::list(s->pages()) : std::vector<LaunchItem>{};
}

std::string HiddenAppsPane::shapeKey() const {
    // For example, language "en", not loading, no error and one item gives "en-|" followed by the
    // id, name and path. The "L"/"-" mark rebuilds the form when loading ends even if the list is
    // unchanged.
    std::string key = language() + (loading_ ? "L" : "-") + error_.toStdString();
    for (const auto& item : hiddenApps()) key += "|" + item.id.toString() + shownName(item) + item.sourcePath;
    return key;
}

QPushButton* HiddenAppsPane::restoreButton(const Uuid& itemID) const {
    // Only buttons of the current form are listed, because build clears the vector before making
    // rows.
    for (const auto& [id, button] : restoreButtons_)
        if (id == itemID) return button;
    return nullptr;
}

void HiddenAppsPane::build(QVBoxLayout* form) {
    // The previous form's buttons are about to be deleted with it, so their entries must go.
    restoreButtons_.clear();
    QFrame* section =
        addSection(form, qtext("Apps"),
                   qtext("Hidden apps keep their position in the layout. Restoring an app shows it again on the same "
                         "page or in the same folder."));
    auto* top = new QWidget;
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 2, 0, 2);
    addButton_ = new QPushButton(qtext("Add App..."));
    addButton_->setToolTip(qtext("Add an app to hide"));
    addButton_->setIcon(SettingsSymbol::icon("plus", palette().color(QPalette::ButtonText)));
    addButton_->setEnabled(store() != nullptr);
    connect(addButton_, &QPushButton::clicked, this, [this] { addApps(); });
    topLayout->addWidget(addButton_);
    topLayout->addStretch(1);
    addWideRow(section, top);

    if (!error_.isEmpty()) {
        auto* error = new QLabel("⚠ " + error_);
        error->setWordWrap(true);
        QPalette palette = error->palette();
        palette.setColor(QPalette::WindowText, QColor(0xD0, 0x2A, 0x2A));
        error->setPalette(palette);
        addWideRow(section, error);
    }

    const auto hidden = hiddenApps();
    if (hidden.empty()) {
        // The very first load shows that it runs, not an empty list.
        if (loading_ && !loaded_) {
            auto* busy = new QWidget;
            auto* busyLayout = new QHBoxLayout(busy);
            busyLayout->setContentsMargins(0, 2, 0, 2);
            busyLayout->addWidget(new UninstallProgressIndicator(16));
            busyLayout->addStretch(1);
            addWideRow(section, busy);
        } else {
            auto* none = new QLabel(qtext("No hidden apps."));
            none->setForegroundRole(QPalette::PlaceholderText);
            addWideRow(section, none);
        }
        return;
    }
    for (const auto& item : hidden) addWideRow(section, makeRow(item));
}

QWidget* HiddenAppsPane::makeRow(const LaunchItem& item) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(10);
    auto* icon = new QLabel;
    // With no primary screen the icon is rendered at scale 2.
    const double scale = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 2;
    QPixmap pixmap;
    if (services_.icon) {
        const Image image = services_.icon(item.sourcePath, 28, scale);
        pixmap = QPixmap::fromImage(QtImage::wrap(image).copy());
    }
    // Used when there is no icon service or it returns an empty image.
    if (pixmap.isNull()) pixmap = SettingsSymbol::drawn("app", palette().color(QPalette::PlaceholderText)).pixmap(28, 28);
    // At scale 2 the pixmap is 56x56 device pixels, shown in a fixed 28x28 label.
    icon->setPixmap(pixmap.scaled(QSize(28, 28) * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    icon->setFixedSize(28, 28);
    icon->setScaledContents(true);
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new QLabel(QString::fromStdString(shownName(item))));
    // Falls back to the bundle path when the item has no subtitle.
    texts->addWidget(captionLabel(QString::fromStdString(item.subtitle.empty() ? item.sourcePath : item.subtitle)));
    layout->addLayout(texts, 1);
    layout->addSpacing(12);
    auto* restore = new QPushButton(qtext("Restore"));
    // The item is captured by value, because the vector the row was built from is temporary.
    connect(restore, &QPushButton::clicked, this, [this, item] { this->restore(item); });
    restoreButtons_.emplace_back(item.id, restore);
    layout->addWidget(restore);
    return row;
}

void HiddenAppsPane::restore(const LaunchItem& item) {
    TilioStore* s = store();
    if (!s) return;
    const Status saved = s->unhideItem(item.id);
    // On success error_ is cleared, so an earlier failure line disappears on the next build.
    error_ = saved ? QString() : qtext("The layout could not be saved.") + " " +
                                     QString::fromStdString(saved.error().message);
    scheduleRefresh();
}

// Tries ~/Applications, then each configured root, in order, and returns the first that is a
// directory; home is the last resort.
std::filesystem::path HiddenAppsPane::startFolder() {
    const UserFolders& folders = UserFolders::current();
    std::vector<std::filesystem::path> candidates = {folders.home() / "Applications"};
    for (auto& root : ApplicationScanner::configuredRoots(folders)) candidates.push_back(std::move(root));
    for (const auto& candidate : candidates) {
        std::error_code ec;
        // The error_code overload keeps an unreadable path from throwing; such a path is just
        // skipped.
        if (std::filesystem::is_directory(candidate, ec)) return candidate;
    }
    return folders.home();
}

void HiddenAppsPane::addApps() {
    // Posted before the file-panel check, so the launch panel is hidden even when no panel can be
    // shown.
    NotificationCenter::defaultCenter().post(TilioNotificationName::hideLaunchPanelForModalPresentation);
    if (!services_.filePanels) return;
    OpenPanelOptions options;
    options.title = text("Add Hidden Apps");
    options.prompt = text("Hide");
    options.allowedExtensions = {"app"};
    // Application bundles are directories, so directories must be selectable.
    options.canChooseDirectories = true;
    options.allowsMultipleSelection = true;
    options.directory = startFolder();
    auto chosen = services_.filePanels->runOpenPanelForMultipleItems(options);
    // An empty result, as on cancel, changes nothing and keeps the current error text.
    if (!chosen.empty()) addApplications(chosen);
}

void HiddenAppsPane::addApplications(const std::vector<std::filesystem::path>& bundles) {
    std::vector<LaunchItem> applications;
    std::string refused;
    for (const auto& bundle : bundles) {
        auto item = ApplicationScanner::makeApplicationItem(bundle, 0);
        if (!item) {
            // Names of refused bundles are joined with ", ", e.g. "A.app, B.app" becomes "Could
            // not add A.app, B.app.".
            refused += (refused.empty() ? "" : ", ") + bundle.filename().string();
            continue;
        }
        applications.push_back(std::move(*item));
    }
    QString error = refused.empty() ? QString() : QString::fromStdString("Could not add " + refused + ".");
    // The store is written only when at least one bundle was accepted; refused names are reported
    // either way.
    if (TilioStore* s = store(); s && !applications.empty()) {
        const Status saved = s->hideApplications(applications);
        if (!saved) {
            if (!error.isEmpty()) error += " ";
            error += qtext("The layout could not be saved.") + " " + QString::fromStdString(saved.error().message);
        }
    }
    // Replaces any earlier error, so a fully successful add clears it.
    error_ = error;
    scheduleRefresh();
}

}  // namespace tilio
