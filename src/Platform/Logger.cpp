/*
 * Writes one line per entry (timestamp, subsystem, category, level, message) to an optional sink
 * and to a log file shared with other processes. log builds the line without holding the mutex,
 * then calls the sink and appendLocked under it. appendLocked reopens the file when it is missing
 * or has been replaced, writes the line, and calls rotateLocked once the size passes the limit.
 * Methods ending in Locked expect mutex_ to be held.
 */
#include "Platform/Logger.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace tilio {

namespace {
// Set through setShared; while it is null, shared falls back to a static logger.
std::atomic<Logger*> gSharedLogger{nullptr};

std::string utcTimestamp() {
    using namespace std::chrono;
    auto now = system_clock::now();
    // Only the millisecond part, added to the second-resolution time from gmtime_r.
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::time_t seconds = system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buffer;
}
}  // namespace

Logger::Logger(std::string subsystem, std::filesystem::path file)
    : subsystem_(std::move(subsystem)), file_(std::move(file)) {}

Logger::~Logger() {
    if (fd_ >= 0) ::close(fd_);
    Logger* self = this;
    // Clears the shared pointer only if it still points at this logger, leaving any other logger
    // set in its place.
    gSharedLogger.compare_exchange_strong(self, nullptr);
}

std::string_view Logger::levelName(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return "debug";
        case LogLevel::info: return "info";
        case LogLevel::notice: return "notice";
        case LogLevel::error: return "error";
        case LogLevel::fault: return "fault";
    }
    return "info";
}

std::filesystem::path Logger::defaultFile(const std::filesystem::path& logsFolder) {
    return logsFolder / "Tilio" / "Tilio.log";
}

std::filesystem::path Logger::file() const {
    std::lock_guard lock(mutex_);
    return file_;
}

void Logger::setFile(std::filesystem::path file) {
    std::lock_guard lock(mutex_);
    file_ = std::move(file);
    // Closing here makes the next append open the new path.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void Logger::setSink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

void Logger::setRotation(std::uintmax_t maxBytes, int keptFiles) {
    std::lock_guard lock(mutex_);
    maxFileBytes_ = maxBytes;
    keptFiles_ = keptFiles < 1 ? 1 : keptFiles;
}

void Logger::log(std::string_view category, LogLevel level, std::string_view message) {
    if (level == LogLevel::debug && !debugEnabled()) return;
    std::string line = utcTimestamp();
    line += ' ';
    line += subsystem_;
    line += ' ';
    line += category;
    line += ' ';
    line += levelName(level);
    line += ' ';
    // Line breaks become spaces so each entry stays on a single line, which LogShowCommand's
    // line-by-line reading relies on.
    for (char c : message) line.push_back(c == '\n' || c == '\r' ? ' ' : c);
    line += '\n';

    std::lock_guard lock(mutex_);
    if (sink_) sink_(line);
    if (!file_.empty()) appendLocked(line);
}

void Logger::reopenLocked() {
    if (fd_ >= 0) ::close(fd_);
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    // Parent folders are created first; if open still fails, fd_ stays negative and lines are
    // dropped until a later append reopens the file.
    fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

// Another process may have rotated the file: follow the name, not the old inode.
void Logger::appendLocked(const std::string& line) {
    struct stat byName {}, byFd {};
    if (fd_ < 0 || ::stat(file_.c_str(), &byName) != 0 || ::fstat(fd_, &byFd) != 0 ||
        byName.st_ino != byFd.st_ino || byName.st_dev != byFd.st_dev)
        reopenLocked();
    if (fd_ < 0) return;
    // One write per line: O_APPEND keeps the lines of several processes whole.
    ssize_t ignored = ::write(fd_, line.data(), line.size());
    (void)ignored;
    // Checked after the write, so the file can exceed maxFileBytes_ by one line before it is
    // rotated.
    if (::fstat(fd_, &byFd) == 0 && static_cast<std::uintmax_t>(byFd.st_size) > maxFileBytes_) rotateLocked();
}

void Logger::rotateLocked() {
    // The lock file serialises rotation between processes sharing the log.
    std::string lockPath = file_.string() + ".lock";
    int lockFd = ::open(lockPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) return;
    if (::flock(lockFd, LOCK_EX) == 0) {
        struct stat byName {}, byFd {};
        // Rechecked under the lock because another process may have rotated first; then the name
        // points at a new, small file and nothing is renamed.
        bool stillOurs = ::stat(file_.c_str(), &byName) == 0 && ::fstat(fd_, &byFd) == 0 &&
                         byName.st_ino == byFd.st_ino && byName.st_dev == byFd.st_dev &&
                         static_cast<std::uintmax_t>(byName.st_size) > maxFileBytes_;
        if (stillOurs) {
            // With keptFiles_ 3, .2 becomes .3 (replacing the oldest), .1 becomes .2, and then the
            // live file becomes .1.
            for (int i = keptFiles_ - 1; i >= 1; --i) {
                std::string from = file_.string() + "." + std::to_string(i);
                std::string to = file_.string() + "." + std::to_string(i + 1);
                ::rename(from.c_str(), to.c_str());
            }
            std::string first = file_.string() + ".1";
            ::rename(file_.c_str(), first.c_str());
        }
        ::flock(lockFd, LOCK_UN);
    }
    ::close(lockFd);
    // Reopens in every case, picking up the new file no matter which process rotated it.
    reopenLocked();
}

Logger& Logger::shared() {
    if (Logger* logger = gSharedLogger.load()) return *logger;
    static Logger fallback;
    return fallback;
}

void Logger::setShared(Logger* logger) { gSharedLogger = logger; }

}  // namespace tilio
