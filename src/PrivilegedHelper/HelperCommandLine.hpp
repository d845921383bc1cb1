#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Result.hpp"

namespace tilio {

// The helper's command line.
//   (no arguments)           serve on the socket handed over by systemd
//   --requirement FILE       the recorded client requirement (default: the installed one)
//   --log-file FILE          also append the log to FILE
//   --socket PATH            serve on a new socket at PATH instead (tests, manual runs); only then:
//     --home DIR             act on the caller's user with DIR as home folder
//     --applications DIR     the applications folder in place of /Applications
//     --ready-fd N           write one byte to descriptor N once listening
//   --install --prefix ROOT --program PATH
//                            install this helper below ROOT for the program at PATH
struct HelperCommandLine {
    enum class Mode { serve, install };
    Mode mode = Mode::serve;
    std::filesystem::path requirementFile;
    std::optional<std::filesystem::path> logFile;
    std::optional<std::filesystem::path> socketPath;
    std::optional<std::filesystem::path> home;
    std::optional<std::filesystem::path> applicationsRoot;
    int readyFd = -1;
    std::filesystem::path installPrefix;
    std::filesystem::path clientProgram;

    static Result<HelperCommandLine> parse(const std::vector<std::string>& arguments);
};

}  // namespace tilio
