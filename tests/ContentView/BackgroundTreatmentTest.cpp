/*
 * Table tests of the background treatments and of reading background settings. For a picture, the
 * blur radius is clamped to 0 through 48. The scale is 1 + blur/240 capped at 1.16, so blur 12
 * gives 1.05. A positive darken gives black at up to 0.45 alpha, and a negative one gives white at
 * up to 0.32. Glass tint is 0.16 + 0.16 × strength within 0.16 to 0.32, and the material switches
 * at 0.34 and 0.67. Settings fall back to defaults for missing keys and unknown names.
 */
#include <gtest/gtest.h>

#include "Platform/UserDefaults.hpp"
#include "Views/ContentView/Core/TilioBackgroundSettings.hpp"

using namespace tilio;

TEST(BackgroundTreatment, PictureBlurScaleAndDarkening) {
    struct {
        double blur, darken;
        double radius, scale;
        Color darkening;
    } const cases[] = {
        {0, 0.18, 0, 1, Color::rgb(0, 0, 0, 0.18)},       {24, -0.1, 24, 1.1, Color::rgb(1, 1, 1, 0.1)},
        {40, -0.5, 40, 1.16, Color::rgb(1, 1, 1, 0.32)},  {60, 0.9, 48, 1.16, Color::rgb(0, 0, 0, 0.45)},
        {-5, 0, 0, 1, Color::rgb(0, 0, 0, 0)},            {38.4, -0.3, 38.4, 1.16, Color::rgb(1, 1, 1, 0.3)},
        {48, 0.45, 48, 1.16, Color::rgb(0, 0, 0, 0.45)},  {12, 0.18, 12, 1.05, Color::rgb(0, 0, 0, 0.18)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "blur " << c.blur << " darken " << c.darken);
        auto p = BackgroundTreatment::picture(c.blur, c.darken);
        EXPECT_DOUBLE_EQ(p.blurRadius, c.radius);
        EXPECT_NEAR(p.scale, c.scale, 1e-12);
        EXPECT_EQ(p.darkening.red, c.darkening.red);
        EXPECT_NEAR(p.darkening.alpha, c.darkening.alpha, 1e-12);
    }
    // A darken of zero gives a fully clear overlay, whatever the blur.
    EXPECT_TRUE(BackgroundTreatment::picture(24, 0).darkening.isClear());
}

TEST(BackgroundTreatment, GlassMaterialAndTint) {
    struct {
        double strength;
        BackgroundMaterial material;
        double tint;
    } const cases[] = {
        {0.3399, BackgroundMaterial::ultraThin, 0.214384}, {0.34, BackgroundMaterial::regular, 0.2144},
        {0.67, BackgroundMaterial::thick, 0.2672},         {1.5, BackgroundMaterial::thick, 0.32},
        {-1, BackgroundMaterial::ultraThin, 0.16},         {0, BackgroundMaterial::ultraThin, 0.16},
        {0.5, BackgroundMaterial::regular, 0.24},          {1, BackgroundMaterial::thick, 0.32},
    };
    for (const auto& c : cases) {
        auto g = BackgroundTreatment::glass(c.strength);
        EXPECT_EQ(g.material, c.material) << c.strength;
        EXPECT_NEAR(g.tintOpacity, c.tint, 1e-9) << c.strength;
    }
}

TEST(TilioBackgroundSettings, MissingKeysReadAsDefaultsAndUnknownNamesFallBack) {
    UserDefaults defaults;
    auto s = TilioBackgroundSettings::read(defaults);
    // With an empty defaults store, every field equals a value-initialised settings object.
    EXPECT_EQ(s, TilioBackgroundSettings{});
    EXPECT_EQ(s.backgroundStyle(), TilioBackgroundStyle::wallpaper);
    EXPECT_EQ(s.solidColor(), color(TilioSolidBackgroundPreset::graphite));
    EXPECT_EQ(s.wallpaperBlurRadius, 24);
    EXPECT_EQ(s.glassStrength, 0.5);
    EXPECT_EQ(s.solidCustomColorHex, "#171A22");

    // "Glass" with a capital letter is not a known style name, so the style reads as wallpaper.
    defaults.set(backgroundKeys::style, std::string("Glass"));
    defaults.set(backgroundKeys::solidPreset, std::string("custom"));
    // A five-digit hex is not a colour, so the custom preset yields the fixed colour checked
    // below.
    defaults.set(backgroundKeys::solidCustomColor, std::string("#12345"));
    defaults.set(backgroundKeys::imageBlur, std::int64_t{30});
    s = TilioBackgroundSettings::read(defaults);
    EXPECT_EQ(s.backgroundStyle(), TilioBackgroundStyle::wallpaper);
    EXPECT_EQ(s.solidColor(), Color::rgb(0.09, 0.10, 0.13));
    EXPECT_EQ(s.imageBlurRadius, 30);
    defaults.set(backgroundKeys::solidCustomColor, std::string("#FF8000"));
    EXPECT_EQ(TilioBackgroundSettings::read(defaults).solidColor(), Color::rgb(1, 128 / 255.0, 0));
    // An unknown preset name falls back to graphite.
    defaults.set(backgroundKeys::solidPreset, std::string("teal"));
    EXPECT_EQ(TilioBackgroundSettings::read(defaults).solidColor(), color(TilioSolidBackgroundPreset::graphite));
    // Only the four values set above are stored, so reading added nothing.
    EXPECT_TRUE(defaults.persistentValues().size() == 4);  // reading writes nothing back
}
