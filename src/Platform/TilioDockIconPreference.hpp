#pragma once

#include <functional>
#include <string_view>

namespace tilio {

class UserDefaults;

enum class TilioDockIcon { standard, minimal };

// The Dock icon style: kept in the settings under `key` ("standard" or
// "minimal") and shown by whatever presenter the program installs (the Qt
// side gives its windows the matching icon).
class TilioDockIconPreference {
public:
    // Our settings live in one domain; the style's key is kept in it.
    static constexpr const char* defaultsSuiteName = "com.brenvik.Tilio";
    static constexpr const char* key = "TilioIPC.dockIcon";

    static std::string_view rawValue(TilioDockIcon icon) { return icon == TilioDockIcon::minimal ? "minimal" : "standard"; }

    static TilioDockIcon current(const UserDefaults& defaults);
    static TilioDockIcon current();
    // Stores the style and shows it at once.
    static void apply(TilioDockIcon icon, UserDefaults& defaults);
    static void apply(TilioDockIcon icon);

    static void setPresenter(std::function<void(TilioDockIcon)> presenter);
};

}  // namespace tilio
