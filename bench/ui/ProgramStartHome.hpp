// What the benchmarks that start the Tilio program as a new process share: a
// home of its own whose cached layout holds a given number of applications,
// and starting and ending a process in it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Models/LaunchPage.hpp"
#include "Platform/Files/UserFolders.hpp"
#include "Platform/Uuid.hpp"
#include "Services/ApplicationScanner.hpp"
#include "Services/TilioDatabase.hpp"
#include "fixtures/SampleHome.hpp"
#include "fixtures/TemporaryFolder.hpp"

extern char** environ;

namespace tilio::bench {

inline std::filesystem::path tilioProgram() {
    const char* build = std::getenv("TILIO_BUILD_DIR");
    return std::filesystem::path(build ? build : TILIO_BUILD_DIR) / "Tilio";
}

// Starts `arguments` with `environment`, its output thrown away; -1 when it cannot.
inline pid_t spawnProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    std::vector<char*> argv, envp;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Asks the process to end, then ends it after 5 s, and reaps it.
inline void stopProcess(pid_t pid) {
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// `count` bundles in <home>/Applications (with `sampleApplications`, the
// sample home's applications with their icons in its five folders), laid out
// 35 a page in the layout file, and an environment that keeps the program's
// files (home, runtime, XDG folders) inside the temporary folder. The caller
// adds the platform (QT_QPA_PLATFORM, DISPLAY).
struct ProgramStartHome {
    static constexpr int sampleApplications = 0;

    fixtures::TemporaryFolder folder;
    std::filesystem::path home = folder / "home";
    std::filesystem::path applications = home / "Applications";
    std::filesystem::path log = home / "Library" / "Logs" / "Tilio" / "Tilio.log";
    std::vector<std::string> environment;

    ProgramStartHome(const std::string& prefix, int count) : folder(prefix) {
        std::filesystem::create_directories(applications);
        std::vector<std::filesystem::path> roots{applications};
        if (count == sampleApplications) roots = fixtures::SampleHome::write(folder.path()).roots;
        else fixtures::SampleHome::writeManyApplications(applications, count);
        std::string rootList;
        for (const auto& root : roots) rootList += (rootList.empty() ? "" : ":") + root.string();
        const UserFolders previous = UserFolders::current();
        UserFolders::setCurrent(home);
        auto items = ApplicationScanner(roots).scanNow().items;
        std::vector<LaunchPage> pages;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i % 35 == 0) pages.push_back(LaunchPage{Uuid::random(), std::int64_t(pages.size()), {}});
            items[i].sortIndex = std::int64_t(i % 35);
            pages.back().items.push_back(items[i]);
        }
        (void)TilioDatabase(TilioDatabase::defaultDatabaseURL()).savePages(pages);
        UserFolders::setCurrent(previous.home());

        const auto runtime = folder / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        const std::vector<std::pair<std::string_view, std::string>> own{
            {"HOME", home.string()},
            {"TMPDIR", folder.path().string()},
            {"XDG_RUNTIME_DIR", runtime.string()},
            {"XDG_DATA_DIRS", (folder / "share").string()},
            {"XDG_DATA_HOME", (folder / "data").string()},
            {"XDG_CONFIG_HOME", (folder / "config").string()},
            {"XDG_CACHE_HOME", (folder / "cache").string()},
            {"TILIO_APPLICATION_ROOTS", rootList},
        };
        for (char** entry = environ; *entry; ++entry) {
            const std::string_view text(*entry);
            const std::string_view name = text.substr(0, text.find('='));
            bool replaced = name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM";
            for (const auto& [ownName, value] : own) replaced = replaced || name == ownName;
            if (!replaced) environment.emplace_back(text);
        }
        for (const auto& [name, value] : own) environment.push_back(std::string(name) + "=" + value);
    }
};

}  // namespace tilio::bench
