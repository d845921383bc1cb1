#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "Platform/Qt/QtSingleInstance.hpp"
#include "fixtures/QtTestApplication.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using tilio::testing::processEventsUntil;

namespace {

using Handover = QtSingleInstance::Handover;

// A second start's request, sent from another thread while this one runs the event loop as the program does.
bool notifyWhileServing(const QString& name, const QByteArray& message, int timeoutMs = 2000) {
    std::atomic<int> result{-1};
    std::thread second([&] {
        result = QtSingleInstance::notifyRunningInstance(name, message, timeoutMs) == Handover::taken ? 1 : 0;
    });
    const bool answered = processEventsUntil([&] { return result >= 0; }, 5000);
    second.join();
    return answered && result == 1;
}

// Sends raw bytes as one write and closes; what the running program makes of them is up to it.
void sendRaw(const std::string& path, const std::string& bytes) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    ::close(fd);
}

}  // namespace

TEST(QtSingleInstance, ASecondStartReachesTheRunningProgramOnlyWhileItRuns) {
    fixtures::TemporaryFolder folder("tilio-single-instance");
    const QString name = QString::fromStdString((folder / "tilio-socket").string());
    const std::string path = QtSingleInstance::socketPath(name);
    EXPECT_EQ(QtSingleInstance::notifyRunningInstance(name, "reopen", 200), Handover::noProgramRunning)
        << "nobody runs";
    // A socket left behind by a program that ended without closing it answers nobody, and is replaced.
    {
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ::close(stale);
    }
    EXPECT_EQ(QtSingleInstance::notifyRunningInstance(name, "reopen", 200), Handover::noProgramRunning)
        << "a stale socket";

    std::vector<QByteArray> received;
    {
        QtSingleInstance running(name, [&](const QByteArray& message) { received.push_back(message); });
        ASSERT_TRUE(running.isListening());
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISSOCK(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0700) << "only the user may connect";

        EXPECT_TRUE(notifyWhileServing(name, "reopen"));
        EXPECT_TRUE(notifyWhileServing(name, "reopen"));
        EXPECT_EQ(received, (std::vector<QByteArray>{"reopen", "reopen"}));
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << "the running program removes its socket when it ends";
    EXPECT_EQ(QtSingleInstance::notifyRunningInstance(name, "reopen", 200), Handover::noProgramRunning);
}

TEST(QtSingleInstance, ARunningProgramTooBusyToAnswerStillRunsAndTakesTheRequestLater) {
    fixtures::TemporaryFolder folder("tilio-single-instance");
    const QString name = QString::fromStdString((folder / "tilio-socket").string());
    std::vector<QByteArray> received;
    QtSingleInstance running(name, [&](const QByteArray& message) { received.push_back(message); });
    ASSERT_TRUE(running.isListening());

    // Its event loop does not run meanwhile: a second start must not take its place.
    EXPECT_EQ(QtSingleInstance::notifyRunningInstance(name, "reopen", 100), Handover::unanswered);
    ASSERT_TRUE(processEventsUntil([&] { return !received.empty(); }, 5000));
    EXPECT_EQ(received, (std::vector<QByteArray>{"reopen"})) << "read once the program is free again";
    EXPECT_TRUE(notifyWhileServing(name, "reopen")) << "and it still answers at its socket";
}

TEST(QtSingleInstance, RequestsAreLinesOfAtMost64BytesAndLongerOnesAreNeitherTakenNorAnswered) {
    fixtures::TemporaryFolder folder("tilio-single-instance");
    const QString name = QString::fromStdString((folder / "tilio-socket").string());
    std::vector<QByteArray> received;
    QtSingleInstance running(name, [&](const QByteArray& message) { received.push_back(message); });
    ASSERT_TRUE(running.isListening());

    const QByteArray longest(64, 'a');
    EXPECT_TRUE(notifyWhileServing(name, longest));
    EXPECT_FALSE(notifyWhileServing(name, QByteArray(65, 'b'), 300));
    // Several requests in one write, split across lines; surrounding white space does not count, and
    // an unfinished last line is no request.
    sendRaw(QtSingleInstance::socketPath(name), "  first \nsecond\n" + std::string(80, 'c') + "\nunfinished");
    ASSERT_TRUE(processEventsUntil([&] { return received.size() >= 3; }, 5000));
    processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(received, (std::vector<QByteArray>{longest, "first", "second"}));
}
