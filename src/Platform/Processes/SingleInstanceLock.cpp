#include "Platform/Processes/SingleInstanceLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tilio {

namespace {

constexpr const char* lockName = "lock";
constexpr const char* recordName = "socket";
constexpr const char* newRecordName = "socket.new";

SingleInstanceLock::LockCall lockCall = ::flock;

std::string reason(int error = errno) { return std::strerror(error); }

bool isOwn(const struct stat& status) { return S_ISREG(status.st_mode) && status.st_uid == ::geteuid(); }

// A regular file of the user's own.
bool isOwnFile(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && isOwn(status);
}

// A regular file of the user's own that nobody else may open.
bool isPrivate(const struct stat& status) { return isOwn(status) && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0; }

// Removes whatever stands at `name` in `directory`: a file, a link, a FIFO or an empty folder.
bool remove(int directory, const char* name) {
    if (::unlinkat(directory, name, 0) == 0 || errno == ENOENT) return true;
    return errno == EISDIR && ::unlinkat(directory, name, AT_REMOVEDIR) == 0;
}

// The lock file in `directory`. One that is not the user's own, or that others may open, is replaced: a
// descriptor someone opened while it was open to them would hold the lock for ever. Never blocks.
FileDescriptor openLockFile(int directory, std::string& problem) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        FileDescriptor lock(::openat(directory, lockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                                     S_IRUSR | S_IWUSR));
        const int openError = errno;
        struct stat status {};
        if (lock && ::fstat(lock.get(), &status) == 0 && isPrivate(status)) return lock;
        const bool present = ::fstatat(directory, lockName, &status, AT_SYMLINK_NOFOLLOW) == 0;
        if (!lock && (!present || isPrivate(status))) {
            problem = "cannot open the lock: " + reason(openError);
            return {};
        }
        lock.reset();
        if (!remove(directory, lockName)) {
            problem = "cannot replace a lock file that is not the user's own: " + reason();
            return {};
        }
    }
    problem = "the lock file keeps being replaced";
    return {};
}

bool namesFile(int directory, const char* name, int fd) {
    struct stat named {}, opened {};
    return ::fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

}  // namespace

void SingleInstanceLock::setLockCall(LockCall call) { lockCall = call ? call : ::flock; }

std::filesystem::path SingleInstanceLock::folder(const std::filesystem::path& home) {
    return home / "Library" / "Application Support" / "Tilio" / "Instance";
}

Result<SingleInstanceLock> SingleInstanceLock::open(const std::filesystem::path& home) {
    const std::filesystem::path where = folder(home);
    const auto unavailable = [&where](const std::string& why) {
        return SingleInstanceLock(where, {}, {}, "\"" + where.string() + "\": " + why);
    };
    std::error_code error;
    std::filesystem::create_directories(where.parent_path(), error);
    if (::mkdir(where.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        // Missing because its parent could not be made: the parent's reason is the one that tells.
        return unavailable("cannot make it: " + (errno == ENOENT && error ? error.message() : reason()));
    FileDescriptor directory(::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!directory) {
        const int openError = errno;
        if (::lstat(where.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
            return Result<SingleInstanceLock>::failure("cannot open \"" + where.string() + "\": it is a symbolic link");
        if (::lstat(where.c_str(), &status) == 0 && status.st_uid != ::geteuid())
            return Result<SingleInstanceLock>::failure("\"" + where.string() + "\" is not a folder of the user's own");
        return unavailable("cannot open it: " + reason(openError));
    }
    if (::fstat(directory.get(), &status) != 0 || status.st_uid != ::geteuid())
        return Result<SingleInstanceLock>::failure("\"" + where.string() + "\" is not a folder of the user's own");
    // Nobody else may enter it; a folder of the user's own with looser rights is tightened.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(directory.get(), S_IRWXU) != 0)
        return unavailable("cannot close it to others: " + reason());
    std::string problem;
    FileDescriptor lock = openLockFile(directory.get(), problem);
    if (!lock) return unavailable(problem);
    return SingleInstanceLock(where, std::move(directory), std::move(lock), {});
}

SingleInstanceLock::~SingleInstanceLock() {
    if (held_ && directory_) ::unlinkat(directory_.get(), recordName, 0);
}

SingleInstanceLock::Taken SingleInstanceLock::tryLock() {
    if (held_) return Taken::held;
    for (int attempt = 0; lock_; ++attempt) {
        int taken;
        while ((taken = lockCall(lock_.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (taken != 0 && errno == EWOULDBLOCK) return Taken::heldElsewhere;
        if (taken != 0) {
            unavailable_ = "cannot lock in \"" + folder_.string() + "\": " + reason();
            break;
        }
        // A start that replaced the file since it was opened holds the lock that counts.
        if (namesFile(directory_.get(), lockName, lock_.get())) {
            held_ = true;
            // What a holder that ended recorded is no place to look any more.
            ::unlinkat(directory_.get(), recordName, 0);
            return Taken::held;
        }
        std::string problem;
        lock_ = attempt < 2 ? openLockFile(directory_.get(), problem) : FileDescriptor();
        if (!lock_) unavailable_ = "\"" + folder_.string() + "\": " + (problem.empty() ? "the lock file keeps being replaced" : problem);
    }
    lock_.reset();
    return Taken::unavailable;
}

pid_t SingleInstanceLock::holder() const {
    struct stat status {};
    if (!lock_ || ::fstat(lock_.get(), &status) != 0) return 0;
    char device[32];
    std::snprintf(device, sizeof(device), "%02x:%02x:%llu", major(status.st_dev), minor(status.st_dev),
                  static_cast<unsigned long long>(status.st_ino));
    // "1: FLOCK  ADVISORY  WRITE 1234 08:02:5678 0 EOF"; lines with "->" are waiters.
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        if (line.find("->") != std::string::npos) continue;
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, pid, file;
        if (!(fields >> number >> kind >> advisory >> mode >> pid >> file)) continue;
        if (kind == "FLOCK" && file == device) return static_cast<pid_t>(std::atoi(pid.c_str()));
    }
    return 0;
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
    // Made afresh: whatever stood at the temporary name (a FIFO, a link, a file of someone else's left
    // from when the folder was open) can neither hold up the start nor receive the record.
    if (!remove(directory_.get(), newRecordName)) return Status::failure("cannot record the socket's place: " + reason());
    FileDescriptor record(::openat(directory_.get(), newRecordName,
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!record) return Status::failure("cannot record the socket's place: " + reason());
    const std::string line = path + "\n";
    const bool written = ::write(record.get(), line.data(), line.size()) == ssize_t(line.size());
    record.reset();
    if (!written || ::renameat(directory_.get(), newRecordName, directory_.get(), recordName) != 0) {
        const std::string why = reason();
        ::unlinkat(directory_.get(), newRecordName, 0);
        return Status::failure("cannot record the socket's place: " + why);
    }
    if (recordedSocket() != path) return Status::failure("the socket's place read back is not the one recorded");
    return Status::success();
}

}  // namespace tilio
