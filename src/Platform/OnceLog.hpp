#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace tilio {

// Logs an error once for each key, from any thread: a failure that recurs at
// every try is worth one line.
class OnceLog {
public:
    explicit OnceLog(std::string category) : category_(std::move(category)) {}

    // Logs `message` unless something was logged for `key` before; true when it was logged.
    bool error(const std::string& key, std::string_view message);

private:
    std::string category_;
    std::mutex mutex_;
    std::set<std::string> keys_;
};

}  // namespace tilio
