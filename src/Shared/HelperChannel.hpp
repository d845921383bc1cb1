#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "Platform/Result.hpp"

namespace tilio {

// One end of a helper connection: blocking reads and writes that give up at a
// deadline, and frames of `HelperMessageCodec`. Does not own the descriptor.
class HelperChannel {
public:
    using Clock = std::chrono::steady_clock;
    // Called with the kernel's credentials of the process that wrote each piece
    // of received data; returning false fails the read.
    using SenderCheck = std::function<bool(const ucred&)>;

    HelperChannel(int fd, Clock::time_point deadline) : fd_(fd), deadline_(deadline) {}

    // Connects to the Unix-domain socket at `path`; returns the new descriptor.
    static Result<int> connect(std::string_view path);

    void setDeadline(Clock::time_point deadline) { deadline_ = deadline; }
    // Asks the kernel to attach the writer's credentials to everything received from now on.
    Status requireSenderCredentials(SenderCheck check);

    Status sendAll(std::string_view bytes);
    Result<std::string> receiveExactly(std::size_t count);
    Result<std::string> receiveFrame();
    // True when the peer has already written something that is waiting to be read.
    bool hasPendingData() const;

private:
    Status waitFor(short events);

    int fd_;
    Clock::time_point deadline_;
    SenderCheck senderCheck_;
};

}  // namespace tilio
