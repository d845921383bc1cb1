/*
 * Holds settings as a property-list dictionary loaded from one file, with registered defaults
 * behind the stored values, and writes the whole dictionary back after each change. load runs once
 * from the constructor: a missing file starts empty, a damaged one is renamed aside, and one that
 * could not be read blocks every later write so that it is not overwritten. change edits the
 * values under mutex_ and bumps generation_. writeLatest then saves a snapshot under writeMutex_,
 * and change posts didChangeNotification. standard() returns the instance given to setStandard,
 * else one made on first use in the user's preferences folder.
 */
#include "Platform/UserDefaults.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/UserFolders.hpp"
#include "Platform/Logger.hpp"
#include "Platform/NotificationCenter.hpp"

namespace tilio {

namespace {

// The instance given to setStandard; the destructor clears it only while it still points at that
// instance.
std::atomic<UserDefaults*> gStandard{nullptr};

// "20261214T135357Z": sortable, and free of characters other file systems refuse.
std::string compactUtcNow() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    // gmtime_r gives UTC, so stamps do not depend on the local time zone.
    gmtime_r(&now, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &tm);
    return buffer;
}

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    // An empty path makes an in-memory store: nothing is loaded, and writeLatest marks each change
    // saved without writing a file.
    if (!file_.empty()) load();
}

UserDefaults::~UserDefaults() {
    UserDefaults* self = this;
    gStandard.compare_exchange_strong(self, nullptr);
}

void UserDefaults::load() {
    std::error_code ec;
    auto status = std::filesystem::status(file_, ec);
    if (ec || status.type() == std::filesystem::file_type::not_found) {
        // A missing file is a normal first run. Any other error blocks writes, since the file may
        // hold settings that could not be seen.
        if (ec && ec != std::errc::no_such_file_or_directory) {
            writeBlocked_ = "cannot inspect " + file_.string() + ": " + ec.message();
            Logger::shared().error(logCategory, *writeBlocked_);
        }
        return;
    }
    auto bytes = AtomicFile::read(file_, PropertyList::defaultMaxBytes);
    if (!bytes) {
        // Oversized files are damaged; anything else (permissions, I/O) is left alone.
        std::error_code sizeError;
        // Only a size that can be read and exceeds defaultMaxBytes counts as damage.
        auto size = std::filesystem::file_size(file_, sizeError);
        if (!sizeError && size > PropertyList::defaultMaxBytes) {
            moveAside(bytes.error().message);
        } else {
            writeBlocked_ = bytes.error().message;
            Logger::shared().error(logCategory, "Settings not loaded, and will not be saved: " + *writeBlocked_);
        }
        return;
    }
    auto parsed = PropertyList::parse(std::string_view(*bytes));
    if (!parsed) {
        moveAside(parsed.error().message);
        return;
    }
    auto* dictionary = parsed->get<PlistDictionary>();
    if (!dictionary) {
        moveAside("the property list is not a dictionary");
        return;
    }
    // Only a dictionary replaces values_; each failure above leaves it empty.
    values_ = std::move(*dictionary);
}

void UserDefaults::moveAside(const std::string& reason) {
    const std::string stamp = compactUtcNow();
    std::filesystem::path aside;
    for (int attempt = 1; attempt < 100; ++attempt) {
        std::string name = file_.filename().string() + ".damaged-" + stamp;
        if (attempt > 1) name += "-" + std::to_string(attempt);
        aside = file_.parent_path() / name;
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(aside, ec))) break;
    }
    std::error_code ec;
    std::filesystem::rename(file_, aside, ec);
    // A file that stays in place would be overwritten by the next save, so writes are blocked
    // instead.
    if (ec) {
        writeBlocked_ = "the damaged settings file " + file_.string() + " could not be moved aside: " + ec.message();
        Logger::shared().error(logCategory, "Settings file is damaged (" + reason + "); " + *writeBlocked_);
        return;
    }
    // values_ stays empty, and the next change writes a fresh file at the old path.
    Logger::shared().error(logCategory, "Settings file " + file_.string() + " is damaged (" + reason +
                                            "); moved it to " + aside.string() + " and started with empty settings");
}

void UserDefaults::registerDefaults(const PlistDictionary& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults) {
        // A null value withdraws a registered default instead of storing null.
        if (value.isNull()) registered_.erase(key);
        else registered_.insert_or_assign(key, value);
    }
}

