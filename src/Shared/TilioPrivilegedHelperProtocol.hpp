#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tilio {

// Reply of `moveApplicationToTrash`: ok with the bundle's path in the Trash, or
// not ok with the message of what stopped the move.
struct HelperMoveReply {
    bool ok = false;
    std::optional<std::string> destinationPath;
    std::optional<std::string> errorMessage;
    bool operator==(const HelperMoveReply&) const = default;
};

// Reply of `removeItems`: every requested path, exactly as sent, lands either in
// `removedPaths` (deleted or already absent, in request order) or in `failures`
// with its message. A path sent twice is handled twice.
struct HelperRemovalReply {
    std::vector<std::string> removedPaths;
    std::vector<std::pair<std::string, std::string>> failures;  // path, message
    bool operator==(const HelperRemovalReply&) const = default;
};

struct HelperVersionRequest {
    bool operator==(const HelperVersionRequest&) const = default;
};
struct HelperMoveRequest {
    std::string path;
    bool operator==(const HelperMoveRequest&) const = default;
};
struct HelperRemovalRequest {
    std::vector<std::string> paths;
    bool operator==(const HelperRemovalRequest&) const = default;
};
using HelperRequest = std::variant<HelperVersionRequest, HelperMoveRequest, HelperRemovalRequest>;
using HelperReply = std::variant<std::string, HelperMoveReply, HelperRemovalReply>;

// The three operations the helper serves to the program. Each request travels
// on a connection of its own; nothing is kept between requests.
class TilioPrivilegedHelperProtocol {
public:
    // Names of the methods on the wire.
    static constexpr std::string_view getVersionMethod = "getVersion";
    static constexpr std::string_view moveApplicationToTrashMethod = "moveApplicationToTrash";
    static constexpr std::string_view removeItemsMethod = "removeItems";

    virtual ~TilioPrivilegedHelperProtocol() = default;
    virtual std::string getVersion() = 0;
    virtual HelperMoveReply moveApplicationToTrash(const std::string& path) = 0;
    virtual HelperRemovalReply removeItems(const std::vector<std::string>& paths) = 0;

    // Runs `request` on `service` and returns the matching reply.
    static HelperReply dispatch(TilioPrivilegedHelperProtocol& service, const HelperRequest& request);
};

}  // namespace tilio
