#include "Services/TilioDatabase.hpp"

#include <cerrno>

#include "Models/TilioData.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Logger.hpp"
#include "Platform/Scheduler.hpp"
#include "Platform/UserFolders.hpp"
#include "Services/LayoutFileWriter.hpp"
#include "Stores/ParentLinkRepair.hpp"

namespace tilio {

namespace {
constexpr const char* logCategory = "Layout";

bool isLayout(std::string_view bytes) { return TilioData::decode(bytes).ok(); }
}  // namespace

std::filesystem::path TilioDatabase::defaultDatabaseURL() {
    return UserFolders::current().applicationSupport() / "Tilio" / "pages.json";
}

TilioDatabase::TilioDatabase(std::filesystem::path databaseURL, Scheduler* scheduler, const Clock* clock)
    : databaseURL_(std::move(databaseURL)),
      writer_(LayoutFileWriter::forFile(databaseURL_)),
      scheduler_(scheduler),
      clock_(clock ? clock : &SystemClock::shared()) {}

Scheduler& TilioDatabase::scheduler() const { return scheduler_ ? *scheduler_ : Scheduler::main(); }

std::vector<LaunchPage> TilioDatabase::load(const std::filesystem::path& file, LayoutFileWriter& writer) {
    auto identity = LayoutFileWriter::identityOf(file);
    if (!identity) return {};
    auto bytes = AtomicFile::read(file, maxFileBytes, TilioData::parsePadding);
    if (!bytes) {
        Logger::shared().error(logCategory, "Reading the layout failed: " + bytes.error().message);
        return {};
    }
    auto data = TilioData::decode(*bytes, JsonDateEncoding::secondsSinceReferenceDate,
                                  bytes->capacity() - bytes->size());
    writer.noteLoaded(*identity, data.ok());
    if (!data) {
        Logger::shared().error(logCategory, "The layout file " + file.string() + " does not hold a layout (" +
                                                data.error().message + "); reading it as empty.");
        return {};
    }
    if (auto repaired = ParentLinkRepair::repair(data->pages))
        Logger::shared().notice(logCategory, std::to_string(repaired) +
                                                 " item(s) of the layout had a parent that is not on their page or "
                                                 "lies in a cycle; they are shown as root items.");
    return std::move(data->pages);
}

std::vector<LaunchPage> TilioDatabase::loadPages() const { return load(databaseURL_, *writer_); }

void TilioDatabase::loadPagesAsync(std::function<void(std::vector<LaunchPage>)> done) const {
    scheduler().background(
        TaskPriority::userInitiated, [file = databaseURL_, writer = writer_] { return load(file, *writer); },
        std::move(done));
}

Status TilioDatabase::savePages(const std::vector<LaunchPage>& pages) const {
    const std::uint64_t generation = writer_->nextGeneration();
    return writer_->write(generation, TilioData{pages}.encode(), *clock_, isLayout).status;
}

void TilioDatabase::savePagesAsync(std::vector<LaunchPage> pages, std::function<void(Status)> done) const {
    const std::uint64_t generation = writer_->nextGeneration();
    scheduler().background(
        TaskPriority::utility,
        [writer = writer_, clock = clock_, generation, data = TilioData{std::move(pages)}] {
            return writer->write(generation, data.encode(), *clock, isLayout).status;
        },
        [done = std::move(done)](Status status) {
            if (done) done(std::move(status));
        });
}

}  // namespace tilio
