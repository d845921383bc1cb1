// Feeds arbitrary bytes to the helper's message parsing: the frame header,
// every request, and every kind of reply. None may crash or run away.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Shared/HelperMessageCodec.hpp"

using namespace tilio;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.size() >= HelperMessageCodec::headerBytes) {
        auto length = HelperMessageCodec::payloadLength(bytes.substr(0, HelperMessageCodec::headerBytes));
        if (length && *length > HelperMessageCodec::maxPayloadBytes) __builtin_trap();
    }
    if (auto request = HelperMessageCodec::decodeRequest(bytes); request) {
        // Whatever decodes must encode again to the same request.
        auto again = HelperMessageCodec::encodeRequest(*request);
        if (!again || !(*HelperMessageCodec::decodeRequest(*again) == *request)) __builtin_trap();
    }
    for (const HelperRequest& kind : {HelperRequest(HelperVersionRequest{}), HelperRequest(HelperMoveRequest{}),
                                      HelperRequest(HelperRemovalRequest{})})
        (void)HelperMessageCodec::decodeReply(kind, bytes);
    (void)HelperMessageCodec::isValidUtf8(bytes);
    return 0;
}
