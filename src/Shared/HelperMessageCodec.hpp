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
    // A request is bounded so that its reply always fits in a frame: the
    // helper refuses a larger one before acting, the program splits its
    // removals into requests of this size.
    static constexpr std::size_t maxPathsPerRequest = 256;
    static constexpr std::size_t maxPathBytes = 4096;
    // Longer failure messages are cut before they go into a reply.
    static constexpr std::size_t maxReplyMessageBytes = 1024;
    // Text is escaped at most six bytes for one ("\u001f"); a path appears
    // once in a reply, with at most one message.
    static_assert(maxPathsPerRequest * (6 * (maxPathBytes + maxReplyMessageBytes) + 16) + 64 <= 16 * 1024 * 1024);

    // The message cut to maxReplyMessageBytes at a character boundary.
    static std::string boundedMessage(std::string message);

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
