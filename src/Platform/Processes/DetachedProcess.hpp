#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "Platform/Result.hpp"

namespace tilio {

// A process of its own session, started through a short-lived intermediate so that the program
// never has to reap it: no shell, stdin from /dev/null, "/" its folder, and no descriptor of the
// program's but the standard streams.
class DetachedProcess {
public:
    // Starts the executable at the path `arguments` begins with, with `arguments` and `environment`
    // ("NAME=value" entries): the started process, or why it could not be started.
    static Result<pid_t> start(std::vector<std::string> arguments, std::vector<std::string> environment);
};

}  // namespace tilio
