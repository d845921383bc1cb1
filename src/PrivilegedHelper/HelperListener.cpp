/*
 * Runs the helper's accept loop on one thread and serves each admitted connection on a detached
 * thread of its own. `run` polls the listening socket and a self-pipe. Connection threads write to
 * that pipe through `wake` when a slot is released or starts replying, so the loop wakes and
 * `admitWaiting` can hand a freed slot to a queued connection before any newer one. `admit` takes
 * a slot from `ConnectionSlots`, queues the connection in `waiting_` until its deadline when told
 * it may wait, or refuses it through `refusals_`. `serve` validates the caller, sends the accept
 * byte, reads one framed request, validates again, and passes the request to `answer` and the
 * result to `sendReply`.
 */
#include "PrivilegedHelper/HelperListener.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>

#include "Platform/Logger.hpp"
#include "Platform/Scheduling/Clock.hpp"
#include "PrivilegedHelper/HelperService.hpp"
#include "Shared/HelperChannel.hpp"
#include "Shared/HelperMessageCodec.hpp"

namespace tilio {

namespace {
constexpr const char* category = "Helper";
Logger& log() { return Logger::shared(); }
// A request and reply together this large leave memory worth giving back at once.
constexpr std::size_t largeMessageBytes = 1024 * 1024;
}  // namespace

// sd_listen_fds(1) also clears the activation variables from the environment. Only the first
// handed descriptor is used, and the 1 passed to sd_is_socket_unix requires it to be listening
// already.
Result<FileDescriptor> HelperListener::activatedSocket() {
    int count = ::sd_listen_fds(1);
    if (count < 1) return Result<FileDescriptor>::failure("No socket was handed over by the service manager.");
    if (::sd_is_socket_unix(SD_LISTEN_FDS_START, SOCK_STREAM, 1, nullptr, 0) <= 0)
        return Result<FileDescriptor>::failure("The socket handed over is not a listening Unix stream socket.");
    return FileDescriptor(SD_LISTEN_FDS_START);
}

// The path must leave room in sun_path for the terminating zero, which the zeroed address
// supplies; an empty path is refused too. An existing file at the path makes bind fail, since
// nothing is removed first.
Result<FileDescriptor> HelperListener::bindSocket(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.empty() || text.size() >= sizeof address.sun_path)
        return Result<FileDescriptor>::failure("The socket path is too long: " + text);
    std::memcpy(address.sun_path, text.data(), text.size());
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) return Result<FileDescriptor>::failure(std::string("Could not create a socket: ") + std::strerror(errno));
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.get(), SOMAXCONN) != 0)
        return Result<FileDescriptor>::failure("Could not listen at " + text + ": " + std::strerror(errno));
    return socket;
}

// Both pipe ends are nonblocking, so `wake` never stalls a connection thread on a full pipe, and
// the drain loop in `run` stops once the pipe is empty.
HelperListener::HelperListener(FileDescriptor listening, Result<HelperClientRequirement> requirement, Options options)
    : listening_(std::move(listening)),
      validator_(std::move(requirement)),
      options_(std::move(options)),
      slots_({options_.maximumConnections, options_.maximumConnectionsPerUser}),
      refusals_(SystemClock::shared(), log(), category) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_.reset(ends[0]);
        wakeWrite_.reset(ends[1]);
    }
}

