/*
 * Builds the settings window: a horizontal splitter holding a sidebar and a detail view whose
 * panes are made on demand by makePane, all sharing one SettingsState and one SettingsServices
 * bundle. The constructor fills in services the caller left empty (the accessibility request, the
 * helper setup model, the backup import model), owns any model it makes, and wires each model's
 * change callback to refresh the shown pane. The frame is stored as four space-separated numbers
 * under frameDefaultsKey. Moves and resizes arm a delayed save, and a close saves at once. show
 * centres the window only when it is hidden and no valid frame is stored.
 */
#include "App/Qt/SettingsWindowController.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QMoveEvent>
#include <QScreen>
#include <QSplitter>
#include <sstream>

#include "Platform/Qt/QtGeometry.hpp"
#include "Platform/UserDefaults.hpp"
#include "Services/TilioUpdaterController.hpp"
#include "Support/TilioL10n.hpp"
#include "App/Qt/StatusItemController.hpp"
#include "App/TilioActivationController.hpp"
#include "Views/Settings/AboutPane.hpp"
#include "Views/Settings/DetailView.hpp"
#include "Views/Settings/AdvancedPane.hpp"
#include "Views/Settings/AppearancePane.hpp"
#include "Views/Settings/Core/BackupImportModel.hpp"
#include "Views/Settings/Core/HelperSetupModel.hpp"
#include "Views/Settings/GeneralPane.hpp"
#include "Views/Settings/HiddenAppsPane.hpp"
#include "Views/Settings/UninstallerSettingsPane.hpp"
#include "Views/Settings/SidebarView.hpp"

namespace tilio {

namespace {
// The width also sets the detail's first splitter share: 680 − 220 = 460.
constexpr QSize kContentSize(680, 500);
constexpr QSize kMinimumContentSize(600, 400);
}  // namespace

namespace {
// Only defaults, updater and openURL are set; the other members keep their defaults, so the
// delegating constructor makes its own helper setup and backup import models.
SettingsServices basicServices(UserDefaults& defaults, TilioUpdaterController& updater,
                               std::function<void(const std::string&)> openURL) {
    SettingsServices services;
    services.defaults = &defaults;
    services.updater = &updater;
    services.openURL = std::move(openURL);
    return services;
}
}  // namespace

SettingsWindowController::SettingsWindowController(UserDefaults& defaults, TilioUpdaterController& updater,
                                                   std::function<void(const std::string&)> openURL, QObject* parent)
    : SettingsWindowController(basicServices(defaults, updater, std::move(openURL)), parent) {}

SettingsWindowController::SettingsWindowController(SettingsServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), defaults_(*services_.defaults) {
    // The request is derived from the accessibility trust only when the caller supplied none; the
    // lambda holds the trust pointer, not the controller.
    if (!services_.requestAccessibilityAccess && services_.accessibility)
        services_.requestAccessibilityAccess = [trust = services_.accessibility] {
            TilioActivationController::requestAccessibilityAccess(*trust);
        };
    // A model made here is owned by a unique_ptr and services_ points at it; a model supplied by
    // the caller is only borrowed, which is why the destructor detaches the callbacks.
    if (!services_.helperSetup) {
        helperSetup_ = std::make_unique<HelperSetupModel>(services_.helperClient, Scheduler::main());
        services_.helperSetup = helperSetup_.get();
    }
    if (!services_.backupImport) {
        backupImport_ = std::make_unique<BackupImportModel>(services_.backup);
        services_.backupImport = backupImport_.get();
    }
    // Both models report to one refresh, and the pane reads their state back through services_.
    services_.helperSetup->setOnChange([this] { refreshPane(); });
    services_.backupImport->setOnChange([this] { refreshPane(); });
    TilioUpdaterController& updater = *services_.updater;
    const auto& openURL = services_.openURL;
    // The window has no parent, and closing only hides it because delete-on-close is off, so the
    // destructor has to delete it.
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(QString::fromStdString(TilioL10n::localizedString("Tilio Settings")));
    splitter_ = new QSplitter(Qt::Horizontal, window);
    splitter_->setChildrenCollapsible(false);
    // The sidebar and detail are made without a parent; addWidget reparents them into the
    // splitter, and so into the window.
    sidebar_ = new SidebarView(state_, updater, updater.availableVersion(), openURL);
    sidebar_->setMinimumWidth(200);
    sidebar_->setMaximumWidth(260);
    detail_ = new DetailView(state_);
    detail_->setMinimumWidth(400);
    detail_->setPaneFactory([this](SettingsPane pane) { return makePane(pane); });
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(detail_);
    // Only the detail grows with the window; the sidebar stays between 200 and 260 pixels wide.
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({220, kContentSize.width() - 220});
    auto* layout = new QHBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
    window->setMinimumSize(kMinimumContentSize);
    window->resize(kContentSize);
    // restoring_ is raised while the stored frame is applied, which makes scheduleFrameSave and
    // saveFrame return early.
    if (auto frame = savedFrame()) {
        restoring_ = true;
        window->setGeometry(qt::toQt(*frame).toRect());
        restoring_ = false;
    }
    window->installEventFilter(this);
    window_ = window;
    // The updater hides this window before its own comes up; it holds the window, not its title.
    QPointer<QWidget> guarded = window;
    updater.setSettingsWindowHider([guarded] {
        if (guarded) guarded->hide();
    });
}

SettingsWindowController::~SettingsWindowController() {
    // The pending save is cancelled, and the models' callbacks are cleared because caller-supplied
    // models can outlive this controller and would otherwise call refreshPane on a dead object.
    pendingFrameSave_.cancel();
    services_.helperSetup->setOnChange({});
    services_.backupImport->setOnChange({});
    // window_ is null if the window is already gone, and deleting null does nothing.
    delete window_.data();
}

// DetailView calls this through its pane factory, and each call returns a new widget; a value
// outside the enumeration yields nullptr.
QWidget* SettingsWindowController::makePane(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::general: return new GeneralPane(services_);
    case SettingsPane::appearance: return new AppearancePane(services_);
    case SettingsPane::uninstaller: return new UninstallerSettingsPane(services_, services_.fullDiskAccess);
    case SettingsPane::hiddenApps: return new HiddenAppsPane(services_);
    case SettingsPane::advanced: return new AdvancedPane(services_);
    case SettingsPane::about: return new AboutPane(services_, StatusItemController::mainBundleInfo());
    }
    return nullptr;
}

