// Servers a benchmark run starts for itself: an X server (Xvfb) and a session
// bus, each started once and ended with the run.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ProgramStartHome.hpp"

namespace tilio::bench {

// A server started with `arguments`; it writes where it listens, one line, to
// the file descriptor put in place of "{fd}".
class PrivateServer {
public:
    explicit PrivateServer(std::vector<std::string> arguments) {
        int pipeFds[2];
        if (!std::filesystem::exists(arguments.front()) || pipe(pipeFds) != 0) return;
        for (auto& a : arguments)
            if (auto at = a.find("{fd}"); at != std::string::npos) a.replace(at, 4, std::to_string(pipeFds[1]));
        std::vector<char*> argv;
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        if (pid_ > 0) {
            char c;
            pollfd p{pipeFds[0], POLLIN, 0};
            while (poll(&p, 1, 10000) > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n') where_ += c;
        }
        close(pipeFds[0]);
    }
    ~PrivateServer() {
        if (pid_ > 0) stopProcess(pid_);
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // Where it listens, as it wrote it; empty when it did not start.
    const std::string& where() const { return where_; }

    // An X server with one screen of `screen` ("1920x1080x24") on the first free display
    // number, as ":<n>"; empty when none started. It keeps its state between clients: the
    // run's starts follow each other with no client in between. Servers of the same size
    // are told apart by `instance`, for programs that each need a server of their own.
    static std::string display(const std::string& screen, int instance = 0) {
        static std::map<std::pair<std::string, int>, std::unique_ptr<PrivateServer>> servers;
        auto& server = servers[{screen, instance}];
        if (!server)
            server = std::make_unique<PrivateServer>(std::vector<std::string>{
                "/usr/bin/Xvfb", "-displayfd", "{fd}", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
        return server->where().empty() ? std::string() : ":" + server->where();
    }
    // A session bus, as every desktop session has one. Without any, each start of a toolkit
    // program that looks for the accessibility bus launches one through the X server first,
    // tens of milliseconds that no user's start pays.
    static const std::string& sessionBus() {
        static PrivateServer bus({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address={fd}"});
        return bus.where();
    }
    // `environment` with DISPLAY set to `display` and the run's session bus.
    static void useIn(std::vector<std::string>& environment, const std::string& display) {
        std::erase_if(environment, [](const std::string& e) { return e.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0; });
        environment.push_back("QT_QPA_PLATFORM=xcb");
        environment.push_back("DISPLAY=" + display);
        if (!sessionBus().empty()) environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + sessionBus());
    }

private:
    pid_t pid_ = -1;
    std::string where_;
};

}  // namespace tilio::bench
