#include "Services/LayoutFileWriter.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Logger.hpp"

namespace tilio {

namespace {
constexpr const char* logCategory = "Layout";

std::string compactUtcTime(Clock::WallTime time) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d%02d%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}
}  // namespace

std::shared_ptr<LayoutFileWriter> LayoutFileWriter::forFile(const std::filesystem::path& file) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::shared_ptr<LayoutFileWriter>> writers;
    std::error_code ec;
    std::filesystem::path key = std::filesystem::absolute(file, ec).lexically_normal();
    if (ec) key = file.lexically_normal();
    std::lock_guard lock(mutex);
    auto& writer = writers[key];
    if (!writer) writer.reset(new LayoutFileWriter(key));
    return writer;
}

std::optional<LayoutFileWriter::Identity> LayoutFileWriter::identityOf(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    return Identity{info.st_dev, info.st_ino, info.st_size,
                    static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

void LayoutFileWriter::noteLoaded(const Identity& identity, bool decodable) {
    std::lock_guard lock(stateMutex_);
    if (decodable)
        knownGood_ = identity;
    else if (knownGood_ == identity)
        knownGood_.reset();
}

Status LayoutFileWriter::keepDamagedFileAside(const Clock& clock, bool (*isDecodable)(std::string_view)) {
    auto identity = identityOf(file_);
    if (!identity || identity->size == 0) return Status::success();
    {
        std::lock_guard lock(stateMutex_);
        if (knownGood_ == identity) return Status::success();
    }
    struct stat info {};
    if (::stat(file_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return Status::success();
    auto bytes = AtomicFile::read(file_, maxFileBytes);
    std::string reason;
    if (!bytes)
        reason = bytes.error().message;
    else if (isDecodable(*bytes)) {
        std::lock_guard lock(stateMutex_);
        knownGood_ = identity;
        return Status::success();
    } else {
        reason = "it does not hold a layout";
    }

    auto aside = keepAside(file_, "damaged", clock.wallNow(), /*orMove=*/true);
    if (!aside) return Status::failure(aside.error().message);
    Logger::shared().error(logCategory, "The layout file " + file_.string() + " could not be read (" + reason +
                                            "); it was kept as " + aside->string() + " before being replaced.");
    return Status::success();
}

Result<std::filesystem::path> LayoutFileWriter::keepAside(const std::filesystem::path& file, const std::string& label,
                                                          Clock::WallTime time, bool orMove) {
    using Kept = Result<std::filesystem::path>;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::filesystem::path();
    // A hard link keeps the old bytes under the new name without ever
    // replacing an existing file; the atomic write then swaps in the new file.
    const std::string base = file.string() + "." + label + "-" + compactUtcTime(time);
    for (int attempt = 1; attempt < 1000; ++attempt) {
        std::string aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        int linked = ::link(file.c_str(), aside.c_str());
        if (linked != 0 && errno == EEXIST) continue;
        if (linked != 0) {
            const int linkError = errno;
            if (std::filesystem::exists(aside, ec)) continue;
            if (!orMove)
                return Kept::failure("cannot keep " + file.string() + " as " + aside + ": " + std::strerror(linkError));
            if (::rename(file.c_str(), aside.c_str()) != 0)
                return Kept::failure("cannot keep the unreadable layout file " + file.string() + " aside: " +
                                     std::strerror(errno));
        }
        return std::filesystem::path(aside);
    }
    return Kept::failure("cannot find a free name to keep " + file.string() + " aside");
}

LayoutFileWriter::WriteResult LayoutFileWriter::write(std::uint64_t generation,
                                                      const std::function<void(const AtomicFile::Sink&)>& encode,
                                                      const Clock& clock,
                                                      bool (*isDecodable)(std::string_view bytes)) {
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
        Logger::shared().error(logCategory, "Saving the layout failed: " + status.error().message);
        return {Outcome::failed, status};
    }
    // Temporary files of writers killed mid-save; a minute's age keeps clear of
    // a save another process may be making right now.
    if (auto removed = AtomicFile::removeStaleTemporaryFiles(file_, clock.wallNow() - std::chrono::minutes(1)))
        Logger::shared().info(logCategory, "Removed " + std::to_string(removed) +
                                               " temporary file(s) left by an interrupted save of " + file_.string());
    std::lock_guard lock(stateMutex_);
    lastWritten_ = generation;
    knownGood_ = identityOf(file_);
    return {Outcome::written, status};
}

}  // namespace tilio
