#pragma once

#include "Platform/Files/UserFolders.hpp"

namespace tilio {

// Whether the program may read the user's protected data: tries to list
// "Mail", "Messages" and "Safari" in the user's Library folder, in that
// order, skipping those that do not exist. The first listing that works
// gives true, and so does having none of the three; when every existing one
// refuses, false.
bool detectFullDiskAccess(const UserFolders& folders = UserFolders::current());

}  // namespace tilio
