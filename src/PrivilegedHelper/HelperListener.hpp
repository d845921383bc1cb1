#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sys/types.h>

#include "Platform/Files/FileDescriptor.hpp"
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
        // A connection must bring its whole request within this time; acting and replying get `requestTimeout`.
        std::chrono::seconds requestArrival{5};
        std::chrono::seconds requestTimeout{30};
        int maximumConnections = 32;
        // So that one caller, stuck or not, cannot hold every slot.
        int maximumConnectionsPerProcess = 4;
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
    // The connection's place among those served, counted per caller process; false when there is none.
    bool admit(pid_t caller);
    void release(pid_t caller);

    std::atomic<int> active_{0};
    std::mutex callersMutex_;
    std::map<pid_t, int> callers_;
};

}  // namespace tilio
