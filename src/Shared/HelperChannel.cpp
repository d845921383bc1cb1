/*
 * Carries framed messages over a Unix stream socket to and from the privileged helper, with a
 * deadline on every wait. Sends and receives are non-blocking calls between poll waits, so each
 * step can give up once deadline_ passes. Both the clock and the wait function can be replaced. A
 * frame is a fixed-size header, which HelperMessageCodec decodes into a payload length, followed
 * by that many bytes. When sender credentials are required, each piece received must carry
 * credentials that the check accepts.
 */
#include "Shared/HelperChannel.hpp"

#include <poll.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "Shared/HelperMessageCodec.hpp"

namespace tilio {

// The deadline becomes seconds since Clock's epoch, the form in which deadline_ is compared with
// clock_->now().
HelperChannel::HelperChannel(int fd, Clock::time_point deadline)
    : HelperChannel(fd, SystemClock::shared(), std::chrono::duration<double>(deadline.time_since_epoch()).count()) {}

Result<int> HelperChannel::connect(std::string_view path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Requiring size < sizeof sun_path leaves room for the terminating zero from the
    // value-initialised address. An embedded NUL would cut the path short.
    if (path.empty() || path.size() >= sizeof address.sun_path || path.find('\0') != std::string_view::npos)
        return Result<int>::failure("The helper socket path is not usable: " + std::string(path));
    std::memcpy(address.sun_path, path.data(), path.size());
    // SOCK_CLOEXEC keeps the descriptor out of programs this process executes.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Result<int>::failure(std::string("Could not create a socket: ") + std::strerror(errno));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // errno is saved first because close may overwrite it.
        int error = errno;
        ::close(fd);
        return Result<int>::failure("Could not connect to the privileged helper at " + std::string(path) + ": " +
                                    std::strerror(error));
    }
    // The caller owns and must close the returned descriptor.
    return fd;
}

Status HelperChannel::requireSenderCredentials(SenderCheck check) {
    int on = 1;
    // SO_PASSCRED makes the kernel attach the sender's credentials to received data, which
    // receiveExactly then checks.
    if (::setsockopt(fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0)
        return Status::failure(std::string("Could not ask for sender credentials: ") + std::strerror(errno));
    senderCheck_ = std::move(check);
    return {};
}

Status HelperChannel::waitFor(short events) {
    for (;;) {
        const double now = clock_->now();
        if (now >= deadline_) return Status::failure("The other side did not answer in time.");
        // Rounded up, so that a wait never ends before the deadline.
        const double remaining = std::ceil((deadline_ - now) * 1000);
        pollfd entry{fd_, events, 0};
        // Capped at 60 s so the int cannot overflow on a far deadline; the loop simply waits
        // again. Example: 2.0004 s left gives 2001 ms.
        const int milliseconds = static_cast<int>(std::min(remaining, 60'000.0));
        const int ready = wait_ ? wait_(entry, milliseconds) : ::poll(&entry, 1, milliseconds);
        if (ready > 0) return {};
        // A timeout (0) or EINTR loops back to recheck the deadline.
        if (ready < 0 && errno != EINTR) return Status::failure(std::string("Waiting failed: ") + std::strerror(errno));
    }
}

Result<std::size_t> HelperChannel::sendSome(std::string_view bytes) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE failure instead of SIGPIPE.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) return static_cast<std::size_t>(sent);
    // A full buffer or an interruption reports 0 bytes, telling callers to wait and retry.
    if (errno == EINTR || errno == EAGAIN) return std::size_t{0};
    return Result<std::size_t>::failure(std::string("Sending failed: ") + std::strerror(errno));
}

Status HelperChannel::sendAll(std::string_view bytes) {
    while (!bytes.empty()) {
        if (auto waited = waitFor(POLLOUT); !waited) return waited;
        auto sent = sendSome(bytes);
        if (!sent) return sent.error();
        bytes.remove_prefix(*sent);
    }
    return {};
}

// Unlike sendAll, the allowance restarts after each accepted piece. A slow reader that keeps
// taking data is never cut off; the send fails only after allowance seconds without progress.
Status HelperChannel::sendAllWhileTaken(std::string_view bytes, double allowance) {
    deadline_ = clock_->now() + allowance;
    while (!bytes.empty()) {
        // Read before trying: room the reader made meanwhile is never judged
        // against a later time.
        const double now = clock_->now();
        auto sent = sendSome(bytes);
        if (!sent) return sent.error();
        if (*sent > 0) {
            bytes.remove_prefix(*sent);
            deadline_ = clock_->now() + allowance;
            continue;
        }
        if (now >= deadline_) return Status::failure("The other side stopped taking what was sent.");
        // A wait that failed because the deadline passed is not returned here. The next pass tries
        // one more send and then reports no progress.
        if (auto waited = waitFor(POLLOUT); !waited && clock_->now() < deadline_) return waited;
    }
    return {};
}

Result<std::string> HelperChannel::receiveExactly(std::size_t count) {
    // Grows with what arrives, a piece at a time: a length announced and not
    // sent costs nothing.
    std::string bytes;
    while (bytes.size() < count) {
        if (auto waited = waitFor(POLLIN); !waited) return waited.error();
        const std::size_t received = bytes.size();
        bytes.resize(received + std::min(count - received, receivePieceBytes));
        iovec part{bytes.data() + received, bytes.size() - received};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        if (senderCheck_) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
        }
        // MSG_CMSG_CLOEXEC sets close-on-exec on any descriptor that arrives in the control data.
        const ssize_t got = ::recvmsg(fd_, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        // Saved before the resize, which may allocate and change errno.
        const int error = errno;
        bytes.resize(received + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got < 0) {
            if (error == EINTR || error == EAGAIN) continue;
            return Result<std::string>::failure(std::string("Receiving failed: ") + std::strerror(error));
        }
        // 0 from recvmsg means the peer closed the connection.
        if (got == 0) return Result<std::string>::failure("The connection closed before the message was complete.");
        // Every piece is checked, so data from another sender partway through fails the whole
        // receive. Only the first control header is examined, and a piece without credentials is
        // rejected.
        if (senderCheck_) {
            const cmsghdr* header = CMSG_FIRSTHDR(&message);
            bool accepted = false;
            if (header && header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS) {
                ucred credentials;
                std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
                accepted = senderCheck_(credentials);
            }
            if (!accepted) return Result<std::string>::failure("Data came from a process other than the caller.");
        }
    }
    return bytes;
}

Result<std::string> HelperChannel::receiveFrame() {
    auto header = receiveExactly(HelperMessageCodec::headerBytes);
    if (!header) return header;
    // A header that payloadLength refuses ends the frame with its error.
    auto length = HelperMessageCodec::payloadLength(*header);
    if (!length) return length.error();
    return receiveExactly(*length);
}

bool HelperChannel::hasPendingData() const {
    char probe;
    // True when a byte is waiting or the peer has closed (recv returns 0). False on EAGAIN or any
    // error. MSG_PEEK leaves the data in place.
    return ::recv(fd_, &probe, 1, MSG_PEEK | MSG_DONTWAIT) >= 0;
}

}  // namespace tilio