std::optional<PlistValue> UserDefaults::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    // A stored value hides any registered default for the same key.
    if (auto it = values_.find(key); it != values_.end()) return it->second;
    if (auto it = registered_.find(key); it != registered_.end()) return it->second;
    return std::nullopt;
}

std::optional<bool> UserDefaults::boolValue(const std::string& key) const {
    auto value = object(key);
    // A value of another type reads as nullopt rather than being converted.
    if (auto* b = value ? value->get<bool>() : nullptr) return *b;
    return std::nullopt;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    auto value = object(key);
    if (auto* s = value ? value->get<std::string>() : nullptr) return std::move(*s);
    return std::nullopt;
}

std::optional<std::int64_t> UserDefaults::integer(const std::string& key) const {
    auto value = object(key);
    if (auto* i = value ? value->get<std::int64_t>() : nullptr) return *i;
    return std::nullopt;
}

std::optional<double> UserDefaults::number(const std::string& key) const {
    auto value = object(key);
    if (!value) return std::nullopt;
    // number alone converts: int64 and uint64 values are widened to double.
    if (auto* d = value->get<double>()) return *d;
    if (auto* i = value->get<std::int64_t>()) return static_cast<double>(*i);
    if (auto* u = value->get<std::uint64_t>()) return static_cast<double>(*u);
    return std::nullopt;
}

std::optional<PlistData> UserDefaults::data(const std::string& key) const {
    auto value = object(key);
    if (auto* d = value ? value->get<PlistData>() : nullptr) return std::move(*d);
    return std::nullopt;
}

void UserDefaults::set(const std::string& key, PlistValue value) { change(key, std::move(value)); }

void UserDefaults::remove(const std::string& key) { change(key, PlistValue()); }

void UserDefaults::change(const std::string& key, PlistValue value) {
    {
        std::lock_guard lock(mutex_);
        // A null value removes the key, which remove() relies on.
        if (value.isNull()) values_.erase(key);
        else values_.insert_or_assign(key, std::move(value));
        // Each change gets a new generation, which writeLatest compares with the one it last
        // wrote.
        ++generation_;
    }
    writeLatest();
    // The post happens after mutex_ is released, so observers may call the getters.
    NotificationCenter::defaultCenter().post(didChangeNotification, this);
}

// Writes whatever is newest; a writer that finds its change already on disk
// (written by another thread meanwhile) skips the write.
void UserDefaults::writeLatest() {
    // writeMutex_ serialises saves, so two snapshots never race to the file.
    std::lock_guard writeLock(writeMutex_);
    PlistDictionary snapshot;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        // Example: threads A and B bump the generation to 5 and 6; whichever saves first snapshots
        // 6, and the other then finds 6 already written and returns.
        if (generation_ == writtenGeneration_) return;
        generation = generation_;
        if (file_.empty()) {
            writtenGeneration_ = generation;
            lastWrite_ = Status::success();
            return;
        }
        // A blocked write still advances writtenGeneration_, so the failure is logged once per
        // change rather than retried.
        if (writeBlocked_) {
            writtenGeneration_ = generation;
            lastWrite_ = Status::failure("Settings not saved: " + *writeBlocked_);
            Logger::shared().error(logCategory, lastWrite_.error().message);
            return;
        }
        // The file is written from this copy without holding mutex_, so reads and changes can go
        // on meanwhile.
        snapshot = values_;
    }
    // Mode 0600 keeps the settings file readable only by its owner.
    Status status = AtomicFile::write(file_, PropertyList::toXml(PlistValue(std::move(snapshot))), true, 0600);
    if (!status) Logger::shared().error(logCategory, "Cannot save settings: " + status.error().message);
    std::lock_guard lock(mutex_);
    // Recorded even when the write failed; the next change tries again with a fresh snapshot.
    writtenGeneration_ = generation;
    lastWrite_ = status;
}

PlistDictionary UserDefaults::persistentValues() const {
    std::lock_guard lock(mutex_);
    return values_;
}

Status UserDefaults::lastWriteStatus() const {
    std::lock_guard lock(mutex_);
    return lastWrite_;
}

UserDefaults& UserDefaults::standard() {
    if (UserDefaults* set = gStandard.load()) return *set;
    // Made on first use, and used only while no instance has been set.
    static UserDefaults fallback(UserFolders::current().preferences() / (std::string(domain) + ".plist"));
    return fallback;
}

void UserDefaults::setStandard(UserDefaults* defaults) { gStandard.store(defaults); }

}  // namespace tilio
