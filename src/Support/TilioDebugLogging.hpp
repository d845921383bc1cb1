#pragma once

#include "Platform/NotificationCenter.hpp"

namespace tilio {

class Logger;
class UserDefaults;

// Keeps the logger's debug lines switched on exactly while
// "Tilio.debugLogging.enabled" is true, following every change of the setting.
class TilioDebugLogging {
public:
    static constexpr const char* defaultsKey = "Tilio.debugLogging.enabled";

    TilioDebugLogging(Logger& logger, UserDefaults& defaults);

private:
    void apply();

    Logger& logger_;
    UserDefaults& defaults_;
    ObserverToken observer_;
};

}  // namespace tilio
