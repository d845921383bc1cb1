#pragma once

#include "Platform/NotificationCenter.hpp"
#include "Support/SettingsKeys.hpp"

namespace tilio {

class Logger;
class UserDefaults;

// Keeps the logger's debug lines switched on exactly while
// "Tilio.debugLogging.enabled" is true, following every change of the setting.
class TilioDebugLogging {
public:
    static constexpr const char* defaultsKey = SettingsKeys::debugLoggingEnabled;

    TilioDebugLogging(Logger& logger, UserDefaults& defaults);

private:
    void apply();

    Logger& logger_;
    UserDefaults& defaults_;
    ObserverToken observer_;
};

}  // namespace tilio
