#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Logger.hpp"
#include "Platform/Scheduling/Clock.hpp"
#include "PrivilegedHelper/RefusalLog.hpp"

using namespace tilio;

// The first refusals of an interval are written whole, the rest counted by
// reason and written once the interval is over.
TEST(RefusalLog, WritesTheFirstFewAndThenACountPerReasonEachInterval) {
    ManualClock clock;
    Logger logger("test");
    std::vector<std::string> lines;
    logger.setSink([&](const std::string& line) { lines.push_back(line.substr(line.find(" error ") + 7)); });
    RefusalLog log(clock, logger, "Helper", 3, 60.0);

    for (int i = 0; i < 1000; ++i) log.refused("Rejected connection from pid " + std::to_string(100 + i) + ": it wrote before it was accepted");
    for (int i = 0; i < 500; ++i) log.refused("Rejected connection from pid 7: pid 7 runs as user 1001, not as the user whose data is acted on (1000)");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Rejected connection from pid 100: it wrote before it was accepted\n");
    EXPECT_EQ(log.summaryDue(), clock.now() + 60.0);

    clock.advance(59.9);
    log.flush();
    EXPECT_EQ(lines.size(), 3u) << "counted until the interval is over";
    clock.advance(0.1);
    log.flush();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3],
              "Refused or dropped 1497 more connections in 60 s without logging each: "
              "997 x [Rejected connection from pid #: it wrote before it was accepted] "
              "500 x [Rejected connection from pid #: pid # runs as user #, not as the user whose data is acted on (#)]\n");
    EXPECT_EQ(log.summaryDue(), 0.0);

    // A new interval starts with the next refusal; a quiet one writes nothing.
    clock.advance(3600);
    log.flush();
    log.refused("Dropped the request of pid 9: The other side did not answer in time.");
    EXPECT_EQ(lines.size(), 5u);

    // Reasons beyond the few counted apart are counted together.
    for (std::size_t i = 0; i < RefusalLog::maximumReasons + 4; ++i)
        for (int copy = 0; copy < 3; ++copy) log.refused("Rejected connection from pid 1: reason " + std::string(1, char('a' + i)));
    clock.advance(60);
    log.flush();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_NE(lines.back().find("12 x [other reasons]"), std::string::npos) << lines.back();
}
