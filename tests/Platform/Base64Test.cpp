/*
 * Checks Base64 against known pairs padded to four characters, that decoding reverses each, and
 * that strict decoding rejects whitespace, stray characters and malformed padding.
 */
#include <gtest/gtest.h>

#include "Platform/Text/Base64.hpp"

using namespace tilio;

TEST(Base64, EncodesWithPaddingAndDecodesBack) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\x10", 3), "AP8Q"}};
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Base64::encode(plain), encoded);
        EXPECT_EQ(Base64::decode(encoded), plain);
    }
}

TEST(Base64, StrictDecodingRejectsLineBreaksSpacesAndBadPadding) {
    // "Zh==" gives the same byte as "Zg==" but leaves nonzero spare bits, so strict decoding
    // refuses it.
    for (const char* bad : {"Zm9v\nYmFy", "Zm9v YmFy", "Zm9vYmF", "Zg=", "Z===", "Zm=v", "Zh==", "Zm9vYmFy\n", "Zm9v*mFy"})
        EXPECT_FALSE(Base64::decode(bad).has_value()) << bad;
}
