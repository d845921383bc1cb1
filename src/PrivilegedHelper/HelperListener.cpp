#include "PrivilegedHelper/HelperListener.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "Platform/Logger.hpp"
#include "PrivilegedHelper/HelperService.hpp"
#include "Shared/HelperChannel.hpp"
#include "Shared/HelperMessageCodec.hpp"

namespace tilio {

namespace {
constexpr const char* category = "Helper";
Logger& log() { return Logger::shared(); }
}  // namespace

Result<FileDescriptor> HelperListener::activatedSocket() {
    int count = ::sd_listen_fds(1);
    if (count < 1) return Result<FileDescriptor>::failure("No socket was handed over by the service manager.");
    if (::sd_is_socket_unix(SD_LISTEN_FDS_START, SOCK_STREAM, 1, nullptr, 0) <= 0)
        return Result<FileDescriptor>::failure("The socket handed over is not a listening Unix stream socket.");
    return FileDescriptor(SD_LISTEN_FDS_START);
}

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

void HelperListener::run() {
    for (;;) {
        FileDescriptor connection(::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection) {
            if (errno != EINTR && errno != ECONNABORTED)
                log().error(category, std::string("Accepting a connection failed: ") + std::strerror(errno));
            continue;
        }
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || !admit(peer.pid)) continue;
        std::thread([this, pid = peer.pid, connection = std::move(connection)]() mutable {
            serve(std::move(connection));
            release(pid);
        }).detach();
    }
}

bool HelperListener::admit(pid_t caller) {
    std::lock_guard lock(callersMutex_);
    if (active_ >= options_.maximumConnections) {
        log().error(category, "Rejected a connection: too many connections are being served.");
        return false;
    }
    if (auto held = callers_.find(caller); held != callers_.end() && held->second >= options_.maximumConnectionsPerProcess) {
        log().error(category, "Rejected a connection from pid " + std::to_string(caller) + ": it holds " +
                                  std::to_string(options_.maximumConnectionsPerProcess) + " already.");
        return false;
    }
    ++callers_[caller];
    ++active_;
    return true;
}

void HelperListener::release(pid_t caller) {
    std::lock_guard lock(callersMutex_);
    if (--callers_[caller] <= 0) callers_.erase(caller);
    --active_;
}

void HelperListener::serve(FileDescriptor connection) {
    const int fd = connection.get();
    HelperChannel channel(fd, HelperChannel::Clock::now() + options_.requestArrival);
    // Credentials are attached from now on, before the caller may write anything.
    pid_t expectedPid = -1;
    uid_t expectedUid = 0;
    auto sender = [&](const ucred& credentials) { return credentials.pid == expectedPid && credentials.uid == expectedUid; };
    if (auto required = channel.requireSenderCredentials(sender); !required) {
        log().error(category, "Rejected a connection: " + required.error().message);
        return;
    }

    ucred peer{};
    socklen_t length = sizeof peer;
    ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length);
    auto user = options_.homeOverride
                    ? [&]() -> Result<ConsoleUser, HelperError> {
                          auto caller = ConsoleUser::forUid(peer.uid);
                          if (!caller) return caller;
                          caller->home = *options_.homeOverride;
                          return caller;
                      }()
                    : ConsoleUser::find(peer.uid);
    std::optional<uid_t> dataUser;
    if (user) dataUser = user->uid;

    auto caller = validator_.validate(fd, dataUser);
    if (!caller) {
        log().error(category, "Rejected connection from pid " + std::to_string(peer.pid) + ": " + caller.error().message);
        return;
    }
    if (channel.hasPendingData()) {
        log().error(category, "Rejected connection from pid " + std::to_string(caller->pid) +
                                  ": it wrote before it was accepted");
        return;
    }
    expectedPid = caller->pid;
    expectedUid = caller->uid;
    if (!channel.sendAll(std::string(1, HelperMessageCodec::acceptByte))) return;
    log().info(category, "Accepted connection from pid " + std::to_string(caller->pid));

    auto payload = channel.receiveFrame();
    if (!payload) {
        log().error(category, "Dropped the request of pid " + std::to_string(caller->pid) + ": " + payload.error().message);
        return;
    }
    if (auto again = validator_.revalidate(*caller); !again) {
        log().error(category, "Rejected connection from pid " + std::to_string(caller->pid) + ": " + again.error().message);
        return;
    }
    auto request = HelperMessageCodec::decodeRequest(*payload);
    if (!request) {
        log().error(category, "Refused a malformed request from pid " + std::to_string(caller->pid) + ": " +
                                  request.error().message);
        return;
    }
    HelperService service(std::move(user), options_.applicationsRoot);
    auto reply = HelperMessageCodec::encodeReply(TilioPrivilegedHelperProtocol::dispatch(service, *request));
    if (!reply) {
        log().error(category, "Could not encode the reply to pid " + std::to_string(caller->pid) + ": " +
                                  reply.error().message);
        return;
    }
    // Acting may take long; the reply gets time of its own.
    channel.setDeadline(HelperChannel::Clock::now() + options_.requestTimeout);
    if (auto sent = channel.sendAll(HelperMessageCodec::frame(*reply)); !sent)
        log().error(category, "Could not send the reply to pid " + std::to_string(caller->pid) + ": " + sent.error().message);
}

}  // namespace tilio
