/*
 * Sets and reads the calling process's dumpable flag through `prctl`; a failure reports `errno`'s
 * text.
 */
#include "Platform/Processes/ProcessProtection.hpp"

#include <sys/prctl.h>

#include <cerrno>
#include <cstring>

namespace tilio {

Status ProcessProtection::denyInspection() {
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        return Status::failure(std::string("The process could not be made non-dumpable: ") + std::strerror(errno));
    return Status::success();
}

// `PR_GET_DUMPABLE` returns 0 only when the process is not dumpable.
bool ProcessProtection::isInspectionDenied() { return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0; }

}  // namespace tilio
