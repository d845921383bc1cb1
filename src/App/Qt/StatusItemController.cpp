/*
 * Shows the program's tray icon according to a Boolean setting and turns tray clicks into opening
 * the panel or popping up a menu. The constructor applies the setting once, then observes the
 * defaults' change notification and applies it again through the scheduler, so the icon appears or
 * disappears while the program runs. Deferred tasks and menu actions capture a weak_ptr to alive_,
 * which dies with the controller, so any that run later do nothing. The icon comes from an SVG
 * resource when it renders, and otherwise from a drawn grid.
 */
#include "App/Qt/StatusItemController.hpp"

#include <QFile>
#include <QPainter>

#include "Platform/Logger.hpp"
#include "Platform/MenuPresenter.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Platform/UserDefaults.hpp"
#include "Services/TilioUpdaterController.hpp"
#include "Support/TilioAppConfiguration.hpp"
#include "Support/TilioL10n.hpp"

namespace tilio {

namespace {
// The point size requested from the SVG, and the side of the drawn grid at scale 1; the grid is
// also drawn at 36 pixels for scale 2.
constexpr int kIconPoints = 18;

// The grid symbol drawn, for when the picture is missing.
QPixmap gridSymbol(int pixels) {
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // A cell is a quarter of the side and a gap a quarter of a cell: for 18 px, cell 4.5 and gap
    // 1.125, so three cells and three gaps end at 16.875, leaving a 1.125 px margin on every side.
    const double cell = pixels / 4.0, gap = cell / 4;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            painter.drawRoundedRect(QRectF(gap + c * (cell + gap), gap + r * (cell + gap), cell, cell), cell * 0.3,
                                    cell * 0.3);
    return pixmap;
}
}  // namespace

StatusItemController::StatusItemController(Services services, std::function<void()> onOpen,
                                           std::function<void()> onSettings)
    : services_(std::move(services)), onOpen_(std::move(onOpen)), onSettings_(std::move(onSettings)) {
    // The setting is applied before the observer is added, so the icon matches the stored value
    // from the start.
    applyMenuBarIconPreference();
    std::weak_ptr<char> weak = alive_;
    Scheduler& scheduler = services_.scheduler;
    defaultsObserver_ = services_.notifications.addObserver(
        UserDefaults::didChangeNotification, &services_.defaults,
        [this, weak, &scheduler](const Notification&) {
            // The task is posted again and checks the weak pointer when it runs, because the
            // controller may be destroyed between the post and the run.
            scheduler.post([this, weak] {
                if (!weak.expired()) applyMenuBarIconPreference();
            });
        },
        NotificationCenter::Delivery::mainQueue, &scheduler);
}

StatusItemController::~StatusItemController() = default;

bool StatusItemController::shouldShowMenuBarIcon() const {
    // An absent value, or one that is not a Boolean, counts as on.
    return services_.defaults.boolValue(showMenuBarIconKey).value_or(true);
}

void StatusItemController::applyMenuBarIconPreference() {
    if (shouldShowMenuBarIcon()) {
        // An existing icon is kept, so repeated change notifications never create a second one.
        if (statusItem_) return;
        statusItem_ = std::make_unique<QSystemTrayIcon>();
        statusItem_->setIcon(makeStatusItemImage());
        statusItem_->setToolTip("Tilio");
        connect(statusItem_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // A context activation opens the menu and a trigger calls onOpen; other reasons, such
            // as a double or middle click, are ignored.
            if (reason == QSystemTrayIcon::Context) statusItemClicked(true);
            else if (reason == QSystemTrayIcon::Trigger) statusItemClicked(false);
        });
        statusItem_->show();
        // The missing-tray notice is logged at most once per controller, however often the icon is
        // toggled.
        if (!reportedMissingTray_ && !QSystemTrayIcon::isSystemTrayAvailable()) {
            reportedMissingTray_ = true;
            Logger::shared().notice("StatusItem",
                                    "No system tray is available: the status item cannot be shown. The launch panel "
                                    "still opens with its shortcut, the hot corner or the program's icon.");
        }
    } else if (statusItem_) {
        statusItem_->hide();
        // Destroying the tray icon also drops its connection; turning the setting on again builds
        // a new one.
        statusItem_.reset();
    }
}

