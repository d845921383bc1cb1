#pragma once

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
    // Opens the lock file, making the folder when it is missing; an error when the folder is not the user's own.
    static Result<SingleInstanceLock> open(const std::filesystem::path& home);

    SingleInstanceLock(SingleInstanceLock&&) noexcept = default;
    SingleInstanceLock& operator=(SingleInstanceLock&&) noexcept = default;
    ~SingleInstanceLock();

    // Takes the lock unless another process holds it: true while this process holds it, false while
    // another does, an error when the file system cannot lock.
    Result<bool> tryLock();
    bool isHeld() const { return held_; }
    // The socket place the holder recorded; empty while there is none.
    std::string recordedSocket() const;
    // Records the holder's socket place (the holder only).
    Status recordSocket(const std::string& path);
    const std::filesystem::path& path() const { return folder_; }

private:
    SingleInstanceLock(std::filesystem::path folder, FileDescriptor directory, FileDescriptor lock)
        : folder_(std::move(folder)), directory_(std::move(directory)), lock_(std::move(lock)) {}

    std::filesystem::path folder_;
    FileDescriptor directory_;
    FileDescriptor lock_;
    bool held_ = false;
};

}  // namespace tilio
