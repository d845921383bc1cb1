#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace tilio {

enum class LogLevel { debug, info, notice, error, fault };

// One log for the whole process: each entry is one line
// "<UTC time with ms> <subsystem> <category> <level> <message>" appended to
// the log file, safe from several threads and processes.
class Logger {
public:
    static constexpr const char* programSubsystem = "com.brenvik.Tilio";

    static constexpr std::uintmax_t defaultMaxFileBytes = 4 * 1024 * 1024;
    static constexpr int defaultKeptFiles = 3;

    explicit Logger(std::string subsystem = programSubsystem, std::filesystem::path file = {});
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void log(std::string_view category, LogLevel level, std::string_view message);
    void debug(std::string_view category, std::string_view message) { log(category, LogLevel::debug, message); }
    void info(std::string_view category, std::string_view message) { log(category, LogLevel::info, message); }
    void notice(std::string_view category, std::string_view message) { log(category, LogLevel::notice, message); }
    void error(std::string_view category, std::string_view message) { log(category, LogLevel::error, message); }

    // Debug lines are written only while enabled ("Tilio.debugLogging.enabled").
    bool debugEnabled() const { return debugEnabled_.load(std::memory_order_relaxed); }
    void setDebugEnabled(bool enabled) { debugEnabled_.store(enabled, std::memory_order_relaxed); }

    const std::string& subsystem() const { return subsystem_; }
    std::filesystem::path file() const;
    void setFile(std::filesystem::path file);
    // Also hands every line to `sink` (tests); pass nullptr to stop.
    void setSink(std::function<void(const std::string& line)> sink);

    // When the file grows past `maxBytes` it becomes "<file>.1" (older ones
    // move up to "<file>.<keptFiles>") and a new file starts.
    void setRotation(std::uintmax_t maxBytes, int keptFiles);

    static std::string_view levelName(LogLevel level);
    // The program's log file under a Logs folder.
    static std::filesystem::path defaultFile(const std::filesystem::path& logsFolder);

    // The process's logger; the program and the helper point it at their file.
    static Logger& shared();
    static void setShared(Logger* logger);

private:
    std::string subsystem_;
    void appendLocked(const std::string& line);
    void reopenLocked();
    void rotateLocked();

    std::filesystem::path file_;
    int fd_ = -1;
    std::uintmax_t maxFileBytes_ = defaultMaxFileBytes;
    int keptFiles_ = defaultKeptFiles;
    std::function<void(const std::string&)> sink_;
    std::atomic<bool> debugEnabled_{false};
    mutable std::mutex mutex_;
};

}  // namespace tilio

// Builds the message only when debug logging is on.
#define TILIO_LOG_DEBUG(category, ...)                                         \
    do {                                                                       \
        auto& tilioLogger_ = ::tilio::Logger::shared();                        \
        if (tilioLogger_.debugEnabled()) tilioLogger_.debug(category, (__VA_ARGS__)); \
    } while (0)
