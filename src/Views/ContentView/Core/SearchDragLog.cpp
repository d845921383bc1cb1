/*
 * Turns each message into one UTC-timestamped line and appends it to a log file, moving the file
 * to a ".1" sibling first once it has reached maxFileBytes. The one-argument write finds the path
 * from the current user's folders and the clock from SystemClock::shared(), then calls the
 * three-argument form, which takes both as arguments. Failures in creating the directory,
 * renaming, opening, writing or truncating are ignored.
 */
#include "Views/ContentView/Core/SearchDragLog.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "Platform/Files/UserFolders.hpp"
#include "Platform/Scheduling/Clock.hpp"

namespace tilio {

namespace {

std::string timestamp(Clock::WallTime time) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
    // Whole seconds go to gmtime_r and the remainder becomes the milliseconds field; for example 1
    // 500 ms since the epoch gives seconds 1 and ".500".
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return buffer;
}

}  // namespace

std::filesystem::path SearchDragLog::url(const UserFolders& folders) {
    return folders.logs() / "Tilio" / "search-drag.log";
}

std::filesystem::path SearchDragLog::url() { return url(UserFolders::current()); }

void SearchDragLog::write(std::string_view message) { write(message, url(), SystemClock::shared()); }

void SearchDragLog::write(std::string_view message, const std::filesystem::path& file, const Clock& clock) {
    std::string line = "[" + timestamp(clock.wallNow()) + "] ";
    line.append(message);
    line.push_back('\n');

    std::error_code ignored;
    // The directory is made before the size check and the open, because open with O_CREAT does not
    // create missing parent folders.
    std::filesystem::create_directories(file.parent_path(), ignored);
    struct stat status {};
    // The size is checked before this line is written, so the line that crosses the limit still
    // goes into the old file and the next call moves it away. Only regular files are moved, and
    // the rename replaces any ".1" already there.
    if (::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::uintmax_t>(status.st_size) >= maxFileBytes) {
        const std::filesystem::path previous = file.string() + ".1";
        std::filesystem::rename(file, previous, ignored);
    }
    // O_APPEND puts every write at the current end of the file; mode 0600 only applies when the
    // file is created here.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // The size before writing is kept so that a short write can be cut back to it; if fstat fails,
    // no cut is attempted.
    struct stat before {};
    const bool sized = ::fstat(fd, &before) == 0;
    // One write; a line cut short (a full disk) is taken back, so the file only ever holds whole lines.
    const ssize_t written = ::write(fd, line.data(), line.size());
    // A write of zero bytes or an error adds nothing, so only a partial write needs to be undone.
    if (written > 0 && static_cast<std::size_t>(written) != line.size() && sized) {
        const int truncated = ::ftruncate(fd, before.st_size);
        (void)truncated;
    }
    ::close(fd);
}

}  // namespace tilio
