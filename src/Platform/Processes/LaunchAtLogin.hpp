#pragma once

#include <filesystem>
#include <string>

#include "Platform/Result.hpp"

namespace tilio {

// Launch at login as an XDG autostart entry "<autostart>/com.brenvik.Tilio.desktop"
// that starts the program with --launched-at-login. On means the entry
// exists and is not hidden; off removes it.
class LaunchAtLogin {
public:
    static constexpr const char* entryFileName = "com.brenvik.Tilio.desktop";
    static constexpr const char* launchedAtLoginArgument = "--launched-at-login";

    LaunchAtLogin(std::filesystem::path autostartFolder, std::filesystem::path program);
    // $XDG_CONFIG_HOME/autostart (else ~/.config/autostart of UserFolders::current()),
    // for the running program.
    static LaunchAtLogin standard();

    std::filesystem::path entryPath() const { return folder_ / entryFileName; }
    bool isEnabled() const;
    Status setEnabled(bool enabled);

    // The entry for `program`; refused when its path cannot be written into one.
    static Result<std::string> entryText(const std::filesystem::path& program);
    // Where the program that `executableLink` shows was installed: after the
    // file was replaced or removed the kernel adds " (deleted)", which is dropped.
    static std::filesystem::path installedProgram(const std::filesystem::path& executableLink = "/proc/self/exe");

private:
    std::filesystem::path folder_;
    std::filesystem::path program_;
};

}  // namespace tilio
