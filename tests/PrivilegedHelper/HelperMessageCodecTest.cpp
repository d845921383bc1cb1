/*
 * Checks the helper's wire format: how versions order and when isCurrent holds, round trips of
 * every request and reply kind, and refusal of invalid UTF-8, bad length headers and mistyped
 * replies. It also checks the size limits that keep the reply to the largest accepted removal
 * request within one frame. Decoding a reply takes the request it answers, because the reply's
 * shape depends on the kind of request.
 */
#include <gtest/gtest.h>

#include "Shared/HelperMessageCodec.hpp"
#include "Shared/TilioPrivilegedHelper.hpp"

using namespace tilio;

// Versions compare component by component as numbers. "1.10" is above "1.9", leading zeros do not
// count, an empty string is older than any version, and a component too long for any integer type
// still compares as larger. In every case isCurrent agrees with being at or above "1.1".
TEST(TilioPrivilegedHelperVersion, ComparesAsVersionNumbers) {
    struct Case {
        const char* installed;
        int order;  // against "1.1"
    };
    for (const Case& c : {Case{"1.1", 0}, Case{"1.1.1", 1}, Case{"1.10", 1}, Case{"1.9", 1}, Case{"2", 1},
                          Case{"1.0.9", -1}, Case{"1.0", -1}, Case{"1", -1}, Case{"", -1}, Case{"01.01", 0},
                          Case{"1.100000000000000000000000", 1}}) {
        SCOPED_TRACE(c.installed);
        auto order = TilioPrivilegedHelper::compareVersions(c.installed, "1.1");
        // compareVersions only promises a sign, so its result is folded to -1, 0 or 1 before it is
        // compared with the case.
        EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.order);
        EXPECT_EQ(TilioPrivilegedHelper::isCurrent(c.installed), c.order >= 0);
    }
    EXPECT_TRUE(TilioPrivilegedHelper::compareVersions("1.9", "1.10") < 0);
}

TEST(HelperMessageCodec, CarriesEveryRequestAndReplyUnchanged) {
    // The path holds quotes, multi-byte UTF-8 and an embedded NUL, all of which must survive
    // escaping. The NUL is appended separately because a string literal would end there.
    const std::string odd = std::string("/home/bob/Library/Caches/\"quoted\" \xe6\x97\xa5 a") + std::string(1, '\0') + "b";
    for (const HelperRequest& request : {HelperRequest(HelperVersionRequest{}), HelperRequest(HelperMoveRequest{odd}),
                                         HelperRequest(HelperRemovalRequest{{odd, "/a", odd}}),
                                         HelperRequest(HelperRemovalRequest{})}) {
        auto text = HelperMessageCodec::encodeRequest(request);
        ASSERT_TRUE(text.ok());
        auto decoded = HelperMessageCodec::decodeRequest(*text);
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
        EXPECT_EQ(*decoded, request);
    }
    // Each reply is paired with a request of the kind it answers. A version reply is a bare
    // string.
    const std::vector<std::pair<HelperRequest, HelperReply>> replies = {
        {HelperVersionRequest{}, std::string("1.1")},
        {HelperMoveRequest{"/x"}, HelperMoveReply{true, odd, std::nullopt}},
        {HelperMoveRequest{"/x"}, HelperMoveReply{false, std::nullopt, "No."}},
        {HelperRemovalRequest{}, HelperRemovalReply{{odd, "/b"}, {{"/c", "Permission denied"}}}},
    };
    for (const auto& [request, reply] : replies) {
        auto text = HelperMessageCodec::encodeReply(reply);
        ASSERT_TRUE(text.ok());
        auto decoded = HelperMessageCodec::decodeReply(request, *text);
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
        EXPECT_EQ(*decoded, reply);
    }
}

