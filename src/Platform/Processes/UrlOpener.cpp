/*
 * Opens a URL by starting `xdg-open` detached, with the launch environment, and optionally shows
 * failures in an alert.
 */
#include "Platform/Processes/UrlOpener.hpp"

#include "Platform/AlertPresenter.hpp"
#include "Platform/Logger.hpp"
#include "Platform/Processes/CommandRunner.hpp"
#include "Platform/Processes/DetachedProcess.hpp"
#include "Platform/Processes/LaunchEnvironment.hpp"

namespace tilio {

Status UrlOpener::open(const std::string& url) {
    const auto opener = CommandRunner::find("xdg-open");
    if (!opener) return Status::failure("Could not open " + url + ": xdg-open is not on PATH");
    // The URL is passed as its own argument, not through a shell.
    auto started = DetachedProcess::start({opener->string(), url}, LaunchEnvironment::forProcesses());
    if (!started) return Status::failure("Could not open " + url + ": " + started.error().message);
    return {};
}

void UrlOpener::openOrAlert(const std::string& url, AlertPresenter* alerts, const std::string& messageText) {
    const Status opened = open(url);
    if (opened) return;
    // The reason is logged whether or not an alert can be shown.
    Logger::shared().error("Application", messageText + " " + opened.error().message);
    // Without a presenter the failure is only logged; the alert adds a period to the reason.
    if (alerts)
        alerts->runModal({.style = Alert::Style::warning,
                          .messageText = messageText,
                          .informativeText = opened.error().message + ".",
                          .buttons = {}});
}

}  // namespace tilio
