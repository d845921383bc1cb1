/*
 * Writes files atomically through a temporary beside the target and reads them into
 * caller-supplied storage. The byte-string write wraps the producer form, which hands `produce` a
 * Sink that pipes each piece into the temporary; only after the producer succeeds is the temporary
 * flushed, closed and renamed over the target. removeStaleTemporaryFiles() finds leftovers by the
 * same name pattern. The string read() builds on the storage-callback read(), which grows by
 * asking for a larger block and copying.
 */
#include "Platform/Files/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace tilio {

namespace {
std::string errnoText() { return std::strerror(errno); }

// ".<name>.tmp-" followed by the six characters mkostemp() puts in place of XXXXXX.
std::string temporaryPrefix(const std::filesystem::path& target) { return "." + target.filename().string() + ".tmp-"; }

// Only names of exactly the prefix plus six ASCII letters or digits match: for "tiles.json",
// ".tiles.json.tmp-a1B2c3" matches but ".tiles.json.tmp-old" does not.
bool isTemporaryName(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
    for (char c : name.substr(prefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Closes a descriptor on every path out.
struct FdGuard {
    int fd;
    ~FdGuard() {
        if (fd >= 0) ::close(fd);
    }
};
}  // namespace

Status AtomicFile::write(const std::filesystem::path& target, std::string_view bytes, bool createParent,
                         unsigned mode) {
    return write(
        target,
        [bytes](const Sink& sink) {
            sink(bytes);
            return Status::success();
        },
        createParent, mode);
}

Status AtomicFile::write(const std::filesystem::path& target, const std::function<Status(const Sink&)>& produce,
                         bool createParent, unsigned mode) {
    const auto parent = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    std::error_code ec;
    if (createParent) {
        std::filesystem::create_directories(parent, ec);
        if (ec) return Status::failure("cannot create " + parent.string() + ": " + ec.message());
    }
    std::string pattern = (parent / (temporaryPrefix(target) + "XXXXXX")).string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return Status::failure("cannot create a temporary file in " + parent.string() + ": " + errnoText());
    FdGuard guard{fd};
    auto fail = [&](const std::string& what, const std::string& reason) {
        std::string message = what + " " + pattern + ": " + reason;
        ::unlink(pattern.c_str());
        return Status::failure(message);
    };
    ::fchmod(fd, mode);
    std::string writeError;
    // The first write error is kept and every later piece is refused, so the producer gets false
    // and can stop early.
    const Sink sink = [&](std::string_view piece) {
        if (!writeError.empty()) return false;
        std::size_t written = 0;
        while (written < piece.size()) {
            ssize_t n = ::write(fd, piece.data() + written, piece.size() - written);
            if (n < 0) {
                if (errno == EINTR) continue;
                writeError = errnoText();
                return false;
            }
            written += static_cast<std::size_t>(n);
        }
        return true;
    };
    Status produced = produce(sink);
    // A write error is reported even when the producer returned success.
    if (!writeError.empty()) return fail("cannot write", writeError);
    // A producer failure removes the temporary and returns the producer's own status unchanged;
    // the guard closes the descriptor.
    if (!produced) {
        ::unlink(pattern.c_str());
        return produced;
    }
    if (::fsync(fd) != 0) return fail("cannot flush", errnoText());
    if (::close(fd) != 0) {
        guard.fd = -1;
        return fail("cannot close", errnoText());
    }
    guard.fd = -1;
    if (::rename(pattern.c_str(), target.c_str()) != 0)
        return fail("cannot rename over " + target.string() + ":", errnoText());
    return Status::success();
}

std::size_t AtomicFile::removeStaleTemporaryFiles(const std::filesystem::path& target,
                                                  std::chrono::system_clock::time_point cutoff) {
    const auto parent = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    const std::string prefix = temporaryPrefix(target);
    // Times are compared in whole seconds: only files whose modification second lies strictly
    // before the cutoff's are removed.
    const auto cutoffSeconds = std::chrono::duration_cast<std::chrono::seconds>(cutoff.time_since_epoch()).count();
    std::size_t removed = 0;
    std::error_code ec;
    // An error while listing ends the scan quietly; the count covers only the files actually
    // removed.
    for (std::filesystem::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& path = it->path();
        if (!isTemporaryName(path.filename().native(), prefix)) continue;
        struct stat info {};
        // lstat, so a symbolic link with a matching name is skipped rather than followed; only
        // regular files are deleted.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (info.st_mtim.tv_sec >= cutoffSeconds) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

Result<std::string> AtomicFile::read(const std::filesystem::path& path, std::size_t maxBytes,
                                     std::size_t spareCapacity) {
    std::string bytes;
    std::string previous;  // the block the bytes read so far are copied from when the file grew
    auto text = read(path, maxBytes, [&](std::size_t size) {
        // The old block stays alive in `previous` because the reader copies out of the old buffer
        // after it has asked for the new one.
        previous.swap(bytes);
        bytes = std::string();
        // Past the string's own small buffer, whose bytes would move with the swap above: a block on
        // the heap stays where it is while `previous` holds it.
        bytes.reserve(std::max(size + spareCapacity, std::string().capacity() + 1));
        bytes.resize(size);
        return bytes.data();
    });
    if (!text) return Result<std::string>::failure(text.error().message);
    // The returned view lies in `bytes`, the last block handed out, so trimming it to the view's
    // length gives the text and keeps the spare capacity reserved.
    bytes.resize(text->size());
    return bytes;
}

Result<std::string_view> AtomicFile::read(const std::filesystem::path& path, std::size_t maxBytes,
                                          const std::function<char*(std::size_t)>& storage) {
    using Text = Result<std::string_view>;
    // Non-blocking open: a named pipe in the file's place must not hang the reader.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Text::failure("cannot open " + path.string() + ": " + errnoText());
    FdGuard guard{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return Text::failure("cannot read " + path.string());
    // Once the file is known to be regular, the next line restores blocking reads.
    if (!S_ISREG(info.st_mode)) return Text::failure(path.string() + " is not a regular file");
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto tooLarge = [&] { return Text::failure(path.string() + " is larger than " + std::to_string(maxBytes) + " bytes"); };
    if (static_cast<std::size_t>(info.st_size) > maxBytes) return tooLarge();
    auto noRoom = [&] { return Text::failure("no memory to read " + path.string() + " into"); };
    // One byte beyond the size shows the end without growing the buffer (and touching twice its pages).
    std::size_t capacity = std::min(maxBytes + 1, static_cast<std::size_t>(info.st_size) + 1);
    // For a 1000-byte file under a 4096-byte cap this asks for 1001 bytes; reads of 1000 and then
    // 0 end the loop without growing.
    char* buffer = storage(capacity);
    if (!buffer) return noRoom();
    std::size_t done = 0;
    while (true) {
        if (done == capacity) {
            // A filled buffer already at maxBytes + 1 means the file is over the cap; the check
            // after the loop reports it.
            if (capacity >= maxBytes + 1) break;
            // Growth is double plus 4096, held to maxBytes + 1: from 1001 bytes it goes to 6098.
            const std::size_t grown = std::min(maxBytes + 1, capacity * 2 + 4096);
            char* larger = storage(grown);
            if (!larger) return noRoom();
            // Only the bytes read so far are copied, and the old block must still be valid here.
            std::memcpy(larger, buffer, done);
            buffer = larger;
            capacity = grown;
        }
        ssize_t n = ::read(fd, buffer + done, capacity - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Text::failure("cannot read " + path.string() + ": " + errnoText());
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done > maxBytes) return tooLarge();
    return std::string_view(buffer, done);
}

}  // namespace tilio
