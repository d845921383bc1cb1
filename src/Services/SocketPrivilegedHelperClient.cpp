/*
 * The client side of the privileged helper. Each public call checks its input locally, builds a
 * request and hands it to send, which opens one socket connection, waits for the helper's one-byte
 * acceptance, sends one framed request, reads one framed reply and decodes it against the request.
 * Failures are logged as the caller's line followed by a summary, and returned as client errors.
 * removeItems spreads its paths over several requests. installHelper runs the authorization tool
 * on the helper program as a child process and turns its exit status and standard error into a
 * result.
 */
#include "Services/SocketPrivilegedHelperClient.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "Platform/Logger.hpp"
#include "Platform/Processes/ToolMessageLog.hpp"
#include "Shared/HelperChannel.hpp"
#include "Shared/HelperMessageCodec.hpp"
#include "Shared/TilioPrivilegedHelper.hpp"

// The process environment, handed unchanged to the spawned authorization tool.
extern char** environ;

namespace tilio {

namespace {
constexpr const char* helperClientLog = "PrivilegedHelper";
// These two texts are both logged and returned, either as the whole error or as the reason for a
// single path in removeItems.
constexpr const char* notUtf8Message = "The path is not valid UTF-8 text.";
constexpr const char* tooLongMessage = "The path is too long for the privileged helper.";

using ClientError = TilioPrivilegedHelperClientError;

Logger& logger() { return Logger::shared(); }

// Builds the text appended to each caller's error line, with the kind as its integer value.
std::string summary(const ClientError& error) {
    return "domain=TilioPrivilegedHelperClientError code=" + std::to_string(static_cast<int>(error.kind)) +
           " description=" + error.description();
}

// The numeric field stays 0 here; only an authorization failure carries a number, the tool's exit
// status.
ClientError connectionFailed(std::string message) { return ClientError{ClientError::Kind::connectionFailed, 0, std::move(message)}; }

// %g drops trailing zeros, so 30.0 prints as "30" and 120.5 as "120.5" in the timeout message.
std::string formatSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

struct SpawnResult {
    int exitStatus = -1;  // exit code, or -1 when the program could not be started or was killed
    std::string errorOutput;
};

// Runs `arguments` and waits for it, collecting what it writes to standard error.
SpawnResult runAndWait(const std::vector<std::string>& arguments) {
    // exitStatus starts at -1, so every early return below reports a failure.
    SpawnResult result;
    int pipeEnds[2];
    // Close-on-exec keeps both pipe ends out of the child; the end duplicated onto standard error
    // loses that flag through dup2, so only it stays open there.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        result.errorOutput = std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    std::vector<char*> argv;
    // argv[0] is the tool's path as given; posix_spawn does no PATH search, so it must name the
    // file itself.
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    // On success, child holds the tool's process id, which waitpid needs below.
    int spawnError = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    // The parent's write end is already closed at this point; without that, the read loop would
    // never see end-of-file and would block after the child exits.
    if (spawnError != 0) {
        ::close(pipeEnds[0]);
        result.errorOutput = "Could not start " + arguments[0] + ": " + std::strerror(spawnError);
        return result;
    }
    char buffer[4096];
    // Reads until end-of-file and retries on EINTR; any other read error stops reading, but the
    // child is still reaped. Output past 64 KiB is read and dropped so a talkative child never
    // blocks on a full pipe; one chunk can overshoot, giving at most 64 KiB plus 4095 bytes.
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        if (result.errorOutput.size() < 64 * 1024) result.errorOutput.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    // Retries on EINTR so the child is reaped. A child killed by a signal is not WIFEXITED, so
    // exitStatus stays -1.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    return result;
}

// What a program printed, without its blank lines: the reason it gives.
std::string printedReason(const std::string& text) {
    std::string reason;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        if (!line.empty()) {
            if (!reason.empty()) reason += '\n';
            reason += line;
        }
        start = end + 1;
    }
    return reason;
}

// Drops trailing newlines and spaces, then keeps only the text after the last newline: "a\nb \n"
// gives "b". A one-line text comes back whole.
std::string lastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    auto newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}
}  // namespace

// When /proc/self/exe cannot be read, the path is empty, so both candidates become relative to the
// working directory.
std::filesystem::path SocketPrivilegedHelperClient::bundledHelperProgram() {
    std::error_code error;
    return bundledHelperProgram(std::filesystem::read_symlink("/proc/self/exe", error));
}

