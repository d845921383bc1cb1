/*
 * Collects logged lines in memory so tests can count lines containing a text. One mutex guards the
 * sink, count and clear alike.
 */
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Logger.hpp"

namespace tilio::testing {

// Makes itself the process logger for its lifetime and keeps every line.
struct LogCapture {
    Logger logger{"test"};
    std::vector<std::string> lines;
    std::mutex mutex;

    LogCapture() {
        logger.setSink([this](const std::string& line) {
            std::lock_guard guard(mutex);
            lines.push_back(line);
        });
        Logger::setShared(&logger);
    }
    // Unregisters itself before its members are destroyed, so no later log call reaches a freed
    // sink.
    ~LogCapture() { Logger::setShared(nullptr); }

    // Matches substrings, not whole lines; a line holding the text twice counts once.
    int count(const std::string& text) {
        std::lock_guard guard(mutex);
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }
    void clear() {
        std::lock_guard guard(mutex);
        lines.clear();
    }
};

}  // namespace tilio::testing