QIcon StatusItemController::makeStatusItemImage() const {
    const auto file = TilioL10n::resourceDirectory() / "Icons" / "MenuBarIcon.svg";
    QIcon icon;
    // The SVG is used only if the file exists and renders a non-null 18-point pixmap; otherwise
    // the grid is added at 18 and 36 pixels.
    if (QFile::exists(QString::fromStdString(file.string()))) {
        QIcon picture(QString::fromStdString(file.string()));
        if (!picture.pixmap(kIconPoints, kIconPoints).isNull()) icon = picture;
    }
    if (icon.isNull())
        for (int scale : {1, 2}) icon.addPixmap(gridSymbol(kIconPoints * scale));
    icon.setIsMask(true);  // tinted by the tray where the tray does that
    return icon;
}

void StatusItemController::statusItemClicked(bool rightClick) {
    if (!rightClick) {
        if (onOpen_) onOpen_();
        return;
    }
    // The menu is rebuilt on every right click, and it is not shown if the icon was removed in the
    // meantime.
    const Menu menu = makeMenu();
    if (!statusItem_) return;
    services_.menus.popUp(menu);  // returns once the menu has closed
}

std::string StatusItemController::versionInfoTitle(const PlistDictionary& info) {
    // {"CFBundleShortVersionString": "2.3", "CFBundleVersion": "41"} gives "Tilio Version 2.3
    // (41)". A missing or empty build gives "Tilio Version 2.3", and a missing or non-string short
    // version falls back to "1.0".
    std::string shortVersion = "1.0";
    if (auto it = info.find("CFBundleShortVersionString"); it != info.end())
        if (const std::string* text = it->second.get<std::string>()) shortVersion = *text;
    if (auto it = info.find("CFBundleVersion"); it != info.end())
        if (const std::string* build = it->second.get<std::string>(); build && !build->empty())
            return TilioL10n::localizedFormat("Tilio Version %@ (%@)", {shortVersion, *build});
    return TilioL10n::localizedFormat("Tilio Version %@", {shortVersion});
}

PlistDictionary StatusItemController::mainBundleInfo() {
    // Only the short version is set, so versionInfoTitle() never shows a build number.
    return {{"CFBundleShortVersionString", std::string(TILIO_VERSION)}};
}

std::string StatusItemController::versionInfoTitle() const { return versionInfoTitle(mainBundleInfo()); }

Menu StatusItemController::makeMenu() {
    std::weak_ptr<char> weak = alive_;
    // Entries with a key equivalent get the command modifier. Each action calls its member
    // function through the pointer, and only while the controller is still alive.
    auto entry = [&](const char* key, const char* symbol, std::string keyEquivalent, void (StatusItemController::*act)()) {
        MenuItem item;
        item.title = TilioL10n::localizedString(key);
        item.symbolName = symbol;
        item.keyEquivalent = std::move(keyEquivalent);
        if (!item.keyEquivalent.empty()) item.modifiers = MenuItem::command;
        item.action = [this, weak, act](const MenuItem&) {
            if (!weak.expired()) (this->*act)();
        };
        return item;
    };
    MenuItem version;
    version.title = versionInfoTitle();
    version.symbolName = "number.circle";
    // The version line is disabled: it informs and does nothing.
    version.enabled = false;
    Menu menu;
    menu.items = {entry("Settings", "gearshape", ",", &StatusItemController::openSettings),
                  MenuItem::separator(),
                  version,
                  entry("Check for Updates...", "arrow.down.circle", "", &StatusItemController::checkForUpdates),
                  entry("Help", "questionmark.circle", "", &StatusItemController::openHelp),
                  MenuItem::separator(),
                  entry("Quit", "power", "q", &StatusItemController::quitTilio)};
    return menu;
}

void StatusItemController::openSettings() {
    if (onSettings_) onSettings_();
}

void StatusItemController::checkForUpdates() { services_.updater.standardUpdaterController().checkForUpdates(); }

void StatusItemController::openHelp() {
    if (services_.openURL) services_.openURL(TilioAppConfiguration::helpURL());
}

void StatusItemController::quitTilio() {
    if (services_.quit) services_.quit();
}

}  // namespace tilio
