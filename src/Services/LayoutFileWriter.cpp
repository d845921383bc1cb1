/*
 * Keeps one writer for each normalized path, shared through forFile, and saves layouts through
 * AtomicFile. Inside the write callback, once the new bytes are out, keepDamagedFileAside looks at
 * the file being replaced. Unless its identity matches the last one known to decode, or it decodes
 * now, it is kept beside the file under a UTC-stamped, numbered name by keepAside, which tries a
 * hard link, then a copy, then a rename. keepNewestAside trims such kept files to a count.
 * knownGood_ and lastWritten_ are shared under stateMutex_, while writeMutex_ serializes whole
 * saves.
 */
#include "Services/LayoutFileWriter.hpp"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Logger.hpp"

namespace tilio {

namespace {
constexpr const char* writerLog = "Layout";

// Produces the 16-character form keptOrder checks: digits, 'T' at index 8, 'Z' at index 15, always
// in UTC, so the stamps sort in time order as plain strings.
std::string compactUtcTime(Clock::WallTime time) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d%02d%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

// Copies the bytes `from` holds (through a symbolic link) into the new file
// `to`; an errno, EEXIST when `to` is taken. A failed copy leaves no file.
int copyInto(const std::filesystem::path& from, const std::string& to) {
    // open follows a symbolic link, so the target's bytes are copied, and fstat checks the very
    // file that is read.
    FileDescriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!in || ::fstat(in.get(), &info) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return EINVAL;
    // O_EXCL turns a taken name into EEXIST, which keepAside skips past; the 0666 mask keeps only
    // the source's read and write bits.
    FileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 0666));
    if (!out) return errno;
    int error = 0;
    for (;;) {
        // With a null offset, sendfile advances the input position itself; a return of 0 is end of
        // file, and EINTR is retried.
        ssize_t sent = ::sendfile(out.get(), in.get(), nullptr, 1 << 24);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0) error = errno;
        if (sent <= 0) break;
    }
    // The copy is synced before it is reported as kept, and an error from close counts too.
    if (!error && ::fsync(out.get()) != 0) error = errno;
    if (::close(out.release()) != 0 && !error) error = errno;
    // A partial copy is removed, so no truncated file passes for a kept layout.
    if (error) ::unlink(to.c_str());
    return error;
}

// "<stamp>" or "<stamp>-<n>" after the label's prefix, as keepAside names them;
// ordered by time, then number.
std::optional<std::pair<std::string, unsigned long>> keptOrder(std::string_view suffix) {
    constexpr std::size_t stampLength = 16;  // 20270115T080000Z
    if (suffix.size() < stampLength) return std::nullopt;
    for (std::size_t i = 0; i < stampLength; ++i) {
        const char c = suffix[i];
        const bool fits = i == 8 ? c == 'T' : i == 15 ? c == 'Z' : c >= '0' && c <= '9';
        if (!fits) return std::nullopt;
    }
    std::string_view number = suffix.substr(stampLength);
    // The unnumbered name ranks as number 1, matching keepAside's first attempt, which takes the
    // bare name.
    if (number.empty()) return std::pair{std::string(suffix), 1ul};
    // The tail must be "-" followed by 1 to 9 digits with no leading zero, so "-01" is not read as
    // 1 and the number fits an unsigned long.
    if (number.size() < 2 || number.size() > 10 || number[0] != '-' || number[1] == '0') return std::nullopt;
    unsigned long n = 0;
    for (char c : number.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned long>(c - '0');
    }
    return std::pair{std::string(suffix.substr(0, stampLength)), n};
}
}  // namespace

std::shared_ptr<LayoutFileWriter> LayoutFileWriter::forFile(const std::filesystem::path& file) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::shared_ptr<LayoutFileWriter>> writers;
    std::error_code ec;
    // Different spellings of one path share a writer, but the normalization is only lexical, so
    // two paths that reach the file through a symbolic link get two writers. Writers are never
    // removed from the map.
    std::filesystem::path key = std::filesystem::absolute(file, ec).lexically_normal();
    if (ec) key = file.lexically_normal();
    std::lock_guard lock(mutex);
    auto& writer = writers[key];
    if (!writer) writer.reset(new LayoutFileWriter(key));
    return writer;
}

