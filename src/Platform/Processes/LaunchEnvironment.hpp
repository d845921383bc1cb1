#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace tilio {

// The environment every process the program starts gets: the one the program was started with.
// The program leaves the toolkit's settings that could load code of the starter's choosing out
// of its own start (see ForeignCodeSettings) and carries them through that start in one entry of
// its own, which names the process that wrote it; `execve` keeps the process. At start the
// program takes that entry out of its environment (`takeCarrier`) and keeps what it carries only
// when its own start wrote it. A process it starts gets its environment with those entries
// handed back, byte for byte, and never the carrier.
class LaunchEnvironment {
public:
    static constexpr std::string_view carrierName = "TILIO_HANDED_BACK_ENVIRONMENT";

    // The entry ("NAME=value") that carries `entries` through a start of the process `pid`.
    static std::string carrier(pid_t pid, const std::vector<std::string>& entries);
    static bool isCarrier(std::string_view entry);
    // What the carrier among `environment` (NULL-ended, as `environ`) carries for the process
    // `pid`, in order. Nothing when there is none, or when it is not whole: more than one carrier,
    // one written for another process, one that cannot be decoded, or one that carries an entry
    // without a name and "=", a name twice or a carrier.
    static std::vector<std::string> carried(const char* const* environment, pid_t pid);
    // `environment` without carriers, then those of `handedBack` whose names it does not set:
    // a name the environment sets again keeps its value there.
    static std::vector<std::string> merged(const char* const* environment, const std::vector<std::string>& handedBack);

    // Takes the carriers out of this process's environment and keeps what the one written for
    // this process carries. The first call only, at start, before any other thread runs.
    static void takeCarrier();
    // What `takeCarrier` kept.
    static const std::vector<std::string>& handedBack();
    // The environment of a process the program starts now: its own, and what was handed back.
    static std::vector<std::string> forProcesses();
};

}  // namespace tilio
