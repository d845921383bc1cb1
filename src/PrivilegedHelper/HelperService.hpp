#pragma once

#include <cstddef>
#include <filesystem>

#include "Platform/Result.hpp"
#include "PrivilegedHelper/ConsoleUser.hpp"
#include "PrivilegedHelper/HelperError.hpp"
#include "Shared/TilioPrivilegedHelperProtocol.hpp"

namespace tilio {

// Serves one accepted request: forwards to `ApplicationMover`, turns each
// outcome into the reply and logs it (category "Helper").
class HelperService final : public TilioPrivilegedHelperProtocol {
public:
    // A removal logs this many removed and this many failed paths in full and
    // counts the rest, so that a few requests of long paths cannot roll the log.
    static constexpr std::size_t pathsLoggedPerRequest = 5;

    // `user` is the user whose data the request may touch, found for this
    // connection; when it could not be found every move and deletion fails.
    HelperService(Result<ConsoleUser, HelperError> user, std::filesystem::path applicationsRoot = "/Applications")
        : user_(std::move(user)), applicationsRoot_(std::move(applicationsRoot)) {}

    std::string getVersion() override;
    HelperMoveReply moveApplicationToTrash(const std::string& path) override;
    HelperRemovalReply removeItems(const std::vector<std::string>& paths) override;

private:
    Result<ConsoleUser, HelperError> user_;
    std::filesystem::path applicationsRoot_;
};

}  // namespace tilio
