/*
 * Keeps one UserFolders instance for the whole process behind a mutex. current() builds it on
 * first use from the default home, and setCurrent() replaces it. Replaced instances stay in a
 * static list, so references that current() handed out earlier remain valid.
 */
#include "Platform/Files/UserFolders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace tilio {

namespace {
std::mutex gMutex;
std::shared_ptr<UserFolders> gCurrent;

std::filesystem::path defaultHome() {
    // An empty HOME is ignored. The fallback is the password entry of the real user ID, then "/".
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}
}  // namespace

const UserFolders& UserFolders::current() {
    std::lock_guard lock(gMutex);
    if (!gCurrent) gCurrent = std::make_shared<UserFolders>(defaultHome());
    return *gCurrent;
}

void UserFolders::setCurrent(const std::filesystem::path& home) {
    std::lock_guard lock(gMutex);
    // Earlier instances stay alive: callers may still hold references to them.
    static std::vector<std::shared_ptr<UserFolders>> retired;
    if (gCurrent) retired.push_back(gCurrent);
    gCurrent = std::make_shared<UserFolders>(home);
}

}  // namespace tilio
