/*
 * Test support for running outside tools with silenced output, owning a private Xvfb server, and
 * driving a main queue on the test thread. XvfbSession spawns Xvfb, which reports the display
 * number it picks through a pipe, and waits until a client can connect. Tests then point their
 * code at that display. TestMainQueue stands in for the Scheduler: other threads post into a
 * lock-protected FIFO, timers wait on a virtual clock, and runUntil executes everything on
 * whichever thread calls it.
 */
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Scheduling/Clock.hpp"
#include "Platform/Scheduling/Scheduler.hpp"

// Lets spawnQuietly hand the current environment, including a DISPLAY set with setenv, to each
// child.
extern char** environ;

namespace tilio::testing {

inline bool programExists(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string paths = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The <= also visits an empty entry after a trailing colon, which checks name relative to the
    // working folder. For example, "/a:/b" checks /a/name, then /b/name, then start becomes 6 and
    // the loop ends.
    while (start <= paths.size()) {
        std::size_t end = paths.find(':', start);
        if (end == std::string::npos) end = paths.size();
        if (std::filesystem::exists(std::filesystem::path(paths.substr(start, end - start)) / name)) return true;
        start = end + 1;
    }
    return false;
}

// Starts a program with its output discarded; returns its process id or -1.
inline pid_t spawnQuietly(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // posix_spawnp takes non-const pointers; the strings stay alive in arguments for the whole
    // call.
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp searches PATH for argv[0]. Any failure leaves pid at -1, so callers test a
    // single value.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

inline int runQuietly(const std::vector<std::string>& arguments) {
    pid_t pid = spawnQuietly(arguments);
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, the same as a failed spawn.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An Xvfb server of the test's own, stopped with the session. The server
// picks a free display itself and reports it, so parallel tests never meet;
// it does not reset when its last client leaves, which would refuse the
// next connection for a moment.
class XvfbSession {
public:
    // `screen` as Xvfb takes it: width x height x depth.
    explicit XvfbSession(const std::string& screen = "1280x800x24") {
        // Xvfb writes its display number and a newline to fds[1], which it is told about through
        // -displayfd.
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = spawnQuietly({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                             "tcp", "-noreset"});
        // The parent drops its write end, so if Xvfb exits without writing, readLine sees end of
        // file instead of waiting out its deadline.
        close(fds[1]);
        if (pid_ > 0) {
            std::string number = readLine(fds[0]);
            display_ = ":" + number;
            // On failure the server is stopped and pid_ becomes -1, so isRunning reports false
            // even though display_ holds ":" plus whatever was read.
            if (number.empty() || !waitUntilReachable()) stop();
        }
        close(fds[0]);
    }
    ~XvfbSession() { stop(); }

    bool isRunning() const { return pid_ > 0; }
    const std::string& display() const { return display_; }

    // Ends the server (at once, as a crash would for its clients).
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        // Waiting reaps the server, so no zombie remains and the display is gone when stop
        // returns.
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    // The display number, or nothing within 15 s.
    static std::string readLine(int fd) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            // The 100 ms poll lets the loop re-check the deadline; a timeout or poll error simply
            // tries again.
            if (::poll(&p, 1, 100) <= 0) continue;
            char c = 0;
            // End of file or a read error gives up, discarding any partial line.
            if (::read(fd, &c, 1) != 1) break;
            if (c == '\n') return line;
            line.push_back(c);
        }
        return {};
    }
    // Tries a fresh connection every 20 ms for up to 15 s. xcb_connect reports failure through the
    // connection's error state, which is checked before disconnecting.
    bool waitUntilReachable() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
            const bool ok = c && !xcb_connection_has_error(c);
            if (c) xcb_disconnect(c);
            if (ok) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    pid_t pid_ = -1;
    std::string display_;
};

// A main queue that other threads may post to, on a virtual clock; the test
// thread drains it.
class TestMainQueue final : public Scheduler {
public:
    const Clock& clock() const override { return clock_; }
    void advance(double seconds) { clock_.advance(seconds); }

    void post(std::function<void()> fn) override {
        {
            std::lock_guard guard(mutex_);
            queue_.push_back(std::move(fn));
        }
        wake_.notify_all();
    }
    // Keyed by virtual time, now plus seconds. A timer runs only after advance moves the clock
    // past it and runUntil drains the queue.
    CancelHandle postAfter(double seconds, std::function<void()> fn) override {
        auto handle = CancelHandle::make();
        std::lock_guard guard(mutex_);
        timers_.emplace(clock_.now() + seconds, Timer{handle, std::move(fn)});
        return handle;
    }
    // Priority is ignored: background work runs on the draining thread like any posted function.
    void runInBackground(TaskPriority, std::function<void()> work) override { post(std::move(work)); }
    // The main thread is whichever thread constructed this queue.
    bool isMainThread() const override { return std::this_thread::get_id() == mainThread_; }

    // Runs queued work until `done` holds or `seconds` of real time pass.
    bool runUntil(const std::function<bool()>& done, double seconds = 10) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            runReady();
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::unique_lock lock(mutex_);
            // Wakes on a post or after 10 ms, so done and the deadline are re-checked even when
            // nothing is posted.
            wake_.wait_for(lock, std::chrono::milliseconds(10), [&] { return !queue_.empty(); });
        }
    }

private:
    struct Timer {
        CancelHandle handle;
        std::function<void()> fn;
    };
    // Each round takes one item under the lock and runs it unlocked, so it may post or schedule
    // more, which this same drain then runs. Due timers go first, earliest time first, ahead of
    // any posted function.
    void runReady() {
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard guard(mutex_);
                if (!timers_.empty() && timers_.begin()->first <= clock_.now()) {
                    auto node = timers_.extract(timers_.begin());
                    // A cancelled timer is removed without running; leaving the block releases the
                    // lock before the next round.
                    if (node.mapped().handle.isCancelled()) continue;
                    fn = std::move(node.mapped().fn);
                } else if (!queue_.empty()) {
                    fn = std::move(queue_.front());
                    queue_.pop_front();
                } else {
                    return;
                }
            }
            fn();
        }
    }

    ManualClock clock_;
    std::thread::id mainThread_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    // A multimap keeps timers due at the same time in the order they were added.
    std::multimap<double, Timer> timers_;
};

}  // namespace tilio::testing