std::filesystem::path SocketPrivilegedHelperClient::bundledHelperProgram(const std::filesystem::path& program) {
    std::error_code error;
    auto folder = program.parent_path();
    const std::string name(TilioPrivilegedHelper::label);
    // The first candidate that is a regular file wins. is_regular_file follows symbolic links, and
    // an error counts as no file.
    for (auto candidate : {folder / name, folder.parent_path() / "libexec" / "tilio" / name}) {
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    // The path beside the program is returned even when nothing is there, so the failure shows up
    // when the tool tries to run it.
    return folder / name;
}

Result<HelperReply, ClientError> SocketPrivilegedHelperClient::send(const HelperRequest& request, double timeoutSeconds,
                                                              const char* errorLine, const char* invalidLine) {
    // errorLine is followed directly by the summary, so each caller ends it with a space.
    auto fail = [&](ClientError error) -> Result<HelperReply, ClientError> {
        logger().error(helperClientLog, std::string(errorLine) + summary(error));
        return error;
    };
    // An encoding failure is reported as connectionFailed too, before any connection is opened.
    auto encoded = HelperMessageCodec::encodeRequest(request);
    if (!encoded) return fail(connectionFailed(encoded.error().message));

    auto connected = HelperChannel::connect(options_.socketPath);
    if (!connected) return fail(connectionFailed(connected.error().message));
    const int fd = *connected;
    // The deadline is computed once, after connecting. It is given to the channel for all three
    // steps below, and lost() compares against that same instant to tell a timeout from a hang-up.
    auto deadline = HelperChannel::Clock::now() + std::chrono::duration_cast<HelperChannel::Clock::duration>(
                                                      std::chrono::duration<double>(timeoutSeconds));
    HelperChannel channel(fd, deadline);
    // A failed read or write means either the time limit or a helper that hung up (it refused the caller).
    auto lost = [&]() -> ClientError {
        if (HelperChannel::Clock::now() >= deadline)
            return connectionFailed("The privileged helper did not answer within " + formatSeconds(timeoutSeconds) +
                                    " seconds.");
        return connectionFailed("The privileged helper closed the connection without answering.");
    };
    auto exchange = [&]() -> Result<std::string, ClientError> {
        auto accepted = channel.receiveExactly(1);
        // The helper speaks first with a single byte; a missing byte or any other value counts as
        // a lost connection.
        if (!accepted || (*accepted)[0] != HelperMessageCodec::acceptByte) return lost();
        if (!channel.sendAll(HelperMessageCodec::frame(*encoded))) return lost();
        auto reply = channel.receiveFrame();
        if (!reply) return lost();
        return std::move(*reply);
    };
    auto payload = exchange();
    ::close(fd);
    if (!payload) return fail(payload.error());
    // Decoding against the request means a reply of the wrong kind counts as invalid. It is logged
    // with invalidLine alone and returned as invalidProxy with an empty message.
    auto reply = HelperMessageCodec::decodeReply(request, *payload);
    if (!reply) {
        logger().error(helperClientLog, invalidLine);
        return ClientError{ClientError::Kind::invalidProxy, 0, {}};
    }
    return std::move(*reply);
}

Result<std::string, ClientError> SocketPrivilegedHelperClient::installedHelperVersion() {
    TILIO_LOG_DEBUG(helperClientLog, "Querying privileged helper version. label=" + std::string(TilioPrivilegedHelper::label));
    auto reply = send(HelperVersionRequest{}, options_.versionTimeoutSeconds,
                      "Privileged helper version query connection error. ",
                      "Privileged helper version query failed because the reply is invalid.");
    if (!reply) return reply.error();
    // std::get relies on decodeReply having matched the reply to the version request.
    auto version = std::get<std::string>(std::move(*reply));
    logger().notice(helperClientLog, "Privileged helper version query succeeded. installedVersion=" + version +
                               " bundledVersion=" + std::string(TilioPrivilegedHelper::version));
    return version;
}

Result<std::string, ClientError> SocketPrivilegedHelperClient::moveApplicationToTrash(const std::string& bundlePath) {
    logger().notice(helperClientLog, "Requesting privileged helper app move. source='" + bundlePath + "'");
    // Both checks run before connecting, so a path the codec cannot carry never reaches the
    // helper.
    if (!HelperMessageCodec::isValidUtf8(bundlePath)) {
        logger().error(helperClientLog, "Privileged helper app move failed. source='" + bundlePath + "' reason=" + notUtf8Message);
        return ClientError{ClientError::Kind::moveFailed, 0, notUtf8Message};
    }
    if (bundlePath.size() > HelperMessageCodec::maxPathBytes) {
        logger().error(helperClientLog, "Privileged helper app move failed. source='" + bundlePath + "' reason=" + tooLongMessage);
        return ClientError{ClientError::Kind::moveFailed, 0, tooLongMessage};
    }
    // send receives c_str() of this local string, which stays alive for the whole call.
    const std::string errorLine = "Privileged helper app move connection error. source='" + bundlePath + "' ";
    auto reply = send(HelperMoveRequest{bundlePath}, options_.operationTimeoutSeconds, errorLine.c_str(),
                      "Privileged helper app move failed because the reply is invalid.");
    if (!reply) return reply.error();
    auto& move = std::get<HelperMoveReply>(*reply);
    // Success needs both ok and a destination; ok without a destination is reported as a failure
    // with the fallback message.
    if (move.ok && move.destinationPath) {
        logger().notice(helperClientLog, "Privileged helper app move succeeded. source='" + bundlePath + "' destination='" +
                                   *move.destinationPath + "'");
        return *move.destinationPath;
    }
    logger().error(helperClientLog, "Privileged helper app move failed. source='" + bundlePath +
                              "' reason=" + move.errorMessage.value_or("<missing>"));
    return ClientError{ClientError::Kind::moveFailed, 0, move.errorMessage.value_or("Privileged helper did not move the app.")};
}

Result<TilioHelperRemovalResult, ClientError> SocketPrivilegedHelperClient::removeItems(
    const std::vector<std::string>& paths) {
    logger().notice(helperClientLog, "Requesting privileged helper data removal. itemCount=" + std::to_string(paths.size()));
    TilioHelperRemovalResult result;
    std::vector<std::string> sendable;
    for (const auto& path : paths) {
        // A path that fails a check is recorded on its own and does not hold back the others.
        if (!HelperMessageCodec::isValidUtf8(path))
            result.failed.emplace_back(path, notUtf8Message);
        else if (path.size() > HelperMessageCodec::maxPathBytes)
            result.failed.emplace_back(path, tooLongMessage);
        else
            sendable.push_back(path);
    }
    // The helper takes a bounded number of paths per request, so that every
    // reply fits; once one request has been answered, a later failing one
    // only fails its own paths. An empty list is sent too, as one request.
    constexpr std::size_t batch = HelperMessageCodec::maxPathsPerRequest;
    // Testing start == 0 makes the loop run once even when nothing is sendable. With 250 sendable
    // paths and a batch of 100, the requests carry paths 0–99, 100–199 and 200–249.
    for (std::size_t start = 0; start == 0 || start < sendable.size(); start += batch) {
        HelperRemovalRequest request;
        request.paths.assign(sendable.begin() + static_cast<std::ptrdiff_t>(start),
                             sendable.begin() + static_cast<std::ptrdiff_t>(std::min(sendable.size(), start + batch)));
        auto reply = send(request, options_.operationTimeoutSeconds, "Privileged helper data removal connection error. ",
                          "Privileged helper data removal failed because the reply is invalid.");
        if (!reply) {
            // If the first request fails, that error is returned by itself and the locally
            // recorded failures go with it. A later failure marks every path of its own batch
            // failed, using the error's description.
            if (start == 0) return reply.error();
            for (auto& path : request.paths) result.failed.emplace_back(std::move(path), reply.error().description());
            continue;
        }
        auto& removal = std::get<HelperRemovalReply>(*reply);
        for (auto& path : removal.removedPaths) result.removed.push_back(std::move(path));
        for (auto& failure : removal.failures) result.failed.push_back(std::move(failure));
    }
    logger().notice(helperClientLog, "Privileged helper data removal finished. removed=" + std::to_string(result.removed.size()) +
                               " failed=" + std::to_string(result.failed.size()));
    return result;
}

Result<bool, ClientError> SocketPrivilegedHelperClient::installHelper() {
    logger().notice(helperClientLog, "Starting privileged helper install or update.");
    std::error_code ignored;
    // An empty clientProgram means the running executable.
    auto client = options_.clientProgram.empty() ? std::filesystem::read_symlink("/proc/self/exe", ignored)
                                                 : options_.clientProgram;
    auto helper = options_.helperProgram.empty() ? bundledHelperProgram(client) : options_.helperProgram;
    // The argument order follows the installation command described in Options.
    auto run = runAndWait({options_.authorizationTool.string(), helper.string(), "--install", "--prefix",
                           options_.installPrefix.string(), "--program", client.string()});
    // The authorization tool exits with 126 when the dialog was dismissed and 127 when it was refused or
    // could not be asked for; what it printed says which.
    if (run.exitStatus == 126 || run.exitStatus == 127) {
        ClientError error{ClientError::Kind::authorizationFailed, run.exitStatus,
                          ToolMessageLog::quoted(printedReason(run.errorOutput))};
        logger().error(helperClientLog, "Privileged helper authorization failed. status=" +
                                            std::to_string(run.exitStatus) +
                                            (error.message.empty() ? "" : " reason=" + error.message));
        return error;
    }
    // Only exit status 0 counts as success. Every other status, including -1 for a tool that could
    // not be started or was killed, becomes blessFailed carrying the last line the tool printed,
    // for example "Could not start <tool>: <reason>".
    if (run.exitStatus == 0) {
        logger().notice(helperClientLog, "Privileged helper installed or updated successfully.");
        return true;
    }
    ClientError error{ClientError::Kind::blessFailed, 0, ToolMessageLog::quoted(lastLine(run.errorOutput))};
    logger().error(helperClientLog, error.message.empty() ? "Privileged helper install failed without an error message."
                                                : "Privileged helper install failed. " + error.message);
    return error;
}

}  // namespace tilio