// A load that decodes marks this identity as good, so the next save does not read the file again.
// A failed load clears the mark only if it names the same identity.
void LayoutFileWriter::noteLoaded(const Identity& identity, bool decodable) {
    std::lock_guard lock(stateMutex_);
    if (decodable)
        knownGood_ = identity;
    else if (knownGood_ == identity)
        knownGood_.reset();
}

Status LayoutFileWriter::keepDamagedFileAside(const Clock& clock, bool (*isDecodable)(std::string_view)) {
    auto identity = FileIdentity::of(file_);
    // A missing or empty file has nothing worth keeping.
    if (!identity || identity->size == 0) return Status::success();
    {
        std::lock_guard lock(stateMutex_);
        if (knownGood_ == identity) return Status::success();
    }
    struct stat info {};
    // A directory or other non-regular file is left where it is.
    if (::stat(file_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return Status::success();
    auto bytes = AtomicFile::read(file_, maxFileBytes);
    std::string reason;
    // A read failure counts as damage, with the read's message as the reason.
    if (!bytes)
        reason = bytes.error().message;
    else if (isDecodable(*bytes)) {
        std::lock_guard lock(stateMutex_);
        // Remembering the identity spares the next save from reading the same file again.
        knownGood_ = identity;
        return Status::success();
    } else {
        reason = "it does not hold a layout";
    }

    // With orMove set, a file that can be neither linked nor copied is renamed away rather than
    // lost.
    auto aside = keepAside(file_, "damaged", clock.wallNow(), /*orMove=*/true);
    // The failure goes back to the write callback, and write then reports the save as failed.
    if (!aside) return Status::failure(aside.error().message);
    Logger::shared().error(writerLog, "The layout file " + file_.string() + " could not be read (" + reason +
                                            "); it was kept as " + aside->string() + " before being replaced.");
    return Status::success();
}

Result<std::filesystem::path> LayoutFileWriter::keepAside(const std::filesystem::path& file, const std::string& label,
                                                          Clock::WallTime time, bool orMove, LinkCall link) {
    using Kept = Result<std::filesystem::path>;
    std::error_code ec;
    // An empty path means there was no file and nothing was kept.
    if (!std::filesystem::exists(file, ec)) return std::filesystem::path();
    // A symbolic link is never linked: a second link would show whatever its
    // target holds later, not the bytes being replaced.
    struct stat info {};
    const bool symbolicLink = ::lstat(file.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    const std::string stamp = compactUtcTime(time);
    const std::string base = file.string() + "." + label + "-" + stamp;
    // Numbers go on past every copy of this second, so a copy never takes the
    // name of an older one removed meanwhile and passes for the oldest.
    unsigned long first = 1;
    const std::string prefix = file.filename().string() + "." + label + "-";
    // Example: if "<prefix><stamp>" and "<prefix><stamp>-3" already exist, they rank as 1 and 3,
    // so first becomes 4.
    for (std::filesystem::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        auto order = keptOrder(std::string_view(name).substr(prefix.size()));
        if (order && order->first == stamp) first = std::max(first, order->second + 1);
    }
    // Up to 1000 numbers are tried past the highest one found.
    for (unsigned long attempt = first; attempt < first + 1000; ++attempt) {
        std::string aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        int linkError = EPERM;
        // A hard link keeps the old bytes without copying them. A symbolic link gets EPERM here
        // and goes on to be copied instead. A given `link` replaces ::link.
        if (!symbolicLink) linkError = (link ? link : ::link)(file.c_str(), aside.c_str()) == 0 ? 0 : errno;
        if (linkError == EEXIST) continue;
        if (linkError == 0) return std::filesystem::path(aside);
        // If linking failed but the name now exists, it was taken meanwhile, so the next number is
        // tried.
        if (std::filesystem::exists(aside, ec)) continue;
        const int copyError = copyInto(file, aside);
        if (copyError == EEXIST) continue;
        if (copyError == 0) return std::filesystem::path(aside);
        if (!orMove)
            return Kept::failure("cannot copy " + file.string() + " to " + aside + ": " + std::strerror(copyError));
        // Renaming leaves no file at the original name, which the new file then takes.
        if (::rename(file.c_str(), aside.c_str()) != 0)
            return Kept::failure("cannot keep the unreadable layout file " + file.string() + " aside: " +
                                 std::strerror(errno));
        return std::filesystem::path(aside);
    }
    return Kept::failure("cannot find a free name to keep " + file.string() + " aside");
}

// Keeps the `count` newest kept files for this label. justKept takes one place and is never
// removed. Only names keptOrder accepts, and only regular files or symbolic links (checked with
// lstat, so a link itself is removed, not its target), are considered.
void LayoutFileWriter::keepNewestAside(const std::filesystem::path& file, const std::string& label, std::size_t count,
                                       const std::filesystem::path& justKept) {
    const std::string prefix = file.filename().string() + "." + label + "-";
    std::vector<std::pair<std::pair<std::string, unsigned long>, std::filesystem::path>> kept;
    std::size_t room = count;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        auto order = keptOrder(std::string_view(name).substr(prefix.size()));
        struct stat info {};
        if (!order || ::lstat(it->path().c_str(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
            continue;
        if (!justKept.empty() && it->path().filename() == justKept.filename()) {
            if (room > 0) --room;
            continue;
        }
        kept.emplace_back(std::move(*order), it->path());
    }
    if (kept.size() <= room) return;
    // The order is newest first: the fixed-width stamps compare as strings, and then the numbers
    // compare as numbers, so -10 ranks after -9. Example: with count 3, justKept present and four
    // others, room is 2, and the two oldest are removed.
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = room; i < kept.size(); ++i) {
        if (::unlink(kept[i].second.c_str()) == 0)
            Logger::shared().info(writerLog, "Removed the older kept layout " + kept[i].second.string());
        else
            Logger::shared().error(writerLog, "The older kept layout " + kept[i].second.string() +
                                                    " could not be removed: " + std::strerror(errno));
    }
}

LayoutFileWriter::WriteResult LayoutFileWriter::write(std::uint64_t generation,
                                                      const std::function<void(const AtomicFile::Sink&)>& encode,
                                                      const Clock& clock,
                                                      bool (*isDecodable)(std::string_view bytes)) {
    // The whole save runs under writeMutex_, so saves to one file never interleave. A generation
    // lower than the last one written is dropped, while an equal generation is written again.
    std::lock_guard writeLock(writeMutex_);
    {
        std::lock_guard lock(stateMutex_);
        if (generation < lastWritten_) return {Outcome::superseded, Status::success()};
    }
    Status status = AtomicFile::write(
        file_,
        [&](const AtomicFile::Sink& sink) {
            std::size_t total = 0;
            bool tooLarge = false;
            // Once the running total passes maxFileBytes, nothing more reaches the sink and false
            // is returned to encode.
            encode([&](std::string_view piece) {
                total += piece.size();
                tooLarge = total > maxFileBytes;
                return !tooLarge && sink(piece);
            });
            if (tooLarge)
                return Status::failure("the layout takes more than the " + std::to_string(maxFileBytes) +
                                       " bytes that can be read back; the previous file is kept");
            // The file being replaced is examined once the new one is complete.
            return keepDamagedFileAside(clock, isDecodable);
        },
        /*createParent=*/true);
    if (!status) {
        Logger::shared().error(writerLog, "Saving the layout failed: " + status.error().message);
        return {Outcome::failed, status};
    }
    // Temporary files of writers killed mid-save; a minute's age keeps clear of
    // a save another process may be making right now.
    if (auto removed = AtomicFile::removeStaleTemporaryFiles(file_, clock.wallNow() - std::chrono::minutes(1)))
        Logger::shared().info(writerLog, "Removed " + std::to_string(removed) +
                                               " temporary file(s) left by an interrupted save of " + file_.string());
    // lastWritten_ and knownGood_ change only after a successful save, and the new file's identity
    // is recorded as good, so the next damage check does not read it again.
    std::lock_guard lock(stateMutex_);
    lastWritten_ = generation;
    knownGood_ = FileIdentity::of(file_);
    return {Outcome::written, status};
}

}  // namespace tilio
