#include "Views/ContentView/FileBrowserReveal.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <optional>

#include "Platform/AlertPresenter.hpp"
#include "Platform/Files/Url.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Processes/UrlOpener.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Support/TilioNotificationName.hpp"

namespace tilio {

namespace {
constexpr int replyTimeoutMilliseconds = 10000;

// The launch panel stays over every other window: it goes before the alert shows, as it does for
// every modal presentation.
class AlertsBesideThePanel final : public AlertPresenter {
public:
    explicit AlertsBesideThePanel(AlertPresenter& alerts) : alerts_(alerts) {}
    int runModal(const Alert& alert) override {
        NotificationCenter::defaultCenter().post(TilioNotificationName::hideLaunchPanelForModalPresentation);
        return alerts_.runModal(alert);
    }

private:
    AlertPresenter& alerts_;
};
}  // namespace

void FileBrowserReveal::reveal(const std::string& fileURL, std::shared_ptr<AlertPresenter> alerts) {
    // The item itself, without the trailing "/" of a bundle's URL, so that its folder is the one that holds it.
    const auto item = Url::filePath(fileURL);
    if (!item) return;
    const QString uri = QString::fromStdString(Url::fileUrl(*item, false));
    const std::string folder = Url::fileUrl(item->parent_path(), true);
    const std::string name = item->filename().string();
    Scheduler::main().background(
        TaskPriority::userInitiated,
        [uri] {
            // Connecting to the bus and the file manager's answer may both take a while.
            QDBusConnection bus = QDBusConnection::sessionBus();
            if (!bus.isConnected()) return false;
            QDBusMessage call =
                QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                               "org.freedesktop.FileManager1", "ShowItems");
            call << QStringList{uri} << QString();
            return bus.call(call, QDBus::Block, replyTimeoutMilliseconds).type() == QDBusMessage::ReplyMessage;
        },
        [folder, name, alerts = std::move(alerts)](bool shown) {
            if (shown) return;
            std::optional<AlertsBesideThePanel> besideThePanel;
            if (alerts) besideThePanel.emplace(*alerts);
            UrlOpener::openOrAlert(folder, besideThePanel ? &*besideThePanel : nullptr,
                                   "Tilio cannot show \xe2\x80\x9c" + name +
                                       "\xe2\x80\x9d: no file manager answered, and its folder cannot be opened.");
        });
}

}  // namespace tilio
