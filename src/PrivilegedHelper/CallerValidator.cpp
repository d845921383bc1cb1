/*
 * Decides whether a connected process may use the helper. It reads the socket's peer credentials,
 * then /proc: the program's file identity and SHA-256, its tracer, user namespace, dumpability,
 * start environment and command line, and passes mapped code to MappedCodeCheck. validate pins the
 * peer with a pidfd and its start time before running checkProcess, and revalidate reruns
 * checkProcess on the same pinned caller. checkProcess compares the start time and pidfd state
 * last, so a process that exited or was replaced during inspection is refused. Digests of program
 * files are cached under a mutex, so these const checks can run from several threads.
 */
#include "PrivilegedHelper/CallerValidator.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "Platform/Files/AtomicFile.hpp"
#include "Shared/ForeignCodeSettings.hpp"

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace tilio {

namespace {
// Builds "/proc/<pid>/<entry>"; for example, pid 42 with "exe" gives "/proc/42/exe".
std::string procPath(pid_t pid, const char* entry) { return "/proc/" + std::to_string(pid) + "/" + entry; }

// Folds a timestamp into one count for the digest key; for example, 2 s and 5 ns give 2000000005.
std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The process id a pidfd refers to, from /proc/self/fdinfo; -1 once the process is gone.
std::optional<pid_t> pidOfPidfd(int pidfd) {
    // Returns the number on the "Pid:" line of the kernel's description of the descriptor; an
    // unreadable file or a text without that line yields none, which never equals a peer id.
    auto text = AtomicFile::read("/proc/self/fdinfo/" + std::to_string(pidfd), 64 * 1024);
    if (!text) return std::nullopt;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Pid:", 0) == 0) return static_cast<pid_t>(std::stol(line.substr(4)));
    return std::nullopt;
}

// A pidfd polls readable once its process has exited; the zero timeout makes this a test that
// never waits, and a poll error (-1) also counts as exited.
bool hasExited(int pidfd) {
    pollfd entry{pidfd, POLLIN, 0};
    return ::poll(&entry, 1, 0) != 0;
}

// Names the running program in refusal messages; a link that cannot be read shows as "<unknown>".
std::string programOf(pid_t pid) {
    std::error_code error;
    auto target = std::filesystem::read_symlink(procPath(pid, "exe"), error);
    return error ? std::string("<unknown>") : target.string();
}
}  // namespace

std::optional<std::uint64_t> CallerValidator::processStartTime(pid_t pid) {
    auto text = AtomicFile::read(procPath(pid, "stat"), 64 * 1024);
    if (!text) return std::nullopt;
    // The command name in parentheses may hold spaces and parentheses: fields start after the last ")".
    auto close = text->rfind(')');
    // Example: for "7 (a) b) S 1 ..." the fields are read from " S 1 ...", so a name holding ") "
    // cannot shift them; a text with no ")" gives none.
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text->substr(close + 1));
    std::string field;
    // Field 3 (state) follows the name; the start time is field 22.
    for (int index = 3; index <= 22; ++index)
        if (!(fields >> field)) return std::nullopt;
    // stoull throws on a non-numeric token and on overflow, and either gives none.
    try {
        return std::stoull(field);
    } catch (...) {
        return std::nullopt;
    }
}

// The user match is checked before any /proc read, and the process is pinned by a pidfd before its
// start time is read. checkProcess runs last, with both pinned, so its final comparison covers the
// whole inspection.
Result<ValidatedCaller> CallerValidator::validate(int connection, std::optional<uid_t> dataUser) const {
    ucred peer{};
    socklen_t length = sizeof peer;
    // A pid of 0 or less gives no process to pin, so it is refused like unreadable credentials.
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.pid <= 0)
        return Result<ValidatedCaller>::failure("the caller's credentials cannot be read");
    const std::string who = "pid " + std::to_string(peer.pid);
    // Without dataUser, a caller running as any user passes this step.
    if (dataUser && peer.uid != *dataUser)
        return Result<ValidatedCaller>::failure(who + " runs as user " + std::to_string(peer.uid) +
                                                ", not as the user whose data is acted on (" +
                                                std::to_string(*dataUser) + ")");

    ValidatedCaller caller{peer.pid, peer.uid, peer.gid, FileDescriptor(), 0};
    // Newer kernels hand out a pidfd of the process that connected; older ones
    // only the id, which is pinned here and checked by start time below.
    int pidfd = -1;
    socklen_t pidfdLength = sizeof pidfd;
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &pidfdLength) == 0 && pidfd >= 0) {
        caller.pidfd.reset(pidfd);
        // A mismatch, including the -1 of a process already gone, refuses the caller.
        if (pidOfPidfd(pidfd) != peer.pid) return Result<ValidatedCaller>::failure(who + " has exited");
    } else {
        // Opens a pidfd for whatever process now holds the id; a failed open is treated as an
        // exited caller.
        caller.pidfd.reset(static_cast<int>(::syscall(SYS_pidfd_open, peer.pid, 0)));
        if (!caller.pidfd) return Result<ValidatedCaller>::failure(who + " has exited");
    }
    // This is the value checkProcess compares again after inspection; a process gone by now gives
    // none.
    auto started = processStartTime(peer.pid);
    if (!started) return Result<ValidatedCaller>::failure(who + " has exited");
    caller.startTime = *started;
    // The refusal is passed on unchanged.
    if (auto checked = checkProcess(caller); !checked) return checked.error();
    return caller;
}