void HelperListener::run() {
    const Clock& clock = SystemClock::shared();
    for (;;) {
        // Wakes for the summary of counted refusals and for the deadline of a waiting
        // connection even when no connection comes.
        double timeout = 60.0;
        // A summary time of 0 or less means no summary is pending.
        if (const double due = refusals_.summaryDue(); due > 0) timeout = std::min(timeout, due - clock.now());
        if (!waiting_.empty())
            timeout = std::min(timeout, std::chrono::duration<double>(waiting_.front().until - std::chrono::steady_clock::now()).count());
        pollfd entries[] = {{listening_.get(), POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}};
        // A passed deadline makes the timeout negative, and the clamp turns it into 0 so poll
        // returns at once. Rounding up keeps poll from waking just short of a deadline: 0.0012 s
        // becomes 2 ms.
        const int ready = ::poll(entries, 2, static_cast<int>(std::clamp(std::ceil(timeout * 1000), 0.0, 60'000.0)));
        refusals_.flush();
        // The pipe is drained fully, so a burst of wakes does not leave poll ready on every later
        // pass.
        if (entries[1].revents & POLLIN) {
            char drained[64];
            while (::read(wakeRead_.get(), drained, sizeof drained) > 0) {
            }
        }
        // Before any newer connection, so that a freed slot goes to the one that waited.
        admitWaiting();
        // A poll timeout, an error, or a wake alone accepts nothing.
        if (ready <= 0 || !(entries[0].revents & POLLIN)) continue;
        FileDescriptor connection(::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection) {
            // An interrupted call, a client gone before accept, or no pending connection is not
            // logged.
            if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN)
                refusals_.refused(std::string("Accepting a connection failed: ") + std::strerror(errno));
            continue;
        }
        ucred peer{};
        socklen_t length = sizeof peer;
        // SO_PEERCRED gives the process that connected; a connection whose credentials cannot be
        // read is dropped unlogged.
        if (::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) continue;
        admit(std::move(connection), options_.countedUser ? options_.countedUser(peer) : peer.uid, peer.pid);
    }
}

// A slot id of 0 means no slot was given. Queued connections are also capped per user: with the
// default of 8, a user's ninth queued connection is refused.
void HelperListener::admit(FileDescriptor connection, uid_t user, pid_t pid) {
    auto admission = slots_.admit(user, pid, connection.get());
    if (admission.id) return start(std::move(connection), admission.id);
    const auto waitingOfUser = std::count_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.user == user; });
    if (admission.mayWait && waitingOfUser < options_.maximumConnectionsPerUser) {
        waiting_.push_back({std::move(connection), user, pid, std::chrono::steady_clock::now() + options_.requestDeadline});
        return;
    }
    refusals_.refused("Rejected a connection from pid " + std::to_string(pid) + ": " + admission.refusal);
}

// Goes through the queue in arrival order. A connection is started if it gets a slot, refused once
// its deadline passed or the slots no longer let it wait, and otherwise kept. Only the kept branch
// advances the iterator, because erase returns the next one.
void HelperListener::admitWaiting() {
    const auto now = std::chrono::steady_clock::now();
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        auto admission = slots_.admit(it->user, it->pid, it->connection.get());
        if (admission.id) {
            start(std::move(it->connection), admission.id);
        } else if (now >= it->until || !admission.mayWait) {
            refusals_.refused("Rejected a connection from pid " + std::to_string(it->pid) + ": " + admission.refusal);
        } else {
            ++it;
            continue;
        }
        it = waiting_.erase(it);
    }
}

// The thread owns the descriptor through the moved capture. The detached thread uses `this`, so
// the listener must outlive every thread; `run` never returns.
void HelperListener::start(FileDescriptor connection, std::uint64_t slot) {
    std::thread([this, slot, connection = std::move(connection)]() mutable {
        serve(connection.get(), slot);
        // Given up before it is closed, so that giving way never shuts down a reused descriptor.
        slots_.release(slot);
        // Wakes the loop so that the freed slot can go to a waiting connection.
        wake();
    }).detach();
}

// A failed write is ignored: a full pipe already holds a pending wake.
void HelperListener::wake() {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wakeWrite_.get(), &byte, 1);
}

