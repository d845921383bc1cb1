/*
 * Checks that once the X server dies under an open connection, the loss is logged exactly once and
 * later calls report it. After that, a hotkey registration fails with the connectionLost code and
 * the mouse location comes back empty instead of a made-up point. A private Xvfb is started, and
 * the registrar, screen list and mouse monitor are built on one connection. The server is then
 * stopped while all of them are alive.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "Platform/Input/KeyboardShortcut.hpp"
#include "Platform/Logger.hpp"
#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11HotKeyRegistrar.hpp"
#include "Platform/X11/X11MouseEventMonitor.hpp"
#include "Platform/X11/X11ScreenList.hpp"
#include "XvfbSession.hpp"

using namespace tilio;
using namespace tilio::testing;

// With the server gone, a grab used to report success ("Installed F4 Carbon
// hotkey" for a key nobody listens to) and the pointer read as (0, 0), the
// bottom-left hot corner.
TEST(X11ConnectionLoss, NothingLooksAsIfItStillWorkedOnceTheServerIsGone) {
    if (!programExists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/bootstrap installs it)";
    XvfbSession server;
    ASSERT_TRUE(server.isRunning()) << "Xvfb did not start";
    // lines is filled by the logger's sink, possibly on the reader thread. logged() returns a copy
    // taken under the same mutex, so the test thread never reads while a line is appended.
    std::mutex linesMutex;  // the reader thread logs
    std::vector<std::string> lines;
    auto logged = [&] {
        std::lock_guard guard(linesMutex);
        return lines;
    };
    Logger logger("test");
    logger.setSink([&](const std::string& line) {
        std::lock_guard guard(linesMutex);
        lines.push_back(line);
    });
    Logger::setShared(&logger);

    TestMainQueue queue;
    {
        auto connection = X11Connection::open(queue, server.display());
        ASSERT_TRUE(connection);
        X11HotKeyRegistrar hotKeys(connection);
        X11ScreenList screens(connection);
        X11MouseEventMonitor mouse(connection, screens);
        ASSERT_TRUE(mouse.mouseLocation().has_value());

        server.stop();
        // Runs posted work on this thread until the first log line appears, or for at most
        // runUntil's default 10 s of real time.
        queue.runUntil([&] { return !logged().empty(); });
        ASSERT_EQ(logged().size(), 1u);
        EXPECT_NE(logged()[0].find("Lost the connection to the X display"), std::string::npos) << logged()[0];

        auto registration = hotKeys.registerHotKey(KeyboardShortcut::f4Key, 0, {});
        ASSERT_FALSE(registration.ok());
        EXPECT_EQ(registration.error().code, X11Connection::connectionLost);
        EXPECT_EQ(mouse.mouseLocation(), std::nullopt);
    }
    // Cleared before logger leaves scope, so the shared pointer never outlives it.
    Logger::setShared(nullptr);
}
