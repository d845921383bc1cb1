#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tilio {

class Clock;
class UserFolders;

// The always-on log of search mode and of search results dragged into the
// grid: "~/Library/Logs/Tilio/search-drag.log", one line
// "[<UTC time, ISO 8601 with milliseconds>] <message>" per call. Lines are
// appended (the file is created when missing); a line that cannot be written
// is dropped and the file is left as it was. Once the file passes
// `maxFileBytes` it moves to "search-drag.log.1" (replacing the one there)
// and a new file starts, so the log never holds more than about twice that.
// Nothing is reported to the caller. Main thread.
class SearchDragLog {
public:
    static constexpr std::uintmax_t maxFileBytes = 256 * 1024;

    // The file under the current user's Library.
    static std::filesystem::path url();
    static std::filesystem::path url(const UserFolders& folders);

    static void write(std::string_view message);
    static void write(std::string_view message, const std::filesystem::path& file, const Clock& clock);
};

}  // namespace tilio
