#pragma once

#include "Platform/Result.hpp"

namespace tilio {

// Protection a process asks of the kernel for itself.
class ProcessProtection {
public:
    // Makes the process non-dumpable: processes of the same user can neither
    // trace it nor read its memory, and it writes no core file. The privileged
    // helper serves only callers in this state.
    static Status denyInspection();
    static bool isInspectionDenied();
};

}  // namespace tilio
