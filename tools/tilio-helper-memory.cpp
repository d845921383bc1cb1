// Starts the helper program of this build (built first) and has slow readers
// of one user each ask it for a removal whose reply is several megabytes, then
// prints the helper's resident memory (VmRSS): at rest, at its highest while
// they read and once each has read half of its reply, and at times after the
// last of them has gone. With --slow-requests, connections of one user each
// announce the largest request and send it a byte a second instead, opening a
// new one whenever the helper closes theirs.
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Shared/HelperChannel.hpp"
#include "Shared/HelperMessageCodec.hpp"
#include "fixtures/RunningHelper.hpp"
#include "fixtures/StuckHelperCopies.hpp"
#include "fixtures/UninstallFixtureFolder.hpp"

using namespace tilio;
using namespace std::chrono_literals;

namespace {
constexpr const char* usage = "usage: tilio-helper-memory [readers [seconds after]]\n"
                              "       tilio-helper-memory --slow-requests [connections [seconds]]\n"
                              "Has <readers> (8) slow readers take a large reply each from the helper\n"
                              "program of this build and prints its resident memory meanwhile and for\n"
                              "<seconds after> (60) after they have gone. With --slow-requests, has\n"
                              "<connections> (8) announce the largest request and send a byte a second\n"
                              "for <seconds> (30), reconnecting when closed, and prints its resident\n"
                              "memory and threads meanwhile and after.\n";

// The number of the line `field` (say "VmRSS:") of the status of process `pid`, 0 when it cannot be read.
double statusField(pid_t pid, std::string_view field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field)) return std::stod(line.substr(field.size()));
    return 0;
}

// Bytes of resident memory of process `pid`, 0 when they cannot be read.
double residentBytes(pid_t pid) { return statusField(pid, "VmRSS:") * 1024; }

std::string mebibytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024 * 1024));
    return text;
}

// The whole number in `text` if it is one of at least 1, else 0.
int count(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0 ? value : 0;
}

// Sends the request and takes the reply 64 KB at a time, ten times a second,
// counting `halfway` down once past half of it; the size of the reply, 0 when
// it did not come whole.
std::size_t readSlowly(const std::filesystem::path& socket, const std::string& request, std::atomic<int>& halfway) {
    auto fd = HelperChannel::connect(socket.string());
    if (!fd) return 0;
    HelperChannel channel(*fd, HelperChannel::Clock::now() + 10min);
    std::size_t total = 0;
    if (channel.receiveExactly(1) && channel.sendAll(request)) {
        if (auto header = channel.receiveExactly(HelperMessageCodec::headerBytes)) {
            const auto length = HelperMessageCodec::payloadLength(*header);
            std::vector<char> part(64 * 1024);
            std::size_t got = 0;
            while (length && got < *length) {
                std::this_thread::sleep_for(100ms);
                const ssize_t n = ::recv(*fd, part.data(), std::min(part.size(), *length - got), 0);
                if (n <= 0) break;
                if (got < *length / 2 && got + static_cast<std::size_t>(n) >= *length / 2) --halfway;
                got += static_cast<std::size_t>(n);
            }
            if (length && got == *length) total = got;
        }
    }
    ::close(*fd);
    return total;
}
// Until `stop`: connects, announces a request of the largest size and sends it
// a byte a second until the helper closes the connection, then connects again.
// Returns how many connections it opened.
int sendSlowly(const std::filesystem::path& socket, const std::atomic<bool>& stop) {
    int opened = 0;
    while (!stop) {
        auto fd = HelperChannel::connect(socket.string());
        if (!fd) {
            std::this_thread::sleep_for(100ms);
            continue;
        }
        ++opened;
        HelperChannel channel(*fd, HelperChannel::Clock::now() + 1min);
        constexpr auto largest = static_cast<std::uint32_t>(HelperMessageCodec::maxPayloadBytes);
        const std::string header{static_cast<char>(largest >> 24), static_cast<char>(largest >> 16),
                                 static_cast<char>(largest >> 8), static_cast<char>(largest)};
        if (channel.receiveExactly(1) && channel.sendAll(header)) {
            while (!stop && ::send(*fd, "{", 1, MSG_NOSIGNAL) == 1) std::this_thread::sleep_for(1s);
        }
        ::close(*fd);
    }
    return opened;
}

