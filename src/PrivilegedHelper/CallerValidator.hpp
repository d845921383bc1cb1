#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Result.hpp"
#include "PrivilegedHelper/MappedCodeCheck.hpp"
#include "Shared/HelperClientRequirement.hpp"

namespace tilio {

// A connected process that passed the check, pinned by a pidfd and its start
// time so that a later check cannot be fooled by a reused process id.
struct ValidatedCaller {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    FileDescriptor pidfd;
    std::uint64_t startTime = 0;
};

// What /proc shows of a caller besides its program.
struct CallerProcessFacts {
    uid_t procOwner = 0;  // owner of /proc/<pid>/status: root unless the process is dumpable (or runs as root)
    pid_t tracerPid = 0;  // the process tracing it, 0 for none
    // Whether it runs in the helper's user namespace; none when /proc/<pid>/ns/user cannot be read.
    std::optional<bool> inHelpersUserNamespace;
    std::optional<std::string> startEnvironment;  // /proc/<pid>/environ, none when unreadable
    std::optional<std::string> commandLine;       // /proc/<pid>/cmdline, none when unreadable
};

// Decides whether the process at the other end of a connection may use the
// helper: it must run the program file recorded at installation (same file,
// same SHA-256), as the user whose data the helper acts on, with no other code
// than that program and files only root can change (`MappedCodeCheck`), in a
// state no other process could have steered: not traced, in the helper's user
// namespace (the owner of a namespace may trace every process in it), started without the loader's
// variables or the toolkit's settings the program leaves out of its own start
// (`ForeignCodeSettings`: a theme or plugins named by plain names pass), and (for
// a root helper serving another user) not dumpable, so that no process of
// that user could have attached to it or read its memory. A helper that is
// not root, serving a non-dumpable caller of its own user, grants nothing and
// cannot read that caller's program: it checks only the user and a tracer.
// The process is identified through the socket's peer credentials and held
// with a pidfd; its start time is read before and after looking at its
// program, and a process that exited or changed meanwhile is refused.
class CallerValidator {
public:
    // A requirement that could not be read makes every caller fail, with the reason.
    explicit CallerValidator(Result<HelperClientRequirement> requirement) : requirement_(std::move(requirement)) {}

    // `dataUser`: the user whose data the request may touch; the caller must run as that user.
    Result<ValidatedCaller> validate(int connection, std::optional<uid_t> dataUser) const;
    // Checks again, later, that the same process still runs the required program.
    Status revalidate(const ValidatedCaller& caller) const;

    // Start time of process `pid` in clock ticks since boot (field 22 of /proc/<pid>/stat).
    static std::optional<std::uint64_t> processStartTime(pid_t pid);

    static std::optional<CallerProcessFacts> readProcessFacts(pid_t pid);
    // The verdict on those facts for a caller running as `callerUid`; the
    // dumpable check applies when the helper is root and the caller is not.
    static Status judgeProcess(const CallerProcessFacts& facts, uid_t callerUid, bool helperIsRoot);

private:
    Status checkProcess(const ValidatedCaller& caller) const;
    Status checkProcessState(const ValidatedCaller& caller) const;
    // The running program's device and inode once it is the required one.
    Result<std::pair<dev_t, ino_t>> checkProgram(pid_t pid) const;

    Result<HelperClientRequirement> requirement_;
    // Digests of program files already read, keyed by device, inode, size, mtime and ctime.
    using FileKey = std::tuple<dev_t, ino_t, off_t, std::int64_t, std::int64_t>;
    mutable std::mutex digestMutex_;
    mutable std::map<FileKey, std::string> digests_;
    mutable MappedCodeCheck::TrustedFiles trustedFiles_;
};

}  // namespace tilio
