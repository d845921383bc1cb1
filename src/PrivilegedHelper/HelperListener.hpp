#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>

#include "Platform/FileDescriptor.hpp"
#include "Platform/Result.hpp"
#include "PrivilegedHelper/CallerValidator.hpp"

namespace tilio {

// Accepts connections on the helper's socket and serves each on a thread of
// its own: validate the caller (a refused caller is logged and its connection
// closed without a word), send the accept byte, read one request, check the
// caller again, run it, send the reply, close.
class HelperListener {
public:
    struct Options {
        std::filesystem::path applicationsRoot{"/Applications"};
        // Tests only: act on the caller's user with this home folder instead of the console user.
        std::optional<std::filesystem::path> homeOverride;
        std::chrono::seconds requestTimeout{30};
        int maximumConnections = 32;
    };

    // The socket handed over by systemd socket activation.
    static Result<FileDescriptor> activatedSocket();
    // A new socket listening at `path` (tests and manual runs).
    static Result<FileDescriptor> bindSocket(const std::filesystem::path& path);

    // `requirement`: the client requirement recorded at installation (or why it could not be read).
    HelperListener(FileDescriptor listening, Result<HelperClientRequirement> requirement, Options options)
        : listening_(std::move(listening)), validator_(std::move(requirement)), options_(std::move(options)) {}

    // Serves until the process ends.
    [[noreturn]] void run();
    // Serves one accepted connection and closes it.
    void serve(FileDescriptor connection);

private:
    FileDescriptor listening_;
    CallerValidator validator_;
    Options options_;
    std::atomic<int> active_{0};
};

}  // namespace tilio
