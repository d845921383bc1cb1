#pragma once

#include <filesystem>
#include <string>

#include "Platform/Result.hpp"

namespace tilio {

// Installs the helper under a root folder: the program into
// usr/local/libexec/tilio/ (a program of this machine's own that users do not
// run themselves), systemd units into etc/systemd/system/ that start it on
// demand when the program connects to its socket, and the client requirement
// naming the program that may use it into etc/tilio/. Paths written into the
// units are those seen once the root folder is "/". Every file is replaced in
// one step, so reinstalling over an installed helper is the update.
class HelperInstaller {
public:
    struct Layout {
        std::filesystem::path helperProgram;
        std::filesystem::path socketUnit;
        std::filesystem::path serviceUnit;
        std::filesystem::path requirement;
    };

    // The files' places below "/"; prefix them with the root folder to write them.
    static Layout layout();
    static std::string socketUnitText();
    static std::string serviceUnitText();

    // Installs `helperProgram` for clients running `clientProgram`. With
    // `activate`, systemd is told to reload its units and listen on the socket.
    static Status install(const std::filesystem::path& root, const std::filesystem::path& helperProgram,
                          const std::filesystem::path& clientProgram, bool activate);
};

}  // namespace tilio
