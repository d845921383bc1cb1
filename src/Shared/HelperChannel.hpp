#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "Platform/Result.hpp"
#include "Platform/Scheduling/Clock.hpp"

namespace tilio {

// One end of a helper connection: blocking reads and writes that give up at a
// deadline, and frames of `HelperMessageCodec`. Does not own the descriptor.
class HelperChannel {
public:
    using Clock = std::chrono::steady_clock;
    // Called with the kernel's credentials of the process that wrote each piece
    // of received data; returning false fails the read.
    using SenderCheck = std::function<bool(const ucred&)>;
    // Waits as poll(2) does on one descriptor, at most `milliseconds`, and returns what it returns.
    using Wait = std::function<int(pollfd& entry, int milliseconds)>;

    // A deadline on the steady clock, which SystemClock reads.
    HelperChannel(int fd, Clock::time_point deadline);
    // A deadline in seconds of `clock`, which outlives the channel.
    HelperChannel(int fd, const tilio::Clock& clock, double deadline) : fd_(fd), clock_(&clock), deadline_(deadline) {}

    // Connects to the Unix-domain socket at `path`; returns the new descriptor.
    static Result<int> connect(std::string_view path);

    bool deadlinePassed() const { return clock_->now() >= deadline_; }
    // Asks the kernel to attach the writer's credentials to everything received from now on.
    Status requireSenderCredentials(SenderCheck check);
    // Tests only: waits through `wait` in place of poll(2), to see when the channel waits.
    void setWait(Wait wait) { wait_ = std::move(wait); }

    Status sendAll(std::string_view bytes);
    // Sends all of `bytes` however long the other side takes to read them, as
    // long as it keeps taking them: fails once none could be sent for
    // `allowance` seconds. Replaces the deadline.
    Status sendAllWhileTaken(std::string_view bytes, double allowance);
    // What it holds follows what has arrived, however many bytes are awaited.
    Result<std::string> receiveExactly(std::size_t count);
    Result<std::string> receiveFrame();
    // The most read into a message at a time.
    static constexpr std::size_t receivePieceBytes = 64 * 1024;
    // True when the peer has already written something that is waiting to be read.
    bool hasPendingData() const;

private:
    Status waitFor(short events);
    // What the socket takes of `bytes` without waiting.
    Result<std::size_t> sendSome(std::string_view bytes);

    int fd_;
    const tilio::Clock* clock_;
    double deadline_;
    SenderCheck senderCheck_;
    Wait wait_;
};

}  // namespace tilio