TEST(HelperMessageCodec, RefusesWhatItCannotCarry) {
    EXPECT_FALSE(HelperMessageCodec::encodeRequest(HelperMoveRequest{"/Applications/\xff.app"}).ok());
    EXPECT_FALSE(HelperMessageCodec::isValidUtf8("\xc0\xaf"));        // overlong "/"
    EXPECT_FALSE(HelperMessageCodec::isValidUtf8("\xed\xa0\x80"));    // surrogate
    EXPECT_FALSE(HelperMessageCodec::isValidUtf8("abc\xe6\x97"));     // cut short
    EXPECT_TRUE(HelperMessageCodec::isValidUtf8("\xf0\x9f\x98\x80"));  // outside the basic plane

    // The header is a four-byte big-endian length: bytes 0,0,1,0 give 256. Bytes 1,0,0,1 declare
    // 16777217 bytes and are refused. A literal starting with a NUL converts as an empty C string,
    // so the last call passes an empty header.
    EXPECT_EQ(*HelperMessageCodec::payloadLength(std::string("\0\0\1\0", 4)), 256u);
    EXPECT_FALSE(HelperMessageCodec::payloadLength(std::string("\1\0\0\1", 4)).ok());
    EXPECT_FALSE(HelperMessageCodec::payloadLength("\0\0").ok());

    // A field of the wrong type, an array in place of an object, and cut-off JSON are each refused
    // rather than read loosely.
    for (const char* reply : {R"({"ok":"yes"})", R"({"ok":true,"destinationPath":5})", R"([true])", "{"}) {
        SCOPED_TRACE(reply);
        EXPECT_FALSE(HelperMessageCodec::decodeReply(HelperMoveRequest{"/x"}, reply).ok());
    }
    EXPECT_FALSE(HelperMessageCodec::decodeReply(HelperRemovalRequest{}, R"({"removedPaths":[],"failures":{"/a":1}})").ok());
    EXPECT_FALSE(HelperMessageCodec::decodeReply(HelperVersionRequest{}, R"({"version":1.1})").ok());
}

// The largest request the helper takes gets a reply that fits in a frame,
// whatever bytes its paths and messages hold.
TEST(HelperMessageCodec, TheLargestAcceptedRequestHasAReplyThatFits) {
    const std::string longest(HelperMessageCodec::maxPathBytes, '\x01');  // escaped to six bytes each
    HelperRemovalRequest request;
    HelperRemovalReply reply;
    for (std::size_t i = 0; i < HelperMessageCodec::maxPathsPerRequest; ++i) {
        // Prefixing the index keeps every path distinct and exactly maxPathBytes long. For i = 12,
        // "12" replaces the first two bytes.
        auto path = std::to_string(i) + longest.substr(std::to_string(i).size());
        request.paths.push_back(path);
        reply.failures.emplace_back(path, HelperMessageCodec::boundedMessage(std::string(100'000, '\x02')));
    }
    auto encoded = HelperMessageCodec::encodeRequest(request);
    ASSERT_TRUE(encoded.ok());
    EXPECT_TRUE(HelperMessageCodec::decodeRequest(*encoded).ok());
    EXPECT_TRUE(HelperMessageCodec::encodeReply(reply).ok());

    // One path over maxPathsPerRequest, or one byte over maxPathBytes, still encodes but is
    // refused on decoding, which is the helper's side.
    request.paths.push_back("/one/more");
    EXPECT_FALSE(HelperMessageCodec::decodeRequest(*HelperMessageCodec::encodeRequest(request)).ok());
    EXPECT_FALSE(HelperMessageCodec::decodeRequest(
                     *HelperMessageCodec::encodeRequest(HelperRemovalRequest{{longest + "x"}}))
                     .ok());
    EXPECT_FALSE(HelperMessageCodec::decodeRequest(
                     *HelperMessageCodec::encodeRequest(HelperMoveRequest{longest + "x"}))
                     .ok());
    const auto cut = HelperMessageCodec::boundedMessage(std::string(2000, 'a') + "\xc3\xa9");
    EXPECT_LE(cut.size(), HelperMessageCodec::maxReplyMessageBytes);
    // The message ends in two three-byte sequences near the limit. Cutting must not split one of
    // them, so the result stays valid UTF-8.
    EXPECT_TRUE(HelperMessageCodec::isValidUtf8(HelperMessageCodec::boundedMessage(std::string(1020, 'a') + "\xe6\x97\xa5\xe6\x97\xa5")));
}
