/*
 * Writes a file by filling a hidden temporary in the same folder, flushing it and renaming it over
 * the target, so the target holds either its old bytes or all the new ones; and reads a regular
 * file whole under a size cap. Both wrap their descriptor in FdGuard so every early return closes
 * it, and report each failure as a message built from errno.
 */
#include "Platform/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tilio {

namespace {
std::string errnoText() { return std::strerror(errno); }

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
    const auto parent = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    std::error_code ec;
    if (createParent) {
        std::filesystem::create_directories(parent, ec);
        if (ec) return Status::failure("cannot create " + parent.string() + ": " + ec.message());
    }
    // The temporary sits beside the target so rename() stays on one file system; mkostemp replaces
    // the six X's in `pattern` itself and opens the file exclusively.
    std::string pattern = (parent / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return Status::failure("cannot create a temporary file in " + parent.string() + ": " + errnoText());
    FdGuard guard{fd};
    auto fail = [&](const std::string& what) {
        std::string message = what + " " + pattern + ": " + errnoText();
        ::unlink(pattern.c_str());
        return Status::failure(message);
    };
    ::fchmod(fd, mode);
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write");
        }
        written += static_cast<std::size_t>(n);
    }
    // The data reaches the disk before the rename, so the target's name never points at bytes
    // still only in memory.
    if (::fsync(fd) != 0) return fail("cannot flush");
    if (::close(fd) != 0) {
        // close() has released the descriptor even when it fails, so the guard must not close it a
        // second time.
        guard.fd = -1;
        return fail("cannot close");
    }
    guard.fd = -1;
    if (::rename(pattern.c_str(), target.c_str()) != 0) return fail("cannot rename over " + target.string() + ":");
    return Status::success();
}

Result<std::string> AtomicFile::read(const std::filesystem::path& path, std::size_t maxBytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Result<std::string>::failure("cannot open " + path.string() + ": " + errnoText());
    FdGuard guard{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return Result<std::string>::failure("cannot read " + path.string());
    if (!S_ISREG(info.st_mode)) return Result<std::string>::failure(path.string() + " is not a regular file");
    // The size from fstat is only a first guess; the loop below keeps reading to end of file in
    // case the file grows meanwhile.
    if (static_cast<std::size_t>(info.st_size) > maxBytes)
        return Result<std::string>::failure(path.string() + " is larger than " + std::to_string(maxBytes) + " bytes");
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (true) {
        if (done == bytes.size()) {
            // Reading into maxBytes + 1 bytes is how an over-long file shows itself: once that
            // extra byte fills, done exceeds maxBytes and the check after the loop fails.
            if (bytes.size() >= maxBytes + 1) break;
            bytes.resize(std::min(maxBytes + 1, bytes.size() * 2 + 4096));
        }
        ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Result<std::string>::failure("cannot read " + path.string() + ": " + errnoText());
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done > maxBytes)
        return Result<std::string>::failure(path.string() + " is larger than " + std::to_string(maxBytes) + " bytes");
    bytes.resize(done);
    return bytes;
}

}  // namespace tilio