void HelperListener::serve(int fd, std::uint64_t slot) {
    const double deadline = std::chrono::duration<double>(options_.requestDeadline).count();
    // The whole request must arrive by this absolute time on the options' clock.
    HelperChannel channel(fd, *options_.clock, options_.clock->now() + deadline);
    if (options_.wait) channel.setWait(options_.wait);
    // Credentials are attached from now on, before the caller may write anything.
    pid_t expectedPid = -1;
    // While pid is -1 no sender matches, so anything received before validation is refused. The
    // lambda captures by reference, so the assignments after validation take effect.
    uid_t expectedUid = 0;
    auto sender = [&](const ucred& credentials) { return credentials.pid == expectedPid && credentials.uid == expectedUid; };
    if (auto required = channel.requireSenderCredentials(sender); !required) {
        refusals_.refused("Rejected a connection: " + required.error().message);
        return;
    }

    ucred peer{};
    socklen_t length = sizeof peer;
    ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length);
    // The test override keeps the caller's uid but substitutes the home folder; otherwise the
    // console user is looked up for the peer's uid.
    auto user = options_.homeOverride
                    ? [&]() -> Result<ConsoleUser, HelperError> {
                          auto caller = ConsoleUser::forUid(peer.uid);
                          if (!caller) return caller;
                          caller->home = *options_.homeOverride;
                          return caller;
                      }()
                    : ConsoleUser::find(peer.uid);
    // Stays empty when no user was found, and is passed to the validator that way.
    std::optional<uid_t> dataUser;
    if (user) dataUser = user->uid;

    auto caller = validator_.validate(fd, dataUser);
    if (!caller) {
        refusals_.refused("Rejected connection from pid " + std::to_string(peer.pid) + ": " + caller.error().message);
        return;
    }
    // A caller must wait for the accept byte; data already queued means it wrote first.
    if (channel.hasPendingData()) {
        refusals_.refused("Rejected connection from pid " + std::to_string(caller->pid) +
                          ": it wrote before it was accepted");
        return;
    }
    expectedPid = caller->pid;
    expectedUid = caller->uid;
    if (!channel.sendAll(std::string(1, HelperMessageCodec::acceptByte))) return;

    // A request that does not arrive marks the slot stuck. `gaveWay` tells a slot taken back for a
    // newer connection from a plain failure.
    auto payload = channel.receiveFrame();
    if (!payload) {
        slots_.markStuck(slot);
        refusals_.refused(slots_.gaveWay(slot)
                              ? "Closed the idle connection of pid " + std::to_string(caller->pid) + " (user " +
                                    std::to_string(caller->uid) + ") to make room for a newer one"
                              : "Dropped the request of pid " + std::to_string(caller->pid) + ": " +
                                    payload.error().message);
        return;
    }
    slots_.markServing(slot);
    // Written once the request is in, so that connections that never bring one are only counted.
    log().info(category, "Accepted connection from pid " + std::to_string(caller->pid));
    // Checked again after the request is in and before anything is acted on.
    if (auto again = validator_.revalidate(*caller); !again) {
        refusals_.refused("Rejected connection from pid " + std::to_string(caller->pid) + ": " + again.error().message);
        return;
    }
    const std::size_t requestBytes = payload->size();
    auto framed = answer(std::move(*payload), std::move(user), caller->pid);
    // Decoding and encoding a large request and reply leave freed memory in
    // this thread's arena, which the allocator would keep for as long as a slow
    // reader takes and after. The framed reply has pages of its own (the
    // program fixes the allocator's mapping threshold) and goes back when dropped.
    if (requestBytes + (framed ? framed->size() : 0) >= largeMessageBytes) ::malloc_trim(0);
    // When no reply was made, the connection is closed without one.
    if (framed) sendReply(channel, std::move(*framed), slot, *caller);
}

// The raw payload is released right after decoding, and a fresh `HelperService` is built for each
// request with that connection's user.
std::optional<std::string> HelperListener::answer(std::string payload, Result<ConsoleUser, HelperError> user, pid_t pid) {
    auto request = HelperMessageCodec::decodeRequest(payload);
    payload = std::string();
    if (!request) {
        refusals_.refused("Refused a malformed request from pid " + std::to_string(pid) + ": " + request.error().message);
        return std::nullopt;
    }
    HelperService service(std::move(user), options_.applicationsRoot);
    auto reply = HelperMessageCodec::encodeReply(TilioPrivilegedHelperProtocol::dispatch(service, *request));
    if (!reply) {
        log().error(category, "Could not encode the reply to pid " + std::to_string(pid) + ": " + reply.error().message);
        return std::nullopt;
    }
    return HelperMessageCodec::frame(*reply);
}

void HelperListener::sendReply(HelperChannel& channel, std::string framed, std::uint64_t slot, const ValidatedCaller& caller) {
    // Acting may take long, and a large reply may take a slow reader long:
    // only a caller that stops taking it is cut off.
    slots_.markReplying(slot);
    // Wakes the listening thread so that waiting connections are tried again against this slot's
    // new state.
    wake();
    const double deadline = std::chrono::duration<double>(options_.requestDeadline).count();
    auto sent = channel.sendAllWhileTaken(framed, deadline);
    if (sent) return;
    const std::string who = "pid " + std::to_string(caller.pid) + " (user " + std::to_string(caller.uid) + ")";
    // The checks run in this order: a slot given way explains the failure first, then a passed
    // deadline marks the caller stuck, and any other error is logged as is.
    if (slots_.gaveWay(slot)) {
        refusals_.refused("Closed the connection of " + who + ", whose reply was not taken, to make room for a newer one");
    } else if (channel.deadlinePassed()) {
        slots_.markStuck(slot);
        refusals_.refused("Dropped the reply to " + who + ": none of it was taken for " +
                          std::to_string(options_.requestDeadline.count()) + " s");
    } else {
        refusals_.refused("Could not send the reply to " + who + ": " + sent.error().message);
    }
}

}  // namespace tilio
