#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Result.hpp"

namespace tilio {

// Errors of the helper client, each with its user-facing description.
struct TilioPrivilegedHelperClientError {
    enum class Kind { authorizationFailed, blessFailed, moveFailed, invalidProxy, connectionFailed };
    Kind kind = Kind::invalidProxy;
    std::int32_t status = 0;  // authorizationFailed
    std::string message;      // what the authorization tool printed, blessFailed (both may be empty), moveFailed,
                              // connectionFailed

    std::string description() const;
};

struct TilioHelperRemovalResult {
    std::vector<std::string> removed;                          // paths, in the helper's order
    std::vector<std::pair<std::string, std::string>> failed;  // path, message
};

// The program's side of the privileged helper. Every call blocks its thread
// (callers run it off the main thread) and uses a connection of its own.
// Subclasses: the socket client of the program, and test doubles.
class TilioPrivilegedHelperClient {
public:
    using Error = TilioPrivilegedHelperClientError;
    virtual ~TilioPrivilegedHelperClient() = default;

    // Installs or updates the helper; asks for an administrator's approval.
    virtual Result<bool, Error> installHelper() = 0;
    virtual Result<std::string, Error> installedHelperVersion() = 0;
    // Returns the bundle's new path in the console user's Trash.
    virtual Result<std::string, Error> moveApplicationToTrash(const std::string& bundlePath) = 0;
    // Fails as a whole only when the helper cannot be reached.
    virtual Result<TilioHelperRemovalResult, Error> removeItems(const std::vector<std::string>& paths) = 0;
};

}  // namespace tilio
