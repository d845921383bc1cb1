/*
 * Mirrors the debug-logging setting into the logger: once at construction, then again on every
 * change notification from this defaults object, reading false while the key is absent.
 */
#include "Support/TilioDebugLogging.hpp"

#include "Platform/Logger.hpp"
#include "Platform/UserDefaults.hpp"

namespace tilio {

TilioDebugLogging::TilioDebugLogging(Logger& logger, UserDefaults& defaults) : logger_(logger), defaults_(defaults) {
    apply();
    observer_ = NotificationCenter::defaultCenter().addObserver(UserDefaults::didChangeNotification, &defaults_,
                                                                [this](const Notification&) { apply(); });
}

void TilioDebugLogging::apply() { logger_.setDebugEnabled(defaults_.boolForKey(defaultsKey, false)); }

}  // namespace tilio