int slowRequests(const fixtures::RunningHelper& helper, int connections, int seconds) {
    std::this_thread::sleep_for(1s);
    std::cout << "helper at rest: " << mebibytes(residentBytes(helper.pid())) << ", "
              << statusField(helper.pid(), "Threads:") << " threads\n";
    std::atomic<bool> stop{false};
    std::vector<int> opened(static_cast<std::size_t>(connections));
    std::vector<std::thread> threads;
    for (int i = 0; i < connections; ++i)
        threads.emplace_back([&, i] { opened[static_cast<std::size_t>(i)] = sendSlowly(helper.socketPath(), stop); });
    double highest = 0;
    double mostThreads = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        highest = std::max(highest, residentBytes(helper.pid()));
        mostThreads = std::max(mostThreads, statusField(helper.pid(), "Threads:"));
        std::this_thread::sleep_for(50ms);
    }
    const double atEnd = residentBytes(helper.pid());
    stop = true;
    for (auto& thread : threads) thread.join();
    int total = 0;
    for (int n : opened) total += n;
    std::cout << connections << " connections announcing " << mebibytes(HelperMessageCodec::maxPayloadBytes)
              << " each for " << seconds << " s (" << total << " opened in all)\n";
    std::cout << "highest meanwhile: " << mebibytes(highest) << ", " << mostThreads << " threads; at the end: "
              << mebibytes(atEnd) << "\n";
    std::this_thread::sleep_for(1s);
    std::cout << "1 s after they went: " << mebibytes(residentBytes(helper.pid())) << ", "
              << statusField(helper.pid(), "Threads:") << " threads\n";
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--help" || first == "-h") {
        std::cout << usage;
        return 0;
    }
    const bool slow = first == "--slow-requests";
    const int shift = slow ? 1 : 0;
    const int number = argc > 1 + shift ? count(argv[1 + shift]) : 8;
    const int seconds = argc > 2 + shift ? count(argv[2 + shift]) : slow ? 30 : 60;
    if (argc > 3 + shift || number == 0 || seconds == 0) {
        std::cerr << usage;
        return 2;
    }

    fixtures::UninstallFixtureFolder root;
    for (const char* folder : {"home", "Applications", "run"}) fixtures::UninstallFixtureFolder::makeFolder(root / folder);
    fixtures::RunningHelper helper(root / "run", {root / "home", root / "Applications", {}, {}});
    if (!helper.startError().empty()) {
        std::cerr << "tilio-helper-memory: " << helper.startError() << "\n";
        return 1;
    }
    if (slow) return slowRequests(helper, number, seconds);
    const int readers = number;
    const int secondsAfter = seconds;
    // Every path fails, and the reply names each with its failure.
    const std::string request = fixtures::StuckHelperCopies::longRemovalRequest(root / "outside", '\x01');
    std::this_thread::sleep_for(1s);
    std::cout << "helper at rest: " << mebibytes(residentBytes(helper.pid())) << "\n";

    std::atomic<int> reading{readers};
    std::atomic<int> halfway{readers};
    std::vector<std::size_t> replies(static_cast<std::size_t>(readers));
    std::vector<std::thread> threads;
    for (int i = 0; i < readers; ++i)
        threads.emplace_back([&, i] {
            replies[static_cast<std::size_t>(i)] = readSlowly(helper.socketPath(), request, halfway);
            --reading;
        });
    double highest = 0;
    double atHalf = 0;
    while (reading > 0) {
        const double now = residentBytes(helper.pid());
        highest = std::max(highest, now);
        if (halfway == 0 && atHalf == 0) atHalf = now;
        std::this_thread::sleep_for(50ms);
    }
    for (auto& thread : threads) thread.join();
    const auto whole = std::count_if(replies.begin(), replies.end(), [](std::size_t size) { return size > 0; });
    std::cout << "request: " << mebibytes(static_cast<double>(request.size())) << "; reply: "
              << mebibytes(static_cast<double>(*std::max_element(replies.begin(), replies.end()))) << ", taken whole by "
              << whole << " of " << readers << " readers\n";
    std::cout << "highest while they read: " << mebibytes(highest) << "; once each had read half: " << mebibytes(atHalf)
              << "\n";

    const auto gone = std::chrono::steady_clock::now();
    std::vector<int> times{1, 10, 30, secondsAfter};
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    for (int seconds : times) {
        if (seconds > secondsAfter) break;
        std::this_thread::sleep_until(gone + std::chrono::seconds(seconds));
        std::cout << seconds << " s after they went: " << mebibytes(residentBytes(helper.pid())) << "\n";
    }
    return whole == readers ? 0 : 1;
}
