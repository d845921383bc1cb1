#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/FileIdentity.hpp"
#include "Platform/Result.hpp"
#include "Platform/Scheduling/Clock.hpp"

namespace tilio {

// The one writer of a layout file in this process. Every save, from any
// TilioDatabase and any thread, takes a generation number when its snapshot
// is taken and writes through here, one at a time: a snapshot older than the
// one last written is dropped, so a late background save never replaces a
// newer synchronous one. Before the first write replaces a file that does not
// decode, that file is kept aside as "<name>.damaged-<UTC time>". A write
// that succeeds removes temporary files of the same file that writers killed
// mid-save left behind more than a minute ago.
class LayoutFileWriter {
public:
    enum class Outcome { written, superseded, failed };
    struct WriteResult {
        Outcome outcome = Outcome::written;
        Status status;
    };

    // The writer of `file` (made absolute and lexically normal); one per path for the process's life.
    static std::shared_ptr<LayoutFileWriter> forFile(const std::filesystem::path& file);

    const std::filesystem::path& file() const { return file_; }

    // Stamps a snapshot taken now; later stamps are newer.
    std::uint64_t nextGeneration() { return ++generations_; }

    // Writes the text `encode` hands to the sink atomically unless a newer
    // snapshot was already written; text beyond maxFileBytes is refused as it
    // comes. `isDecodable` tells whether the bytes of an unknown file on disk are a layout.
    WriteResult write(std::uint64_t generation, const std::function<void(const AtomicFile::Sink&)>& encode,
                      const Clock& clock, bool (*isDecodable)(std::string_view bytes));

    // A load read the file whose identity was taken just before reading, and
    // could (or could not) decode it.
    using Identity = FileIdentity;

    // Keeps the bytes of the current `file` beside it as "<name>.<label>-<UTC
    // time>" (a number added when that is taken), so the next atomic write
    // leaves them there: a hard link to a plain file, else (a symbolic link,
    // a file system without hard links) a copy. An empty path when there is
    // no file; when no copy can be made either, the file is moved there when
    // `orMove`, else it fails. `link` stands in for link(2) in tests.
    using LinkCall = int (*)(const char* existing, const char* newName);
    static Result<std::filesystem::path> keepAside(const std::filesystem::path& file, const std::string& label,
                                                   Clock::WallTime time, bool orMove, LinkCall link = nullptr);
    // Removes all but the `count` newest files keepAside made of `file` under
    // `label`; any other file stays. `justKept`, the copy just made, is always
    // among them, as a clock once set ahead leaves names that pass for newer;
    // the others are ordered by the time and number in their names, when each
    // was kept. Their modification times say nothing of that: a copy is a link
    // to the file it kept, whose time a restore from a backup may have set anywhere.
    static void keepNewestAside(const std::filesystem::path& file, const std::string& label, std::size_t count,
                                const std::filesystem::path& justKept = {});
    void noteLoaded(const Identity& identity, bool decodable);

    // The largest layout file read back; larger text is never written.
    static constexpr std::size_t maxFileBytes = 64 * 1024 * 1024;

private:
    explicit LayoutFileWriter(std::filesystem::path file) : file_(std::move(file)) {}
    Status keepDamagedFileAside(const Clock& clock, bool (*isDecodable)(std::string_view));

    const std::filesystem::path file_;
    std::atomic<std::uint64_t> generations_{0};
    std::mutex writeMutex_;  // held for a whole write
    std::mutex stateMutex_;  // guards the two fields below
    std::uint64_t lastWritten_ = 0;
    std::optional<Identity> knownGood_;
};

}  // namespace tilio
