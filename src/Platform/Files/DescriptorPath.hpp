#pragma once

#include <filesystem>
#include <string>

#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Result.hpp"

namespace tilio {

// Opens folders by path without following a symbolic link in any component,
// so what is acted on through the descriptor is the folder the text names.
// Failures carry the errno value (ELOOP or ENOTDIR where a link was met).
class DescriptorPath {
public:
    enum class Walk {
        automatic,      // openat2 with RESOLVE_NO_SYMLINKS where the kernel has it
        componentWise,  // openat with O_NOFOLLOW, one component at a time
    };

    struct Parent {
        FileDescriptor folder;
        std::string name;  // the last component, never empty, "." or ".."
    };

    // A readable descriptor of the folder at `path`.
    static Result<FileDescriptor, int> openDirectory(const std::filesystem::path& path, Walk walk = Walk::automatic);
    // The folder that holds the last component of `path`, and that component.
    static Result<Parent, int> openParent(const std::filesystem::path& path, Walk walk = Walk::automatic);
    // The text of an errno value.
    static std::string message(int error);
};

}  // namespace tilio
