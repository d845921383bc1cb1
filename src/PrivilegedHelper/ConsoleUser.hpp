#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "Platform/Result.hpp"
#include "PrivilegedHelper/HelperError.hpp"

namespace tilio {

// The user whose Trash and data the helper acts on.
struct ConsoleUser {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
    std::filesystem::path home;

    // The user of the active session on "seat0"; on a machine without an
    // active seat (a server, a container), the user `callerUid`. A greeter at
    // the seat, or a user without a home folder, makes the user unavailable.
    static Result<ConsoleUser, HelperError> find(uid_t callerUid);
    // The user database's record of `uid`.
    static Result<ConsoleUser, HelperError> forUid(uid_t uid);
};

}  // namespace tilio
