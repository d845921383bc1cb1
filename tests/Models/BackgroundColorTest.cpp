/*
 * Checks Color's hex text in both directions: fromHexRGB parsing, hexRGBString rounding and
 * clamping, and the round trip between them. The last test ties each solid background preset to
 * fixed hex text, full alpha and a raw name that reads back. Each table row runs under
 * SCOPED_TRACE, so a failure names its input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "Models/TilioBackgroundStyle.hpp"
#include "Models/TilioSolidBackgroundPreset.hpp"
#include "Platform/Color.hpp"

using tilio::Color;

namespace {

// One parse input paired with the colour it must yield.
struct HexCase {
    const char* text;
    std::optional<int> rgb;  // 0xRRGGBB, nothing when the text must not parse
};

}  // namespace

TEST(ColorHex, ParsesTheSixDigitFormAndRefusesEverythingElse) {
    // A sign is read as part of the number and the result wraps to 24 bits. For example, "-FFFFF"
    // gives 0x1000000 − 0xFFFFF = 0xF00001 and "#-00001" gives 0xFFFFFF. A second sign, a sign
    // among the digits, spaces, a 0x prefix, or five or eight digits are refused.
    const HexCase cases[] = {
        {"#171A22", 0x171A22},  {"171a22", 0x171A22},   {"##171A22#", 0x171A22}, {"#ffffff", 0xFFFFFF},
        {"#000000", 0x000000},  {"+12345", 0x012345},   {"#-00001", 0xFFFFFF},   {"-FFFFF", 0xF00001},
        {"#17122", std::nullopt},  {"#171A2200", std::nullopt}, {" #171A22", std::nullopt},
        {"#171A22 ", std::nullopt}, {"#17G A22", std::nullopt}, {"#17GA22", std::nullopt},
        {"", std::nullopt},        {"#", std::nullopt},        {"######", std::nullopt},
        {"+-1234", std::nullopt},  {"12+345", std::nullopt},  {"+", std::nullopt},
        {"0x1234", std::nullopt},  {"#1\xC3\xA9" "234", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = Color::fromHexRGB(c.text);
        // ASSERT rather than EXPECT, so a row whose presence is wrong stops before parsed is
        // dereferenced.
        ASSERT_EQ(parsed.has_value(), c.rgb.has_value());
        if (!c.rgb) continue;
        // Each byte field is divided by 255 and alpha is 1, so 0x171A22 must equal rgb(0x17/255,
        // 0x1A/255, 0x22/255, 1).
        EXPECT_EQ(*parsed, Color::rgb(((*c.rgb >> 16) & 0xFF) / 255.0, ((*c.rgb >> 8) & 0xFF) / 255.0,
                                      (*c.rgb & 0xFF) / 255.0, 1));
    }
}

// A colour saved from the appearance pane and read back must not drift a step on every save.
TEST(ColorHex, FormattingAParsedColourGivesItsTextBack) {
    for (int value : {0x000000, 0xFFFFFF, 0x171A22, 0x010203, 0x7F8081, 0xFEFDFC, 0xABCDEF}) {
        char text[8];
        // Zero-padded uppercase, the exact form hexRGBString must give back; the seven characters
        // and the terminator fill text.
        std::snprintf(text, sizeof text, "#%06X", value);
        SCOPED_TRACE(text);
        auto color = Color::fromHexRGB(text);
        ASSERT_TRUE(color);
        EXPECT_EQ(color->hexRGBString(), std::string(text));
        EXPECT_EQ(Color::fromHexRGB(*color->hexRGBString()), color);
    }
    // Every step of one channel survives the round trip.
    for (int step = 0; step <= 255; ++step) {
        auto text = *Color::rgb(step / 255.0, 0, 0).hexRGBString();
        EXPECT_EQ(Color::fromHexRGB(text)->hexRGBString(), text) << step;
    }
}

TEST(ColorHex, FormatsRoundingHalvesAwayFromZeroAndHoldsComponentsToTheByteRange) {
    // Halves round up: 0.5 gives 01 and 1.5 gives 02, while 2.4999 stays at 02.
    EXPECT_EQ(Color::rgb(0.5 / 255, 1.5 / 255, 2.4999 / 255).hexRGBString(), "#010202");
    // Out-of-range parts clamp to 00 and FF, and 0.5 × 255 = 127.5 rounds to 128, which is 0x80.
    EXPECT_EQ(Color::rgb(-0.2, 1.3, 0.5).hexRGBString(), "#00FF80");
    // A NaN or infinite part gives no text at all rather than a clamped value.
    EXPECT_EQ(Color::rgb(std::nan(""), 0, 0).hexRGBString(), std::nullopt);
    EXPECT_EQ(Color::rgb(0, std::numeric_limits<double>::infinity(), 0).hexRGBString(), std::nullopt);
}

TEST(SolidBackgroundPreset, ColoursFormatToStableHexText) {
    struct {
        tilio::TilioSolidBackgroundPreset preset;
        const char* hex;
    } const cases[] = {
        {tilio::TilioSolidBackgroundPreset::graphite, "#24262B"}, {tilio::TilioSolidBackgroundPreset::slate, "#1F2A36"},
        {tilio::TilioSolidBackgroundPreset::navy, "#172A4A"},     {tilio::TilioSolidBackgroundPreset::moss, "#183C2B"},
        {tilio::TilioSolidBackgroundPreset::plum, "#362445"},     {tilio::TilioSolidBackgroundPreset::ember, "#4A2118"},
        {tilio::TilioSolidBackgroundPreset::custom, "#171A21"},
    };
    // The table must cover every preset, so adding one without its expected hex fails here.
    ASSERT_EQ(std::size(cases), tilio::allSolidBackgroundPresets.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.preset)));
        auto text = color(c.preset).hexRGBString();
        EXPECT_EQ(text, c.hex);
        EXPECT_EQ(color(c.preset).alpha, 1);
        EXPECT_EQ(Color::fromHexRGB(*text)->hexRGBString(), text);
        EXPECT_EQ(tilio::solidBackgroundPresetFromRaw(rawValue(c.preset)), c.preset);
    }
    // The built-in list ends at ember, the last row before custom in the table.
    EXPECT_EQ(tilio::builtInSolidBackgroundPresets.back(), tilio::TilioSolidBackgroundPreset::ember);
    // The capitalised name is not a raw value, so the lookup gives nothing.
    EXPECT_EQ(tilio::solidBackgroundPresetFromRaw("Graphite"), std::nullopt);
    // The stored default text and the default custom colour are one byte apart in blue (0.13 × 255 = 33.15).
    EXPECT_EQ(Color::fromHexRGB(tilio::backgroundDefaults::solidCustomColor)->hexRGBString(), "#171A22");
}
