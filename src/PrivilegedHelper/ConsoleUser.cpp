/*
 * Finds the user the helper serves: the user of the active session on seat0, through
 * systemd-logind, or the caller's user when no seat is active. It then reads that user's record
 * from the user database.
 */
#include "PrivilegedHelper/ConsoleUser.hpp"

#include <pwd.h>
#include <systemd/sd-login.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace tilio {

Result<ConsoleUser, HelperError> ConsoleUser::forUid(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // Fails on a lookup error, an unknown uid, or a home that is not absolute; a record without a
    // name keeps an empty name.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/')
        return HelperError::consoleUserUnavailable();
    return ConsoleUser{found->pw_uid, found->pw_gid, found->pw_name ? found->pw_name : "", found->pw_dir};
}

Result<ConsoleUser, HelperError> ConsoleUser::find(uid_t callerUid) {
    char* session = nullptr;
    uid_t seatUser = 0;
    if (::sd_seat_get_active("seat0", &session, &seatUser) < 0) return forUid(callerUid);
    char* sessionClass = nullptr;
    // A class that cannot be read is not taken for a greeter.
    bool greeter = ::sd_session_get_class(session, &sessionClass) >= 0 && sessionClass &&
                   std::strcmp(sessionClass, "greeter") == 0;
    std::free(sessionClass);
    std::free(session);
    if (greeter) return HelperError::consoleUserUnavailable();
    return forUid(seatUser);
}

}  // namespace tilio
