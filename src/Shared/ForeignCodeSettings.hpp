#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tilio {

// What whoever starts a program can set so that code of their choosing runs
// inside it: the dynamic loader's variables, and the toolkit's variables and
// command-line options that name folders or a library to load code from,
// generic plugins, or a theme by a value that is more than names. The helper
// refuses a caller started with any of them; the program starts itself again
// without the toolkit's and carries the variables through that start
// (`LaunchEnvironment`), so that the processes it starts get them back.
//
// A theme named by plain names (letters, digits and "._-:=,", not starting
// with "-") stays: the program searches only the installed plugins, so the
// toolkit takes it from there. Anything else in its value, a "/" above all,
// could name a folder or a file, and goes. Generic plugins go whatever they
// are called: a plugin found among the installed ones may still load code
// from where its own settings say.
class ForeignCodeSettings {
public:
    // The first variable of either kind that `environment` sets ("NAME=value"
    // entries, each ended by a NUL, as /proc/<pid>/environ holds them); none when it sets none.
    static std::optional<std::string> variableIn(std::string_view environment);
    // The first toolkit option among the arguments of `commandLine` (the program's name and its
    // arguments, each ended by a NUL, as /proc/<pid>/cmdline holds them) that the program leaves
    // out, as written; none when there is none.
    static std::optional<std::string> optionIn(std::string_view commandLine);

    // Whether the program leaves the entry ("NAME=value") out of its own start.
    static bool leavesOut(std::string_view entry);
    // `arguments` (the program's name first) without the toolkit options it leaves out, each with its value.
    static std::vector<std::string> withoutToolkitOptions(const std::vector<std::string>& arguments);

    struct Start {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
    };
    // How the process `pid` starts again from `arguments` and `environment` (NULL-ended, as
    // `environ`): without what it leaves out, the variables left out carried for the processes it
    // starts, with those `handedBack` to it that it does not set again; none when there is
    // nothing to leave out.
    static std::optional<Start> startAgain(const std::vector<std::string>& arguments, const char* const* environment,
                                           const std::vector<std::string>& handedBack, pid_t pid);
};

}  // namespace tilio
