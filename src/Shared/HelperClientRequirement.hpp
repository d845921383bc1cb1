#pragma once

#include <filesystem>
#include <string>

#include "Platform/Result.hpp"

namespace tilio {

// Which program may talk to the helper: the program file at `programPath`
// whose contents hash to `sha256` (lower-case hex). Recorded when the helper is
// installed; the helper refuses every other caller.
struct HelperClientRequirement {
    std::filesystem::path programPath;
    std::string sha256;

    bool operator==(const HelperClientRequirement&) const = default;

    // The requirement naming the program at `program` as it is now.
    static Result<HelperClientRequirement> forProgram(const std::filesystem::path& program);
    static Result<HelperClientRequirement> read(const std::filesystem::path& file);
    Status write(const std::filesystem::path& file) const;

    // SHA-256 of everything readable from `fd`, from its start, in lower-case hex.
    static Result<std::string> sha256OfDescriptor(int fd);
};

}  // namespace tilio
