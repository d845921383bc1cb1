#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <sys/types.h>

#include "Platform/Result.hpp"

namespace tilio {

class Scheduler;

struct LaunchedApplication {
    pid_t processID = 0;
    std::filesystem::path executable;
};

// Opens application bundles. The real launcher starts the executable that
// the bundle's Contents/Info.plist names under Contents/MacOS as a process of
// its own session (not a child of the program, no shell, stdin from
// /dev/null), with the environment the program was started with
// (`LaunchEnvironment`), and reports on the main queue whether it could be started.
class ApplicationLauncher {
public:
    using Completion = std::function<void(Result<LaunchedApplication>)>;

    virtual ~ApplicationLauncher() = default;

    // Returns at once; `completion` runs later on the main queue.
    virtual void openApplication(const std::filesystem::path& bundle, Completion completion) = 0;

    // The executable a bundle names in CFBundleExecutable: a plain file name
    // (no separators, not "." or "..") of an executable regular file.
    static Result<std::filesystem::path> executable(const std::filesystem::path& bundle);

    static std::unique_ptr<ApplicationLauncher> makeProcessLauncher(Scheduler& scheduler);
};

}  // namespace tilio
