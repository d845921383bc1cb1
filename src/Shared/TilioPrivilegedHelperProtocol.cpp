/*
 * Routes a decoded request to the service method that matches its variant alternative.
 */
#include "Shared/TilioPrivilegedHelperProtocol.hpp"

namespace tilio {

HelperReply TilioPrivilegedHelperProtocol::dispatch(TilioPrivilegedHelperProtocol& service,
                                                    const HelperRequest& request) {
    if (std::holds_alternative<HelperMoveRequest>(request))
        return service.moveApplicationToTrash(std::get<HelperMoveRequest>(request).path);
    if (std::holds_alternative<HelperRemovalRequest>(request))
        return service.removeItems(std::get<HelperRemovalRequest>(request).paths);
    // Any alternative other than a move or a removal is the version request, which takes no
    // argument.
    return service.getVersion();
}

}  // namespace tilio
