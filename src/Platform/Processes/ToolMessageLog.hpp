#pragma once

#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace tilio {

// What the program says of a tool's own words. `quoted` bounds what any line the program writes
// or shows carries of them.
//
// A record of what tools wrote on standard error, one line each in category "Processes", each
// message once: one from the same program is the same message whatever numbers, hex addresses or
// temporary names (under /tmp, /var/tmp, $TMPDIR or $XDG_RUNTIME_DIR) it holds. A record keeps
// and logs at most maxMessages messages; the next new one logs a line saying that no more are
// logged, and from then on it logs and keeps nothing. `shared()` is the program's one record,
// which every runner uses unless given another. Safe from any thread.
class ToolMessageLog {
public:
    static constexpr std::size_t maxQuotedBytes = 4096;
    static constexpr std::size_t maxMessages = 10;

    ToolMessageLog() = default;
    ToolMessageLog(const ToolMessageLog&) = delete;
    ToolMessageLog& operator=(const ToolMessageLog&) = delete;

    static ToolMessageLog& shared();

    // Logs "The command <program> wrote on standard error: <quoted errorOutput>" unless the
    // words are blank, the message was logged before or the record is full; true when logged.
    bool logErrorOutput(const std::string& program, std::string_view errorOutput);

    // `text` trimmed, with at most maxQuotedBytes of it, cut at a character and marked "…".
    static std::string quoted(std::string_view text);

private:
    std::mutex mutex_;
    std::set<std::string> keys_;
    bool full_ = false;
};

}  // namespace tilio
