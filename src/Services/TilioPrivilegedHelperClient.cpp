/*
 * Builds the user-facing message for each kind of privileged-helper failure, with a fixed text
 * wherever no message was given.
 */
#include "Services/TilioPrivilegedHelperClient.hpp"

namespace tilio {

std::string TilioPrivilegedHelperClientError::description() const {
    switch (kind) {
        case Kind::authorizationFailed:
            return "Administrator authorization failed with status " + std::to_string(status) + "." +
                   (message.empty() ? "" : " " + message);
        case Kind::blessFailed:
            return message.empty() ? "Could not install the privileged helper." : message;
        case Kind::moveFailed:
            // Returned as it is, even when empty.
            return message;
        case Kind::invalidProxy:
            return "Could not connect to the privileged helper.";
        case Kind::connectionFailed:
            return message.empty() ? "Could not connect to the privileged helper." : message;
    }
    // Reached only if `kind` holds a value outside the enumerators listed in the switch.
    return "Could not connect to the privileged helper.";
}

}  // namespace tilio