Status CallerValidator::revalidate(const ValidatedCaller& caller) const { return checkProcess(caller); }

std::optional<CallerProcessFacts> CallerValidator::readProcessFacts(pid_t pid) {
    CallerProcessFacts facts;
    // The kernel gives the entries inside /proc/<pid> to root while the process
    // is not dumpable; the folder itself keeps its user's ownership.
    FileDescriptor statusFile(::open(procPath(pid, "status").c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!statusFile || ::fstat(statusFile.get(), &info) != 0) return std::nullopt;
    facts.procOwner = info.st_uid;
    std::string text;
    char buffer[4096];
    // The loop stops once the text reaches 64 KiB, so it can go over by less than one 4096-byte
    // buffer.
    for (ssize_t got; (got = ::read(statusFile.get(), buffer, sizeof buffer)) > 0 && text.size() < 64 * 1024;)
        text.append(buffer, static_cast<std::size_t>(got));
    // An empty text gives no facts, as does a status without a TracerPid line.
    const std::optional<std::string> status = text.empty() ? std::nullopt : std::optional(std::move(text));
    if (!status) return std::nullopt;
    const auto tracer = status->find("\nTracerPid:");
    if (tracer == std::string::npos) return std::nullopt;
    // Skips the 11 characters of "\nTracerPid:"; strtol skips the whitespace before the number.
    facts.tracerPid = static_cast<pid_t>(std::strtol(status->c_str() + tracer + 11, nullptr, 10));
    struct stat own {}, theirs {};
    // Two namespaces are the same when their files share device and inode. If either stat fails,
    // the field stays empty and judgeProcess refuses.
    if (::stat("/proc/self/ns/user", &own) == 0 && ::stat(procPath(pid, "ns/user").c_str(), &theirs) == 0)
        facts.inHelpersUserNamespace = own.st_dev == theirs.st_dev && own.st_ino == theirs.st_ino;
    // A failed read leaves the field empty, which judgeProcess refuses.
    if (auto environment = AtomicFile::read(procPath(pid, "environ"), 16 * 1024 * 1024)) facts.startEnvironment = *environment;
    if (auto arguments = AtomicFile::read(procPath(pid, "cmdline"), 16 * 1024 * 1024)) facts.commandLine = *arguments;
    return facts;
}

// Checks run in a fixed order and the first failure is returned. Example: a caller of uid 1000
// whose status is owned by 1000, under a root helper, is refused as dumpable before its
// environment is looked at.
Status CallerValidator::judgeProcess(const CallerProcessFacts& facts, uid_t callerUid, bool helperIsRoot) {
    if (facts.tracerPid != 0) return Status::failure("it is traced by pid " + std::to_string(facts.tracerPid));
    // Whoever made a user namespace may trace the processes in it, dumpable or not.
    if (!facts.inHelpersUserNamespace) return Status::failure("its user namespace cannot be read");
    if (!*facts.inHelpersUserNamespace) return Status::failure("it runs in a user namespace of its own");
    // A root caller gains nothing from the helper; only another user's
    // process must be one its user's other processes cannot take over.
    if (helperIsRoot && callerUid != 0 && facts.procOwner == callerUid)
        return Status::failure("it is dumpable, so other processes of its user could control it");
    if (!facts.startEnvironment) return Status::failure("its start environment cannot be read");
    if (auto variable = ForeignCodeSettings::variableIn(*facts.startEnvironment))
        return Status::failure("it was started with " + *variable);
    if (!facts.commandLine) return Status::failure("its command line cannot be read");
    if (auto option = ForeignCodeSettings::optionIn(*facts.commandLine))
        return Status::failure("it was started with " + *option);
    return {};
}

// Reads fresh facts and judges them with the helper's effective user; a process that vanished
// since gives the "has exited" message.
Status CallerValidator::checkProcessState(const ValidatedCaller& caller) const {
    const std::string who = "pid " + std::to_string(caller.pid);
    auto facts = readProcessFacts(caller.pid);
    if (!facts) return Status::failure(who + " has exited");
    if (auto judged = judgeProcess(*facts, caller.uid, ::geteuid() == 0); !judged)
        return Status::failure(who + " is refused: " + judged.error().message);
    return {};
}

// Order: program identity, then process state, then mapped code checked against the program's
// device and inode, then start time and pidfd. Because that last step comes after all the reads, a
// change during them is caught.
Status CallerValidator::checkProcess(const ValidatedCaller& caller) const {
    const std::string who = "pid " + std::to_string(caller.pid);
    // A helper running as the caller's own user (the trial mode over a sample
    // home) can do nothing the caller could not do itself; it cannot read the
    // program or the start environment of a caller that denies inspection,
    // so such a caller is only checked for a tracer.
    if (::geteuid() != 0 && caller.uid == ::geteuid()) {
        auto facts = readProcessFacts(caller.pid);
        if (!facts) return Status::failure(who + " has exited");
        // A status owned by the caller marks a dumpable process; then this shortcut is skipped and
        // the full check below runs.
        if (facts->procOwner != caller.uid) {
            if (facts->tracerPid != 0)
                return Status::failure(who + " is refused: it is traced by pid " + std::to_string(facts->tracerPid));
            return {};
        }
    }
    auto program = checkProgram(caller.pid);
    if (!program) return program.error();
    if (auto checked = checkProcessState(caller); !checked) return checked;
    if (auto checked = MappedCodeCheck(program->first, program->second, ::geteuid(), &trustedFiles_).check(caller.pid); !checked)
        return Status::failure(who + " is refused: " + checked.error().message);
    // A different start time means the id now names another process; a readable pidfd means the
    // pinned one ended.
    if (processStartTime(caller.pid) != caller.startTime || hasExited(caller.pidfd.get()))
        return Status::failure(who + " exited or was replaced while it was checked");
    return {};
}

Result<std::pair<dev_t, ino_t>> CallerValidator::checkProgram(pid_t pid) const {
    using Identity = Result<std::pair<dev_t, ino_t>>;
    const std::string who = "pid " + std::to_string(pid);
    if (!requirement_) return Identity::failure("no client requirement: " + requirement_.error().message);
    const auto& requirement = *requirement_;

    // Opening the file behind /proc/<pid>/exe means the file that is compared and hashed is the
    // one running, not whatever now lies at the required path.
    FileDescriptor program(::open(procPath(pid, "exe").c_str(), O_RDONLY | O_CLOEXEC));
    struct stat running {};
    if (!program || ::fstat(program.get(), &running) != 0)
        return Identity::failure(who + ": its program cannot be read (" + std::strerror(errno) + ")");
    struct stat required {};
    // The required path must name the very same file, by device and inode, as the running program.
    if (::stat(requirement.programPath.c_str(), &required) != 0 || required.st_dev != running.st_dev ||
        required.st_ino != running.st_ino)
        return Identity::failure(who + " runs " + programOf(pid) + ", not " + requirement.programPath.string());

    // The key changes when the file is rewritten or its metadata touched, so a changed program is
    // hashed again and never matches an old digest.
    FileKey key{running.st_dev, running.st_ino, running.st_size, nanoseconds(running.st_mtim),
                nanoseconds(running.st_ctim)};
    std::string digest;
    {
        std::lock_guard lock(digestMutex_);
        if (auto found = digests_.find(key); found != digests_.end()) digest = found->second;
    }
    // The mutex is not held while hashing, so other callers are not blocked; two threads missing
    // the same key may both hash it and both store the result.
    if (digest.empty()) {
        auto computed = HelperClientRequirement::sha256OfDescriptor(program.get());
        if (!computed) return Identity::failure(who + ": " + computed.error().message);
        digest = *computed;
        std::lock_guard lock(digestMutex_);
        digests_[key] = digest;
    }
    // The digest must equal the recorded one even when the file identity matched, since the file's
    // contents could differ from what was recorded.
    if (digest != requirement.sha256)
        return Identity::failure(who + " runs " + requirement.programPath.string() +
                               " but its contents differ from the recorded requirement");
    return std::pair{running.st_dev, running.st_ino};
}

}  // namespace tilio
