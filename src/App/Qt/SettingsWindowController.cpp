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
#include "Views/Settings/DetailView.hpp"
#include "Views/Settings/SidebarView.hpp"

namespace tilio {

namespace {
constexpr QSize kContentSize(680, 500);
constexpr QSize kMinimumContentSize(600, 400);
}  // namespace

SettingsWindowController::SettingsWindowController(UserDefaults& defaults, TilioUpdaterController& updater,
                                                   std::function<void(const std::string&)> openURL, QObject* parent)
    : QObject(parent), defaults_(defaults) {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(QString::fromStdString(TilioL10n::localizedString("Tilio Settings")));
    splitter_ = new QSplitter(Qt::Horizontal, window);
    splitter_->setChildrenCollapsible(false);
    sidebar_ = new SidebarView(state_, updater, updater.availableVersion(), openURL);
    sidebar_->setMinimumWidth(200);
    sidebar_->setMaximumWidth(260);
    detail_ = new DetailView(state_);
    detail_->setMinimumWidth(400);
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(detail_);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({220, kContentSize.width() - 220});
    auto* layout = new QHBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
    window->setMinimumSize(kMinimumContentSize);
    window->resize(kContentSize);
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

SettingsWindowController::~SettingsWindowController() { delete window_.data(); }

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
    if (!window_ || restoring_ || !window_->isVisible()) return;
    const QRect g = window_->geometry();
    std::ostringstream out;
    out << g.x() << ' ' << g.y() << ' ' << g.width() << ' ' << g.height();
    if (defaults_.string(frameDefaultsKey) != out.str()) defaults_.set(frameDefaultsKey, out.str());
}

bool SettingsWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                               event->type() == QEvent::Close))
        saveFrame();
    return false;
}

void SettingsWindowController::show(std::optional<SettingsPane> pane) {
    if (!window_) return;
    if (pane) state_.setSelection(pane);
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
    window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace tilio
