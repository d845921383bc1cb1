#pragma once

#include <sys/types.h>

#include <QRect>
#include <optional>
#include <string>

namespace tilio::testing {

// A system tray that embeds icons (trayer, docked at a monitor's top right) on the X server that
// DISPLAY names, as a desktop's panel holds one. Stopped when the fixture goes away.
class SystemTrayUnderXvfb {
public:
    SystemTrayUnderXvfb() = default;
    ~SystemTrayUnderXvfb();
    SystemTrayUnderXvfb(const SystemTrayUnderXvfb&) = delete;
    SystemTrayUnderXvfb& operator=(const SystemTrayUnderXvfb&) = delete;

    // What is missing to run the tray, empty when nothing is.
    static std::string missingTools();

    // On monitor `monitor` (0 … the server's monitors − 1) of the screen.
    bool start(int monitor = 0);
    // Where the icon embedded under the window name `name` lies on the screen, once it is
    // embedded and shown; none while it is not.
    std::optional<QRect> iconFrame(const std::string& name) const;
    std::optional<QRect> waitForIcon(const std::string& name, double seconds) const;

private:
    pid_t tray_ = -1;
};

}  // namespace tilio::testing
