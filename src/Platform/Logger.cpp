#include "Platform/Logger.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace tilio {

namespace {
Logger* gShared = nullptr;

std::string utcTimestamp() {
    using namespace std::chrono;
    auto now = system_clock::now();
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

std::filesystem::path Logger::file() const {
    std::lock_guard lock(mutex_);
    return file_;
}

void Logger::setFile(std::filesystem::path file) {
    std::lock_guard lock(mutex_);
    file_ = std::move(file);
}

void Logger::setSink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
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
    for (char c : message) line.push_back(c == '\n' ? ' ' : c);
    line += '\n';

    std::lock_guard lock(mutex_);
    if (sink_) sink_(line);
    if (file_.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // One write per line: O_APPEND keeps lines of several processes whole.
    ssize_t ignored = ::write(fd, line.data(), line.size());
    (void)ignored;
    ::close(fd);
}

Logger& Logger::shared() {
    if (!gShared) {
        static Logger fallback;
        gShared = &fallback;
    }
    return *gShared;
}

void Logger::setShared(Logger* logger) { gShared = logger; }

}  // namespace tilio
