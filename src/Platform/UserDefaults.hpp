#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/PropertyList.hpp"
#include "Platform/Result.hpp"

namespace tilio {

// The program's settings: one property-list file written atomically on every
// change, registered defaults underneath, and a change notification
// (didChangeNotification on the default NotificationCenter, this object as sender)
// after every write. Typed readers return nullopt when the key is absent or
// holds another type, so every caller supplies its own default.
class UserDefaults {
public:
    static constexpr const char* didChangeNotification = "NSUserDefaultsDidChangeNotification";
    static constexpr const char* domain = "com.brenvik.Tilio";

    // An empty path keeps the settings in memory only (tests).
    explicit UserDefaults(std::filesystem::path file = {});

    void registerDefaults(const PlistDictionary& defaults);

    std::optional<PlistValue> object(const std::string& key) const;
    std::optional<bool> boolValue(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::optional<std::int64_t> integer(const std::string& key) const;
    std::optional<double> number(const std::string& key) const;
    std::optional<PlistData> data(const std::string& key) const;

    bool boolForKey(const std::string& key, bool fallback) const { return boolValue(key).value_or(fallback); }
    std::string stringForKey(const std::string& key, const std::string& fallback) const {
        return string(key).value_or(fallback);
    }

    void set(const std::string& key, PlistValue value);
    void remove(const std::string& key);

    // Everything stored (registered defaults not included).
    PlistDictionary persistentValues() const;
    const std::filesystem::path& file() const { return file_; }
    // The last write's outcome; failures are logged as well.
    Status lastWriteStatus() const;

    // The process's settings; the program points it at the user's file, tests at their own.
    static UserDefaults& standard();
    static void setStandard(UserDefaults* defaults);

private:
    void load();
    Status write(const PlistDictionary& snapshot);
    void changed();

    std::filesystem::path file_;
    mutable std::recursive_mutex mutex_;
    PlistDictionary values_;
    PlistDictionary registered_;
    Status lastWrite_;
};

}  // namespace tilio
