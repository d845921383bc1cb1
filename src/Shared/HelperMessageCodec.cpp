/*
 * Turns helper requests and replies into JSON payloads and back, and frames payloads behind a
 * four-byte length. Encoding builds one object per variant alternative and refuses a payload over
 * maxPayloadBytes. Decoding first rejects text nesting past maxNesting, then parses without
 * exceptions and requires an object. It reads members through the typed accessors in the anonymous
 * namespace, each of which turns a missing or mistyped member into a failure message. A reply
 * carries no method name, so decodeReply needs the request it answers to know which shape to
 * expect.
 */
#include "Shared/HelperMessageCodec.hpp"

#include <nlohmann/json.hpp>

#include "Platform/Text/JsonNesting.hpp"

namespace tilio {

namespace {
using json = nlohmann::json;

// No valid message nests past 2; deeper ones are refused before parsing.
constexpr std::size_t maxNesting = 4;

// Nesting is checked before parsing, so a deeply nested payload never reaches the parser.
Result<json> parseObject(std::string_view payload) {
    if (!JsonNesting::isWithin(payload, maxNesting)) return Result<json>::failure("The message nests too deeply.");
    json value = json::parse(payload.begin(), payload.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return Result<json>::failure("The message is not valid JSON.");
    if (!value.is_object()) return Result<json>::failure("The message is not a JSON object.");
    return value;
}

// nlohmann's dump throws on strings that are not valid UTF-8; that case is returned as a failure.
Result<std::string> dump(const json& value) {
    try {
        return value.dump();
    } catch (const json::exception&) {
        return Result<std::string>::failure("The message holds text that is not valid UTF-8.");
    }
}

// Returns null for an absent key, which lets callers tell absence apart from a JSON null value.
const json* member(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

Result<std::string> stringMember(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_string()) return Result<std::string>::failure(std::string("Missing text \"") + key + "\".");
    return value->get<std::string>();
}

// An absent member and an explicit null both give an empty optional; only a present value that is
// not text fails.
Result<std::optional<std::string>> optionalStringMember(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || value->is_null()) return std::optional<std::string>{};
    if (!value->is_string())
        return Result<std::optional<std::string>>::failure(std::string("\"") + key + "\" is not text.");
    return std::optional<std::string>(value->get<std::string>());
}

// The whole list fails at the first element that is not text; an empty array gives an empty list.
Result<std::vector<std::string>> stringListMember(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_array())
        return Result<std::vector<std::string>>::failure(std::string("Missing list \"") + key + "\".");
    std::vector<std::string> list;
    list.reserve(value->size());
    for (const json& element : *value) {
        if (!element.is_string())
            return Result<std::vector<std::string>>::failure(std::string("\"") + key + "\" holds a value that is not text.");
        list.push_back(element.get<std::string>());
    }
    return list;
}
}  // namespace

// Walks one encoded character at a time and reads the number of continuation bytes from the lead
// byte: 0xxxxxxx takes none, 110xxxxx one, 1110xxxx two and 11110xxx three. Any other lead byte is
// refused, such as a stray continuation byte or 0xF8.
bool HelperMessageCodec::isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xe ? 2 : (lead >> 3) == 0x1e ? 3 : 4;
        // The last continuation byte, at i + extra, must lie inside the text, so a character cut
        // off at the end fails.
        if (extra == 4 || i + extra >= text.size()) return false;
        // The mask keeps the payload bits of the lead byte: 0x1f for one extra byte, 0x0f for two
        // and 0x07 for three.
        std::uint32_t code = extra == 0 ? lead : lead & (0x3f >> extra);
        for (std::size_t k = 1; k <= extra; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            code = (code << 6) | (next & 0x3f);
        }
        // Refuses overlong forms, where a value fits in fewer bytes (C0 80 decodes to 0, below
        // 0x80). It also refuses values past U+10FFFF and the surrogate range U+D800 to U+DFFF.
        static constexpr std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < smallest[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
        i += extra + 1;
    }
    return true;
}

// Writes the length big-endian, most significant byte first: a 300-byte payload gets the header 00
// 00 01 2C.
std::string HelperMessageCodec::frame(std::string_view payload) {
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::string framed;
    framed.reserve(headerBytes + payload.size());
    framed.push_back(static_cast<char>(length >> 24));
    framed.push_back(static_cast<char>(length >> 16));
    framed.push_back(static_cast<char>(length >> 8));
    framed.push_back(static_cast<char>(length));
    framed.append(payload);
    return framed;
}

// Rebuilds the length from four bytes, most significant first, so 00 00 01 2C gives 300. A length
// over maxPayloadBytes fails before the caller reads any of the body.
Result<std::size_t> HelperMessageCodec::payloadLength(std::string_view header) {
    if (header.size() != headerBytes) return Result<std::size_t>::failure("The message header is incomplete.");
    std::size_t length = 0;
    for (char c : header) length = (length << 8) | static_cast<unsigned char>(c);
    if (length > maxPayloadBytes) return Result<std::size_t>::failure("The message is too large.");
    return length;
}

