/*
 * Records each key in a set under a mutex and logs through the shared logger only when the key is
 * inserted for the first time.
 */
#include "Platform/OnceLog.hpp"

#include "Platform/Logger.hpp"

namespace tilio {

bool OnceLog::error(const std::string& key, std::string_view message) {
    {
        std::lock_guard lock(mutex_);
        if (!keys_.insert(key).second) return false;
    }
    Logger::shared().error(category_, message);
    return true;
}

}  // namespace tilio
