#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "Models/LaunchPage.hpp"
#include "Platform/Result.hpp"
#include "Services/LayoutFileWriter.hpp"

namespace tilio {

class Clock;
class Scheduler;

// Reads and writes the layout file. Reading never fails as far as the caller
// sees: a missing, unreadable or undecodable file reads as no pages (logged).
// A save replaces the whole file atomically; a failure leaves the previous
// file in place, is logged, and is returned to the caller, never shown.
// Saves of every instance in the process go through one ordered writer per
// file (LayoutFileWriter): an older snapshot never replaces a newer one, and
// a file that did not decode is kept aside before it is first replaced.
class TilioDatabase {
public:
    // UserFolders::current()/Library/Application Support/Tilio/pages.json.
    static std::filesystem::path defaultDatabaseURL();

    // `scheduler` null: Scheduler::main() at the time of each background call.
    // `clock` null: the system clock (names of kept-aside files).
    explicit TilioDatabase(std::filesystem::path databaseURL = defaultDatabaseURL(), Scheduler* scheduler = nullptr,
                           const Clock* clock = nullptr);

    const std::filesystem::path& databaseURL() const { return databaseURL_; }

    std::vector<LaunchPage> loadPages() const;
    // Loads in a user-initiated background task; `done` runs on the main queue.
    void loadPagesAsync(std::function<void(std::vector<LaunchPage>)> done) const;

    Status savePages(const std::vector<LaunchPage>& pages) const;
    // Takes the snapshot now, writes it in a utility background task; `done`
    // (optional) runs on the main queue with the outcome. A snapshot that a
    // newer save overtook is dropped and reported as success.
    void savePagesAsync(std::vector<LaunchPage> pages, std::function<void(Status)> done = {}) const;

    // The largest layout read, and written: a save beyond it fails.
    static constexpr std::size_t maxFileBytes = LayoutFileWriter::maxFileBytes;

private:
    static std::vector<LaunchPage> load(const std::filesystem::path& file, LayoutFileWriter& writer);
    Scheduler& scheduler() const;

    std::filesystem::path databaseURL_;
    std::shared_ptr<LayoutFileWriter> writer_;
    Scheduler* scheduler_;
    const Clock* clock_;
};

}  // namespace tilio
