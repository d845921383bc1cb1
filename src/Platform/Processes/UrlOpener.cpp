#include "Platform/Processes/UrlOpener.hpp"

#include "Platform/Processes/CommandRunner.hpp"
#include "Platform/Processes/DetachedProcess.hpp"
#include "Platform/Processes/LaunchEnvironment.hpp"

namespace tilio {

Status UrlOpener::open(const std::string& url) {
    const auto opener = CommandRunner::find("xdg-open");
    if (!opener) return Status::failure("Could not open " + url + ": xdg-open is not on PATH");
    auto started = DetachedProcess::start({opener->string(), url}, LaunchEnvironment::forProcesses());
    if (!started) return Status::failure("Could not open " + url + ": " + started.error().message);
    return {};
}

}  // namespace tilio
