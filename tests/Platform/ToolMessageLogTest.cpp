/*
 * Checks that a tool's output is quoted with the blanks around it trimmed and is cut to at most
 * ToolMessageLog::maxQuotedBytes bytes, with an ellipsis marking the cut and no multi-byte
 * character split by it. The second test has a script play the authorization tool and flood its
 * error stream. It then checks that the helper installer's failure message and every captured log
 * line stay bounded by that same quote.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "App/LogCapture.hpp"
#include "Platform/Processes/ToolMessageLog.hpp"
#include "Services/SocketPrivilegedHelperClient.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;

TEST(ToolMessageLog, QuotesAtMost4KiBOfAToolsWordsCutAtACharacter) {
    // The cases are built around the limit, so they follow it if it changes. Blanks are trimmed
    // before the cut, so even more than the limit of blanks around short words still leaves the
    // words quoted whole.
    const std::size_t most = ToolMessageLog::maxQuotedBytes;
    // With most - 1 x's the second byte of this character would fall past the limit, so the whole
    // character is dropped; with most - 2 x's it ends exactly at the limit and stays.
    const std::string e = "\u00e9";  // two bytes
    const struct {
        const char* name;
        std::string text;
        std::string quoted;
    } cases[] = {
        {"short, blanks around", "  \n dconf will not work properly \n", "dconf will not work properly"},
        {"blank", " \n\t", ""},
        {"more blanks around than is quoted",
         std::string(most + 100, ' ') + "dconf will not work" + std::string(most + 100, '\n'), "dconf will not work"},
        {"as much as is quoted", std::string(most, 'x') + "\n", std::string(most, 'x')},
        {"one byte more", std::string(most + 1, 'x'), std::string(most, 'x') + "…"},
        {"a megabyte", std::string(1 << 20, 'x'), std::string(most, 'x') + "…"},
        {"a character across the cut", std::string(most - 1, 'x') + e + "yz", std::string(most - 1, 'x') + "…"},
        {"a character that ends at the cut", std::string(most - 2, 'x') + e + "yz",
         std::string(most - 2, 'x') + e + "…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string quoted = ToolMessageLog::quoted(c.text);
        // Only the last twenty bytes at most go into a failure message, where the cut shows; tail
        // is capped by the size so substr never starts before zero.
        const std::size_t tail = std::min<std::size_t>(quoted.size(), 20);
        // EXPECT_TRUE on == rather than EXPECT_EQ keeps a failure from printing both
        // multi-kilobyte strings.
        EXPECT_TRUE(quoted == c.quoted) << quoted.size() << " bytes, ending " << quoted.substr(quoted.size() - tail);
    }
}

// pkexec's words were the helper installer's reason whole: a tool that printed a megabyte made a
// megabyte of log line and of error shown in the Uninstaller pane.
TEST(ToolMessageLog, TheHelperInstallersReasonQuotesAtMost4KiBOfTheAuthorizationTool) {
    fixtures::TemporaryFolder folder("tilio-tool-words");
    const auto tool = folder / "pkexec";
    // The expected message is exactly the limit of x's and the ellipsis, with no other wording
    // around the tool's words.
    const std::string said = std::string(ToolMessageLog::maxQuotedBytes, 'x') + "…";
    // Two exit statuses are tried, and both must give the same bounded reason.
    for (const int status : {127, 1}) {
        SCOPED_TRACE(status);
        // Removing the script first lets each round write its own exit status into a new file.
        std::filesystem::remove(tool);
        // One line of a megabyte.
        fixtures::writeExecutable(tool, "#!/bin/sh\n/usr/bin/head -c 1048576 /dev/zero | /usr/bin/tr '\\0' x >&2\n"
                                        "exit " + std::to_string(status) + "\n");
        // Only the authorization tool runs here, so its failing output alone decides the reason.
        SocketPrivilegedHelperClient::Options options;
        options.authorizationTool = tool;
        options.helperProgram = "/nonexistent/helper";
        options.installPrefix = folder.path();
        // The capture collects the lines logged while it lives, so the loop below sees what
        // installHelper logged.
        tilio::testing::LogCapture log;
        const auto installed = SocketPrivilegedHelperClient(options).installHelper();
        ASSERT_FALSE(installed.ok());
        EXPECT_TRUE(installed.error().message == said) << installed.error().message.size() << " bytes";
        ASSERT_FALSE(log.lines.empty());
        // A log line may carry up to 256 bytes of wording besides the quote; a line holding the
        // whole megabyte fails here, and only its first 200 bytes are printed.
        for (const auto& line : log.lines) EXPECT_LE(line.size(), said.size() + 256) << line.substr(0, 200);
    }
}