void SettingsWindowController::refreshPane() {
    // Nothing happens when no pane is shown or the shown widget is not a SettingsPaneView.
    if (auto* pane = detail_ ? qobject_cast<SettingsPaneView*>(detail_->paneView()) : nullptr) pane->scheduleRefresh();
}

// Expects the "x y w h" text written by saveFrame: "100 80 680 500" gives Rect{100, 80, 680, 500}.
// A stored width of 500 is below the 600 minimum and yields nothing, so the window keeps its
// default size.
std::optional<Rect> SettingsWindowController::savedFrame() const {
    auto text = defaults_.string(frameDefaultsKey);
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    double x, y, w, h;
    if (!(in >> x >> y >> w >> h) || w < kMinimumContentSize.width() || h < kMinimumContentSize.height())
        return std::nullopt;
    return Rect{x, y, w, h};
}

void SettingsWindowController::saveFrame() {
    // Hidden windows are skipped, and the write happens only when the text differs, so an
    // unchanged frame causes no defaults change.
    if (!window_ || restoring_ || !window_->isVisible()) return;
    const QRect g = window_->geometry();
    std::ostringstream out;
    out << g.x() << ' ' << g.y() << ' ' << g.width() << ' ' << g.height();
    if (defaults_.string(frameDefaultsKey) != out.str()) defaults_.set(frameDefaultsKey, out.str());
}

void SettingsWindowController::scheduleFrameSave() {
    if (restoring_) return;
    // Every step of a drag moves the window; the frame is kept once it rests.
    pendingFrameSave_.cancel();
    pendingFrameSave_ = Scheduler::main().postAfter(frameSettleSeconds, [guarded = QPointer<SettingsWindowController>(this)] {
        if (guarded) guarded->saveFrame();
    });
}

bool SettingsWindowController::eventFilter(QObject* watched, QEvent* event) {
    // Always returns false, so the window still handles every event itself.
    if (watched != window_) return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize: scheduleFrameSave(); break;
    case QEvent::Close:
        // The frame is saved right away, because the window is still visible at Close and
        // saveFrame skips a hidden window.
        pendingFrameSave_.cancel();
        saveFrame();
        break;
    default: break;
    }
    return false;
}

void SettingsWindowController::show(std::optional<SettingsPane> pane) {
    if (!window_) return;
    if (pane) state_.setSelection(pane);
    // This is the first showing with no stored frame; frameGeometry includes the window
    // decorations, so the whole frame is centred on the primary screen's available area.
    if (!window_->isVisible() && !savedFrame()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen) {
            QRect frame = window_->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            restoring_ = true;
            window_->move(frame.topLeft());
            restoring_ = false;
        }
    }
    // raise and activate also bring a window that is already open to the front.
    window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace tilio
