#pragma once

#include <optional>
#include <string_view>

namespace tilio {

class UserDefaults;

// The style of the program's icon: the full-colour tile or the minimal
// outline. Kept in the user defaults under its own key.
enum class DockIconStyle { standard, minimal };

class DockIconPreference {
public:
    static constexpr const char* defaultsKey = "TilioIPC.dockIconStyle";

    static DockIconStyle current(const UserDefaults& defaults);
    static void set(UserDefaults& defaults, DockIconStyle style);
    static std::string_view rawValue(DockIconStyle style);
    static std::optional<DockIconStyle> fromRawValue(std::string_view raw);
};

}  // namespace tilio
