/*
 * Checks that a TilioDebugLogging object bound to a Logger and a UserDefaults lets debug lines
 * reach the sink only while the enabled setting is true, following changes made after it is built.
 * A local NotificationCenter is installed as the default center for the test and cleared at the
 * end.
 */
#include <gtest/gtest.h>

#include "Platform/Logger.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/UserDefaults.hpp"
#include "Support/TilioDebugLogging.hpp"

using namespace tilio;

TEST(TilioDebugLogging, DebugLinesFollowTheSettingLive) {
    NotificationCenter center;
    NotificationCenter::setDefaultCenter(&center);
    UserDefaults defaults;
    defaults.set("Tilio.debugLogging.enabled", true);
    Logger logger;
    int lines = 0;
    logger.setSink([&](const std::string&) { ++lines; });
    {
        TilioDebugLogging debugLogging(logger, defaults);
        logger.debug("Activation", "on at start");
        defaults.set("Tilio.debugLogging.enabled", false);
        logger.debug("Activation", "switched off");
        defaults.set("Tilio.debugLogging.enabled", true);
        logger.debug("Activation", "switched on");
        defaults.remove("Tilio.debugLogging.enabled");
        logger.debug("Activation", "absent means off");
    }
    // Only "on at start" and "switched on" reach the sink; setting false and removing the key each
    // suppress the next line.
    EXPECT_EQ(lines, 2);
    NotificationCenter::setDefaultCenter(nullptr);
}
