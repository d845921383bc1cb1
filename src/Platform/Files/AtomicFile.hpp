#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

#include "Platform/Result.hpp"

namespace tilio {

// Replaces a file in one step: the bytes go to a temporary file of their own
// in the same folder, are flushed to disk, and the temporary file is renamed
// over the target. A reader sees the old file or the new one, never a mix.
// Concurrent writers never share a temporary file; the last rename wins.
class AtomicFile {
public:
    // The parent folder must exist unless `createParent` is set.
    static Status write(const std::filesystem::path& target, std::string_view bytes, bool createParent = false,
                        unsigned mode = 0644);
    // Takes the next piece of the file's text; false once the write failed.
    using Sink = std::function<bool(std::string_view piece)>;
    // The same for text made piece by piece, never whole in memory: `produce`
    // hands the pieces to the sink in order. A failure returned by `produce`
    // gives the write up and leaves the target as it was.
    static Status write(const std::filesystem::path& target, const std::function<Status(const Sink&)>& produce,
                        bool createParent = false, unsigned mode = 0644);
    // Removes the temporary files that writes of `target` left behind when the
    // process died mid-write: only regular files named as write() names them
    // and last modified before `cutoff`. Returns how many were removed.
    static std::size_t removeStaleTemporaryFiles(const std::filesystem::path& target,
                                                 std::chrono::system_clock::time_point cutoff);
    // Reads a whole file, refusing files larger than `maxBytes`. The string's
    // capacity exceeds its size by at least `spareCapacity` bytes.
    static Result<std::string> read(const std::filesystem::path& path, std::size_t maxBytes,
                                    std::size_t spareCapacity = 0);
    // The same into the caller's memory: `storage(n)` gives n writable bytes,
    // or nullptr to give the read up. When the file grows while it is read,
    // storage is asked for more and the bytes read so far are copied over, so
    // a block given out must stay valid until the read returns.
    static Result<std::string_view> read(const std::filesystem::path& path, std::size_t maxBytes,
                                         const std::function<char*(std::size_t)>& storage);
};

}  // namespace tilio
