/*
 * Carries out one decoded request for the listener. Each method either forwards to an
 * `ApplicationMover` built for the connection's user or, when that user could not be found, fails
 * with the error kept from the lookup. Outcomes become reply structures whose error text passes
 * through `HelperMessageCodec::boundedMessage`. Each outcome is logged under "Helper", with
 * failures giving the error's domain, code and description.
 */
#include "PrivilegedHelper/HelperService.hpp"

#include "Platform/Logger.hpp"
#include "PrivilegedHelper/ApplicationMover.hpp"
#include "Shared/HelperMessageCodec.hpp"
#include "Shared/TilioPrivilegedHelper.hpp"

namespace tilio {

namespace {
constexpr const char* category = "Helper";

// A file-system error with errno 13 gives "domain=POSIX code=13 ..."; other kinds log their enum
// index, so rejectedPath is 0 and consoleUserUnavailable is 1.
std::string errorFields(const HelperError& error) {
    return "domain=" + error.domain() + " code=" + std::to_string(error.logCode()) +
           " description=" + error.description();
}
}  // namespace

std::string HelperService::getVersion() { return std::string(TilioPrivilegedHelper::version); }

// Without a user, the lookup error becomes this move's failure. A successful reply carries the
// destination path.
HelperMoveReply HelperService::moveApplicationToTrash(const std::string& path) {
    auto moved = user_ ? ApplicationMover(*user_, applicationsRoot_).moveApplicationToTrash(path)
                       : Result<std::filesystem::path, HelperError>(user_.error());
    if (!moved) {
        Logger::shared().error(category, "Failed to move app to Trash: source='" + path + "' " + errorFields(moved.error()));
        return {false, std::nullopt, HelperMessageCodec::boundedMessage(moved.error().description())};
    }
    Logger::shared().notice(category,
                            "Moved app to Trash: source='" + path + "' destination='" + moved->string() + "'");
    return {true, moved->string(), std::nullopt};
}

// One mover serves every path, and a failed path does not stop later ones. An empty list yields an
// empty reply and logs removed=0 failed=0.
HelperRemovalReply HelperService::removeItems(const std::vector<std::string>& paths) {
    HelperRemovalReply reply;
    std::optional<ApplicationMover> mover;
    if (user_) mover.emplace(*user_, applicationsRoot_);
    for (const auto& path : paths) {
        auto failure = mover ? mover->removeUserDataItem(path) : std::optional<HelperError>(user_.error());
        if (!failure) {
            reply.removedPaths.push_back(path);
            // Only the first five removals and the first five failures are logged one by one.
            if (reply.removedPaths.size() <= pathsLoggedPerRequest)
                Logger::shared().notice(category, "Removed user data item: path='" + path + "'");
            continue;
        }
        reply.failures.emplace_back(path, HelperMessageCodec::boundedMessage(failure->description()));
        if (reply.failures.size() <= pathsLoggedPerRequest)
            Logger::shared().error(category,
                                   "Failed to remove user data item: path='" + path + "' " + errorFields(*failure));
    }
    // E.g. 12 removed and 3 failed give 7 more removed and 0 more failed.
    const auto unlogged = [](std::size_t count) { return count > pathsLoggedPerRequest ? count - pathsLoggedPerRequest : 0; };
    // The count line is written only when something went unlogged.
    if (const auto removed = unlogged(reply.removedPaths.size()), failed = unlogged(reply.failures.size()); removed + failed)
        Logger::shared().notice(category, "Not logged one by one: " + std::to_string(removed) + " more removed and " +
                                              std::to_string(failed) + " more failed user data items");
    Logger::shared().notice(category, "Finished user data removal. removed=" + std::to_string(reply.removedPaths.size()) +
                                          " failed=" + std::to_string(reply.failures.size()));
    return reply;
}

}  // namespace tilio
