#include "Platform/Processes/SingleInstanceLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tilio {

namespace {

constexpr const char* lockName = "lock";
constexpr const char* recordName = "socket";
constexpr const char* newRecordName = "socket.new";

std::string reason() { return std::strerror(errno); }

// A regular file of the user's own.
bool isOwnFile(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
}

}  // namespace

std::filesystem::path SingleInstanceLock::folder(const std::filesystem::path& home) {
    return home / "Library" / "Application Support" / "Tilio" / "Instance";
}

Result<SingleInstanceLock> SingleInstanceLock::open(const std::filesystem::path& home) {
    const std::filesystem::path where = folder(home);
    std::error_code error;
    std::filesystem::create_directories(where.parent_path(), error);
    if (::mkdir(where.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        return Result<SingleInstanceLock>::failure("cannot make \"" + where.string() + "\": " + reason());
    FileDescriptor directory(::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directory) {
        struct stat link {};
        const bool isLink = ::lstat(where.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
        return Result<SingleInstanceLock>::failure("cannot open \"" + where.string() + "\": " +
                                                   (isLink ? std::string("it is a symbolic link") : reason()));
    }
    struct stat status {};
    if (::fstat(directory.get(), &status) != 0 || status.st_uid != ::geteuid())
        return Result<SingleInstanceLock>::failure("\"" + where.string() + "\" is not a folder of the user's own");
    // Nobody else may enter it; a folder of the user's own with looser rights is tightened.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(directory.get(), S_IRWXU) != 0)
        return Result<SingleInstanceLock>::failure("cannot close \"" + where.string() + "\" to others: " + reason());
    FileDescriptor lock(::openat(directory.get(), lockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!lock || !isOwnFile(lock.get()))
        return Result<SingleInstanceLock>::failure("cannot open the lock in \"" + where.string() + "\"" +
                                                   (lock ? std::string(": not a file of the user's own") : ": " + reason()));
    return SingleInstanceLock(where, std::move(directory), std::move(lock));
}

SingleInstanceLock::~SingleInstanceLock() {
    if (held_ && directory_) ::unlinkat(directory_.get(), recordName, 0);
}

Result<bool> SingleInstanceLock::tryLock() {
    if (held_) return true;
    int taken;
    while ((taken = ::flock(lock_.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (taken != 0 && errno != EWOULDBLOCK)
        return Result<bool>::failure("cannot lock in \"" + folder_.string() + "\": " + reason());
    held_ = taken == 0;
    // What a holder that ended recorded is no place to look any more.
    if (held_) ::unlinkat(directory_.get(), recordName, 0);
    return held_;
}

std::string SingleInstanceLock::recordedSocket() const {
    if (!directory_) return {};
    FileDescriptor record(::openat(directory_.get(), recordName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!record || !isOwnFile(record.get())) return {};
    char buffer[4096];
    const ssize_t got = ::read(record.get(), buffer, sizeof(buffer));
    // One absolute path and a line end; the path itself may hold any byte but NUL.
    if (got < 2 || buffer[0] != '/' || buffer[got - 1] != '\n') return {};
    return std::string(buffer, std::size_t(got - 1));
}

Status SingleInstanceLock::recordSocket(const std::string& path) {
    if (!held_) return Status::failure("the lock is not held");
    // Only the holder writes, in a folder nobody else may enter: one temporary name does.
    FileDescriptor record(::openat(directory_.get(), newRecordName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                                   S_IRUSR | S_IWUSR));
    if (!record) return Status::failure("cannot record the socket's place: " + reason());
    const std::string line = path + "\n";
    const bool written = ::write(record.get(), line.data(), line.size()) == ssize_t(line.size());
    record.reset();
    if (!written || ::renameat(directory_.get(), newRecordName, directory_.get(), recordName) != 0) {
        const std::string why = reason();
        ::unlinkat(directory_.get(), newRecordName, 0);
        return Status::failure("cannot record the socket's place: " + why);
    }
    return Status::success();
}

}  // namespace tilio
