#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/Result.hpp"
#include "Shared/TilioPrivilegedHelperProtocol.hpp"

namespace tilio {

// The helper's wire format. After the helper has accepted the caller it sends
// one `acceptByte`; the caller then sends one request frame and gets one reply
// frame, and the connection ends. A frame is a 4-byte big-endian length
// followed by that many bytes of UTF-8 JSON; frames longer than
// `maxPayloadBytes` are refused before anything is read.
//
// Requests: {"method":"getVersion"}, {"method":"moveApplicationToTrash","path":P},
// {"method":"removeItems","paths":[P...]}. Replies: {"version":V},
// {"ok":B,"destinationPath":P|null,"errorMessage":M|null},
// {"removedPaths":[P...],"failures":{P:M...}}.
class HelperMessageCodec {
public:
    static constexpr std::size_t headerBytes = 4;
    static constexpr std::size_t maxPayloadBytes = 16 * 1024 * 1024;
    static constexpr char acceptByte = 0x06;

    static std::string frame(std::string_view payload);
    // Length announced by a header of `headerBytes` bytes; fails past the cap.
    static Result<std::size_t> payloadLength(std::string_view header);

    // JSON carries text only: paths that are not valid UTF-8 cannot be sent.
    static bool isValidUtf8(std::string_view text);

    static Result<std::string> encodeRequest(const HelperRequest& request);
    static Result<HelperRequest> decodeRequest(std::string_view payload);

    static Result<std::string> encodeReply(const HelperReply& reply);
    // Decodes the reply to a request of the same kind as `request`.
    static Result<HelperReply> decodeReply(const HelperRequest& request, std::string_view payload);
};

}  // namespace tilio