Result<std::string> HelperMessageCodec::encodeRequest(const HelperRequest& request) {
    json object;
    if (const auto* move = std::get_if<HelperMoveRequest>(&request)) {
        object["method"] = TilioPrivilegedHelperProtocol::moveApplicationToTrashMethod;
        object["path"] = move->path;
    } else if (const auto* removal = std::get_if<HelperRemovalRequest>(&request)) {
        object["method"] = TilioPrivilegedHelperProtocol::removeItemsMethod;
        object["paths"] = removal->paths;
    } else {
        // Any other alternative is the version request, which carries no members.
        object["method"] = TilioPrivilegedHelperProtocol::getVersionMethod;
    }
    auto text = dump(object);
    // The same cap that payloadLength enforces on reading is applied before sending.
    if (text && text->size() > maxPayloadBytes) return Result<std::string>::failure("The message is too large.");
    return text;
}

std::string HelperMessageCodec::boundedMessage(std::string message) {
    if (message.size() <= maxReplyMessageBytes) return message;
    // Leaves room for the three-byte "..." suffix, then steps back over UTF-8 continuation bytes
    // (10xxxxxx) so the cut never splits a character. For example, if the byte at 1021 continues a
    // character that starts at 1020, the text keeps 1020 bytes plus "...".
    std::size_t cut = maxReplyMessageBytes - 3;
    while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) --cut;
    message.resize(cut);
    return message + "...";
}

// An unknown method fails with its name in the message. The path-length and path-count limits are
// checked here, before anything is acted on, so that any accepted request gets a reply that fits
// in a frame.
Result<HelperRequest> HelperMessageCodec::decodeRequest(std::string_view payload) {
    auto object = parseObject(payload);
    if (!object) return object.error();
    auto method = stringMember(*object, "method");
    if (!method) return method.error();
    if (*method == TilioPrivilegedHelperProtocol::getVersionMethod) return HelperRequest(HelperVersionRequest{});
    if (*method == TilioPrivilegedHelperProtocol::moveApplicationToTrashMethod) {
        auto path = stringMember(*object, "path");
        if (!path) return path.error();
        if (path->size() > maxPathBytes) return Result<HelperRequest>::failure("The path is too long.");
        return HelperRequest(HelperMoveRequest{std::move(*path)});
    }
    if (*method == TilioPrivilegedHelperProtocol::removeItemsMethod) {
        auto paths = stringListMember(*object, "paths");
        if (!paths) return paths.error();
        // The count is checked before the lengths, so an oversized list fails without its paths
        // being scanned.
        if (paths->size() > maxPathsPerRequest)
            return Result<HelperRequest>::failure("The request names more than " + std::to_string(maxPathsPerRequest) +
                                                  " paths.");
        for (const auto& path : *paths)
            if (path.size() > maxPathBytes) return Result<HelperRequest>::failure("A path is too long.");
        return HelperRequest(HelperRemovalRequest{std::move(*paths)});
    }
    return Result<HelperRequest>::failure("Unknown method \"" + *method + "\".");
}

Result<std::string> HelperMessageCodec::encodeReply(const HelperReply& reply) {
    json object;
    if (const auto* move = std::get_if<HelperMoveReply>(&reply)) {
        object["ok"] = move->ok;
        // Absent optionals are written as explicit nulls, which optionalStringMember reads back as
        // empty.
        object["destinationPath"] = move->destinationPath ? json(*move->destinationPath) : json(nullptr);
        object["errorMessage"] = move->errorMessage ? json(*move->errorMessage) : json(nullptr);
    } else if (const auto* removal = std::get_if<HelperRemovalReply>(&reply)) {
        object["removedPaths"] = removal->removedPaths;
        // Starting from json::object() makes an empty failure list encode as {} rather than null,
        // which decodeReply would refuse as a missing dictionary.
        json failures = json::object();
        for (const auto& [path, message] : removal->failures) failures[path] = message;
        object["failures"] = std::move(failures);
    } else {
        object["version"] = std::get<std::string>(reply);
    }
    auto text = dump(object);
    if (text && text->size() > maxPayloadBytes) return Result<std::string>::failure("The message is too large.");
    return text;
}

Result<HelperReply> HelperMessageCodec::decodeReply(const HelperRequest& request, std::string_view payload) {
    auto object = parseObject(payload);
    if (!object) return object.error();
    if (std::holds_alternative<HelperMoveRequest>(request)) {
        const json* ok = member(*object, "ok");
        if (!ok || !ok->is_boolean()) return Result<HelperReply>::failure("Missing flag \"ok\".");
        auto destination = optionalStringMember(*object, "destinationPath");
        if (!destination) return destination.error();
        auto message = optionalStringMember(*object, "errorMessage");
        if (!message) return message.error();
        return HelperReply(HelperMoveReply{ok->get<bool>(), std::move(*destination), std::move(*message)});
    }
    if (std::holds_alternative<HelperRemovalRequest>(request)) {
        auto removed = stringListMember(*object, "removedPaths");
        if (!removed) return removed.error();
        const json* failures = member(*object, "failures");
        if (!failures || !failures->is_object()) return Result<HelperReply>::failure("Missing dictionary \"failures\".");
        HelperRemovalReply reply{std::move(*removed), {}};
        // nlohmann::json keeps object keys sorted, so decoded failures come back in key order, not
        // in the order they were encoded.
        for (const auto& [path, message] : failures->items()) {
            if (!message.is_string()) return Result<HelperReply>::failure("\"failures\" holds a value that is not text.");
            reply.failures.emplace_back(path, message.get<std::string>());
        }
        return HelperReply(std::move(reply));
    }
    // Any other kind of request expects the version reply.
    auto version = stringMember(*object, "version");
    if (!version) return version.error();
    return HelperReply(std::move(*version));
}

}  // namespace tilio
