#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Result.hpp"

namespace tilio {

// Which start of the program runs for a user's home, whatever environment it
// was started from: the one holding the lock in <home>/Library/Application
// Support/Tilio/Instance, a folder of the user's own nobody else may enter.
// The lock ends with the process that holds it. Beside it the holder records
// where its socket lives, so later starts find it wherever it went.
class SingleInstanceLock {
public:
    static std::filesystem::path folder(const std::filesystem::path& home);
    // Opens the lock file, making the folder when it is missing and replacing a lock file that is not the
    // user's own or is open to others. An error only when the folder is a link or not the user's own;
    // a lock that cannot be made for another reason (a read-only file system) is one that is unavailable.
    static Result<SingleInstanceLock> open(const std::filesystem::path& home);

    SingleInstanceLock(SingleInstanceLock&&) noexcept = default;
    SingleInstanceLock& operator=(SingleInstanceLock&&) noexcept = default;
    ~SingleInstanceLock();

    enum class Taken {
        held,         // this process holds it
        heldElsewhere,
        unavailable,  // no lock can be had here; unavailability() says why
    };
    // Takes the lock unless another process holds it.
    Taken tryLock();
    bool isHeld() const { return held_; }
    const std::string& unavailability() const { return unavailable_; }
    // The process holding the lock, as the system lists it; 0 when it cannot tell.
    pid_t holder() const;
    // The socket place the holder recorded; empty while there is none.
    std::string recordedSocket() const;
    // Records the holder's socket place (the holder only).
    Status recordSocket(const std::string& path);
    const std::filesystem::path& path() const { return folder_; }

    // What takes the lock, ::flock unless a test stands in for a file system that cannot lock.
    using LockCall = int (*)(int fd, int operation);
    static void setLockCall(LockCall call);

private:
    SingleInstanceLock(std::filesystem::path folder, FileDescriptor directory, FileDescriptor lock,
                       std::string unavailable)
        : folder_(std::move(folder)),
          directory_(std::move(directory)),
          lock_(std::move(lock)),
          unavailable_(std::move(unavailable)) {}

    std::filesystem::path folder_;
    FileDescriptor directory_;
    FileDescriptor lock_;
    std::string unavailable_;
    bool held_ = false;
};

}  // namespace tilio
