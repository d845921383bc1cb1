#include "Services/TilioDatabase.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>

#include "Models/ParentLinkRepair.hpp"
#include "Models/TilioData.hpp"
#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/FileIdentity.hpp"
#include "Platform/Files/UserFolders.hpp"
#include "Platform/Logger.hpp"
#include "Platform/Memory/HeapRunway.hpp"
#include "Platform/Memory/ScratchArena.hpp"
#include "Platform/Scheduling/Clock.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Services/LayoutFileWriter.hpp"

namespace tilio {

namespace {
constexpr const char* databaseLog = "Layout";

bool isLayout(std::string_view bytes) { return TilioData::decode(bytes).ok(); }

// The file's text in `arena`, or in `spilled` when the arena has no room (the
// file grew since it was measured); followed by the padding the parser reads.
Result<std::string_view> readText(const std::filesystem::path& file, ScratchArena& arena, std::string& spilled) {
    bool arenaFull = false;
    auto text = AtomicFile::read(file, TilioDatabase::maxFileBytes, [&](std::size_t size) {
        char* block = size < arena.remaining() ? arena.allocate<char>(size + TilioData::parsePadding) : nullptr;
        arenaFull = !block;
        return block;
    });
    if (!arenaFull) return text;
    auto bytes = AtomicFile::read(file, TilioDatabase::maxFileBytes, TilioData::parsePadding);
    if (!bytes) return Result<std::string_view>::failure(bytes.error().message);
    spilled = std::move(*bytes);
    return std::string_view(spilled);
}

// The layout text in pieces, never whole in memory.
std::function<void(const AtomicFile::Sink&)> encoder(const std::vector<LaunchPage>& pages) {
    return [&pages](const AtomicFile::Sink& sink) { TilioData::encode(pages, sink); };
}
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
    auto identity = FileIdentity::of(file);
    if (!identity) return {};
    // The text and the parser's buffers lie in one arena of huge pages, given
    // back once the pages are decoded: touching that much fresh memory in
    // small pages costs more than the parse itself.
    const std::size_t expected = std::min(static_cast<std::size_t>(std::max<off_t>(identity->size, 0)), maxFileBytes);
    ScratchArena arena(expected + 1 + TilioData::parsePadding + TilioData::decodeArenaBytes(expected + 1));
    std::string spilled;
    auto text = readText(file, arena, spilled);
    if (!text) {
        Logger::shared().error(databaseLog, "Reading the layout failed: " + text.error().message);
        return {};
    }
    // The first load of a process (start-up) lays the decoded items on fresh
    // huge pages of the heap rather than hundreds of small ones; later loads
    // reuse what the layout before them freed.
    static std::atomic<bool> firstLoad{true};
    std::optional<HeapRunway> runway;
    if (firstLoad.exchange(false)) runway.emplace(TilioData::decodedHeapBytes(text->size()));
    auto data = TilioData::decode(*text, arena);
    writer.noteLoaded(*identity, data.ok());
    if (!data) {
        Logger::shared().error(databaseLog, "The layout file " + file.string() + " does not hold a layout (" +
                                                data.error().message + "); reading it as empty.");
        return {};
    }
    if (auto repaired = ParentLinkRepair::repair(data->pages))
        Logger::shared().notice(databaseLog, std::to_string(repaired) +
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
    return writer_->write(generation, encoder(pages), *clock_, isLayout).status;
}

void TilioDatabase::savePagesAsync(std::vector<LaunchPage> pages, std::function<void(Status)> done) const {
    const std::uint64_t generation = writer_->nextGeneration();
    scheduler().background(
        TaskPriority::utility,
        [writer = writer_, clock = clock_, generation, data = TilioData{std::move(pages)}] {
            return writer->write(generation, encoder(data.pages), *clock, isLayout).status;
        },
        [done = std::move(done)](Status status) {
            if (done) done(std::move(status));
        });
}

}  // namespace tilio
