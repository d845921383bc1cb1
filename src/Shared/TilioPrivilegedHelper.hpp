#pragma once

#include <compare>
#include <string_view>

namespace tilio {

// What the program and the helper agree on besides the messages: the helper's
// name, the version this build ships and requires, and where it listens.
struct TilioPrivilegedHelper {
    // Label of the helper: its program name, its systemd unit names and its log subsystem.
    static constexpr std::string_view label = "com.brenvik.Tilio.PrivilegedHelper";
    static constexpr std::string_view programBundleIdentifier = "com.brenvik.Tilio";
    static constexpr std::string_view version = "1.1";
    static constexpr std::string_view defaultSocketPath = "/run/com.brenvik.Tilio.PrivilegedHelper.sock";

    // Orders two version texts as version numbers: runs of digits compare by
    // numeric value ("1.10" is newer than "1.9"), everything else by character,
    // and a text that is a prefix of the other is older ("1.1" before "1.1.1").
    static std::strong_ordering compareVersions(std::string_view a, std::string_view b);

    // True when an installed helper reporting `installed` can serve this build.
    static bool isCurrent(std::string_view installed) { return compareVersions(installed, version) >= 0; }
};

}  // namespace tilio
