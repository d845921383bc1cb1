#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tilio {

// What whoever starts a program can set so that code of their choosing runs
// inside it: the dynamic loader's variables, and the toolkit's variables and
// command-line options that name plugins to load or folders and files to load
// them from. The helper refuses a caller started with any of them; the
// program starts itself again without the toolkit's, which it never needs.
class ForeignCodeSettings {
public:
    // The first variable of either kind that `environment` sets ("NAME=value"
    // entries, each ended by a NUL, as /proc/<pid>/environ holds them); none when it sets none.
    static std::optional<std::string> variableIn(std::string_view environment);
    // The first toolkit option among the arguments of `commandLine` (the program's name and its
    // arguments, each ended by a NUL, as /proc/<pid>/cmdline holds them), as written; none when there is none.
    static std::optional<std::string> optionIn(std::string_view commandLine);

    // Whether the entry ("NAME=value") sets a toolkit variable.
    static bool setsToolkitVariable(std::string_view entry);
    // `arguments` (the program's name first) without the toolkit options and their values.
    static std::vector<std::string> withoutToolkitOptions(const std::vector<std::string>& arguments);
};

}  // namespace tilio
