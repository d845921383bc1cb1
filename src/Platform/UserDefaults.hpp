#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Result.hpp"
#include "Platform/Text/PropertyList.hpp"

namespace tilio {

// The program's settings: one XML property-list file replaced atomically on
// every change, registered defaults underneath, and a change notification
// (didChangeNotification on the default NotificationCenter, this object as
// sender) after every write. Typed readers return nullopt when the key is
// absent or holds another type, so every caller supplies its own default;
// only number() converts (an integer reads as a double).
//
// A file that cannot be parsed is moved aside as "<name>.damaged-<UTC time>"
// and the settings start empty; a file that exists but cannot be read (or
// moved aside) is never overwritten: writes then fail and are reported in
// lastWriteStatus(). Safe from any thread; file writes happen one at a time
// and the newest state is what ends up on disk.
class UserDefaults {
public:
    static constexpr const char* didChangeNotification = "NSUserDefaultsDidChangeNotification";
    static constexpr const char* domain = "com.brenvik.Tilio";
    static constexpr const char* logCategory = "Defaults";

    // An empty path keeps the settings in memory only (tests).
    explicit UserDefaults(std::filesystem::path file = {});
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Adds to (and replaces keys of) the registered defaults; they are not stored.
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
    double numberForKey(const std::string& key, double fallback) const { return number(key).value_or(fallback); }

    // Setting an absent value removes the key.
    void set(const std::string& key, PlistValue value);
    void remove(const std::string& key);

    // Everything stored (registered defaults not included).
    PlistDictionary persistentValues() const;
    const std::filesystem::path& file() const { return file_; }
    // The last write's outcome; failures are logged as well.
    Status lastWriteStatus() const;

    // The process's settings: the instance set last, else one on
    // "<preferences>/com.brenvik.Tilio.plist" of UserFolders::current(), made on first use.
    static UserDefaults& standard();
    static void setStandard(UserDefaults* defaults);

private:
    void load();
    void moveAside(const std::string& reason);
    void change(const std::string& key, PlistValue value);
    void writeLatest();

    const std::filesystem::path file_;
    mutable std::mutex mutex_;  // guards everything below
    PlistDictionary values_;
    PlistDictionary registered_;
    Status lastWrite_;
    std::optional<std::string> writeBlocked_;  // why the file must not be replaced
    std::uint64_t generation_ = 0;
    std::uint64_t writtenGeneration_ = 0;
    std::mutex writeMutex_;  // one file write at a time; taken before mutex_
};

}  // namespace tilio
