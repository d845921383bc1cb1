#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Result.hpp"
#include "Platform/Scheduling/Clock.hpp"
#include "PrivilegedHelper/CallerValidator.hpp"
#include "PrivilegedHelper/ConnectionSlots.hpp"
#include "PrivilegedHelper/ConsoleUser.hpp"
#include "PrivilegedHelper/HelperError.hpp"
#include "PrivilegedHelper/RefusalLog.hpp"
#include "Shared/HelperChannel.hpp"

namespace tilio {

// Accepts connections on the helper's socket and serves each on a thread of
// its own: validate the caller (a refused caller is logged and its connection
// closed without a word), send the accept byte, read one request, check the
// caller again, run it, send the reply, close. No thread waits past the
// request deadline on a caller's request, nor as long on a caller that takes
// none of its reply. A genuine caller that finds every slot of its
// user acting on requests waits, within that deadline too, for one to come free. Slots are shared out per user
// (`ConnectionSlots`); refusals are logged through a `RefusalLog`.
class HelperListener {
public:
    struct Options {
        std::filesystem::path applicationsRoot{"/Applications"};
        // Tests only: act on the caller's user with this home folder instead of the console user.
        std::optional<std::filesystem::path> homeOverride;
        // A connection must bring its whole request within this time, and once its reply is ready keep
        // taking it: one that takes none of it for as long is closed, and its process counts as stuck.
        std::chrono::seconds requestDeadline{5};
        // The clock those times are read on.
        const Clock* clock = &SystemClock::shared();
        int maximumConnections = 32;
        // So that one user's processes, stuck or not, cannot hold every slot.
        int maximumConnectionsPerUser = 8;
        // Tests only: the user a connection is counted against, in place of the peer's.
        std::function<uid_t(const ucred& peer)> countedUser;
        // Tests only: how each connection waits, in place of poll(2).
        HelperChannel::Wait wait;
    };

    // The socket handed over by systemd socket activation.
    static Result<FileDescriptor> activatedSocket();
    // A new socket listening at `path` (tests and manual runs).
    static Result<FileDescriptor> bindSocket(const std::filesystem::path& path);

    // `requirement`: the client requirement recorded at installation (or why it could not be read).
    HelperListener(FileDescriptor listening, Result<HelperClientRequirement> requirement, Options options);

    // Serves until the process ends.
    [[noreturn]] void run();

private:
    // A connection of a caller not found stuck that found every slot of its user busy.
    struct Waiting {
        FileDescriptor connection;
        uid_t user;
        pid_t pid;
        std::chrono::steady_clock::time_point until;
    };

    void admit(FileDescriptor connection, uid_t user, pid_t pid);
    // Admits the waiting connections that find a slot now, and refuses those whose deadline passed.
    void admitWaiting();
    void start(FileDescriptor connection, std::uint64_t slot);
    // Tells the listening thread that a slot may have come free.
    void wake();
    // Serves one admitted connection; the caller closes it.
    void serve(int fd, std::uint64_t slot);
    // The framed reply to the request in `payload`, or nothing when the request is refused or the reply
    // cannot be made (logged). What it takes and makes on the way is gone when it returns.
    std::optional<std::string> answer(std::string payload, Result<ConsoleUser, HelperError> user, pid_t pid);
    // Sends `framed` for as long as the caller keeps taking it; logs why it did not go otherwise.
    void sendReply(HelperChannel& channel, std::string framed, std::uint64_t slot, const ValidatedCaller& caller);

    FileDescriptor listening_;
    FileDescriptor wakeRead_;
    FileDescriptor wakeWrite_;
    std::deque<Waiting> waiting_;  // in arrival order; the listening thread's only
    CallerValidator validator_;
    Options options_;
    ConnectionSlots slots_;
    RefusalLog refusals_;
};

}  // namespace tilio
