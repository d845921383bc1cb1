#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Files/DescriptorPath.hpp"

namespace tilio {

// Deletes a file or a whole folder tree through descriptors. It never follows
// a symbolic link (a link is deleted, never what it points to), never descends
// into a folder of another file system than the item's own, and goes on past
// entries it cannot delete, reporting each with its path and the system's text.
class FileRemover {
public:
    struct Failure {
        std::filesystem::path path;
        std::string message;
        int code = 0;  // errno
    };

    struct Report {
        bool existed = false;  // something was at the path when the removal began
        std::vector<Failure> failures;
        // The item is gone (it may not have existed at all).
        bool removed() const { return failures.empty(); }
        // The first failure's text, for a one-line reason.
        std::string message() const { return failures.empty() ? std::string() : failures.front().message; }
    };

    // Every component of `path` is opened without following symbolic links;
    // a path that passes through a link fails without deleting anything.
    static Report remove(const std::filesystem::path& path,
                         DescriptorPath::Walk walk = DescriptorPath::Walk::automatic);
    // Deletes the entry `name` of the open folder `parentFd`; `displayPath`
    // names the entry in failures.
    static Report removeAt(int parentFd, const std::string& name, const std::filesystem::path& displayPath);
};

}  // namespace tilio
