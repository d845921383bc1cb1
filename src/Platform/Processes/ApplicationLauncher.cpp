/*
 * Opens an application bundle by finding the executable its Info.plist names and starting it as a
 * detached process off the caller's thread. `openApplication` captures the bundle path and a copy
 * of the launch environment, then resolves and starts the program on a background task. The
 * `Result` is handed to the completion once the task ends. `executable` does the lookup and checks
 * on its own, so it can also be called directly, and `makeProcessLauncher` hands out the
 * process-backed implementation.
 */
#include "Platform/Processes/ApplicationLauncher.hpp"

#include <unistd.h>

#include <string>
#include <vector>

#include "Platform/Processes/DetachedProcess.hpp"
#include "Platform/Processes/LaunchEnvironment.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Platform/Text/PropertyList.hpp"

namespace tilio {
namespace {

// Holds only a reference to the scheduler, so the scheduler must outlive every launcher made from
// it.
class ProcessApplicationLauncher final : public ApplicationLauncher {
public:
    explicit ProcessApplicationLauncher(Scheduler& scheduler) : scheduler_(scheduler) {}

    // The bundle and environment are captured by value, so the caller's path may go away before
    // the background task runs.
    void openApplication(const std::filesystem::path& bundle, Completion completion) override {
        // Read here, on the caller's thread, where the environment changes if it ever does.
        scheduler_.background(
            TaskPriority::userInitiated,
            [bundle, environment = LaunchEnvironment::forProcesses()]() mutable -> Result<LaunchedApplication> {
                auto executable = ApplicationLauncher::executable(bundle);
                if (!executable) return executable.error();
                // The argument vector holds only the executable path, so the application starts
                // with no arguments of its own.
                auto started = DetachedProcess::start({executable->string()}, std::move(environment));
                if (!started) return started.error();
                return LaunchedApplication{*started, *executable};
            },
            [completion = std::move(completion)](Result<LaunchedApplication> result) mutable {
                // An empty `std::function` would throw `bad_function_call` if called, so a launch
                // with no completion just drops its result.
                if (completion) completion(std::move(result));
            });
    }

private:
    Scheduler& scheduler_;
};

}  // namespace

// Maps a bundle to `<bundle>/Contents/MacOS/<CFBundleExecutable>`; for example, a name of "Foo"
// gives `App.app/Contents/MacOS/Foo`.
Result<std::filesystem::path> ApplicationLauncher::executable(const std::filesystem::path& bundle) {
    using R = Result<std::filesystem::path>;
    const auto infoPath = bundle / "Contents" / "Info.plist";
    auto info = PropertyList::readFile(infoPath);
    if (!info) return R::failure("Could not read " + infoPath.string() + ": " + info.error().message);
    const auto name = info->stringFor("CFBundleExecutable");
    if (!name || name->empty()) return R::failure(bundle.string() + " names no executable");
    // A '/', a NUL, "." or ".." could make the joined path leave `Contents/MacOS`, so only a
    // single plain file name is accepted.
    if (name->find('/') != std::string::npos || name->find('\0') != std::string::npos || *name == "." ||
        *name == "..")
        return R::failure(bundle.string() + " names an executable outside its bundle: " + *name);
    auto path = bundle / "Contents" / "MacOS" / *name;
    std::error_code error;
    // The `error_code` overload returns false rather than throwing for a missing or unreadable
    // path.
    if (!std::filesystem::is_regular_file(path, error) || ::access(path.c_str(), X_OK) != 0)
        return R::failure(path.string() + " is not an executable file");
    return path;
}

std::unique_ptr<ApplicationLauncher> ApplicationLauncher::makeProcessLauncher(Scheduler& scheduler) {
    return std::make_unique<ProcessApplicationLauncher>(scheduler);
}

}  // namespace tilio
