// What the desktops' own files say their picture is: GNOME's background XML,
// KDE Plasma's applets file, and the choice among the sizes a picture comes in.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Models/GnomeBackgroundXml.hpp"
#include "Models/PictureSizeChoice.hpp"
#include "Models/PlasmaWallpaperSetting.hpp"

using namespace tilio;

namespace {

// Runs closest and renders the chosen candidate as "WxH" text, so cases compare readable sizes; no
// index gives nothing.
std::optional<std::string> sizeChosen(const std::vector<PictureSizeChoice::Candidate>& candidates, int width,
                                      int height) {
    const auto index = PictureSizeChoice::closest(candidates, width, height);
    if (!index) return std::nullopt;
    // The index points into the same vector that was passed to closest.
    return std::to_string(candidates[*index].width) + "x" + std::to_string(candidates[*index].height);
}

// The form Debian's desktop themes give the file: one picture listed at several sizes.
constexpr const char* sizedBackground = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE background>
<!-- one picture, four sizes -->
<background>
  <static>
    <duration>8640000.0</duration>
    <file>
      <size width="1280" height="1024">/usr/share/theme/wallpaper/1280x1024.svg</size>
      <size width="1920" height="1080">/usr/share/theme/wallpaper/1920x1080.svg</size>
      <size width='1920' height='1200'>/usr/share/theme/wallpaper/1920x1200.svg</size>
      <size width="3840" height="2160"><![CDATA[/usr/share/theme/wallpaper/3840x2160.svg]]></size>
    </file>
  </static>
</background>
)";

}  // namespace

TEST(PictureSizeChoice, TheShapeCountsFirstAndEnlargingCostsMoreThanShrinking) {
    // Only the sizes matter here, so the third field of each candidate is left empty.
    const std::vector<PictureSizeChoice::Candidate> all{
        {1280, 1024, ""}, {1920, 1200, ""}, {3840, 2160, ""}, {640, 360, ""}, {1920, 1080, ""}};
    // Copies all except the candidates whose "WxH" text is listed in left, so a case can remove
    // the sizes that would otherwise win.
    auto without = [&](std::vector<std::string> left) {
        std::vector<PictureSizeChoice::Candidate> kept;
        for (const auto& c : all)
            if (std::find(left.begin(), left.end(), std::to_string(c.width) + "x" + std::to_string(c.height)) ==
                left.end())
                kept.push_back(c);
        return kept;
    };
    // At a 1920x1080 screen, the 16:9 3840x2160 shrunk by half beats the 16:10 1920x1200, yet
    // 1920x1200 beats enlarging 640x360 three times. A 1366x768 screen takes 1920x1080 over the
    // near-square 1280x1024. A candidate or screen with a zero or negative side gives nothing.
    struct {
        const char* name;
        std::vector<PictureSizeChoice::Candidate> candidates;
        int width, height;
        std::optional<std::string> chosen;
    } const cases[] = {
        {"the screen's own size", all, 1920, 1080, "1920x1080"},
        {"the same shape shrunk rather than another shape", without({"1920x1080"}), 1920, 1080, "3840x2160"},
        {"a near shape rather than enlarging three times", without({"1920x1080", "3840x2160"}), 1920, 1080,
         "1920x1200"},
        {"the screen's shape enlarged rather than a square crop", all, 1366, 768, "1920x1080"},
        {"a portrait screen", all, 1024, 1280, "1280x1024"},
        {"no size", {{0, 0, ""}, {-1, 5, ""}}, 1920, 1080, std::nullopt},
        {"no screen", all, 0, 1080, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(sizeChosen(c.candidates, c.width, c.height), c.chosen) << c.name;
}

TEST(GnomeBackgroundXml, TakesTheStaticPictureOrTheSizeClosestToTheScreenOrTheSlideshowsFirst) {
    // The sized file picks the size closest to the screen, reading single- or double-quoted
    // attributes and CDATA paths. A plain file is trimmed of surrounding white space and its
    // references are decoded. A slideshow gives its first static picture, or the from of a
    // transition that opens it. A blank or self-closing file is passed over. A file outside
    // background's static children, another root element, or binary data gives nothing.
    struct {
        const char* name;
        std::string xml;
        int width, height;
        std::optional<std::string> picture;
    } const cases[] = {
        {"sized, a 16:9 screen", sizedBackground, 1920, 1080, "/usr/share/theme/wallpaper/1920x1080.svg"},
        {"sized, a 16:10 screen", sizedBackground, 1920, 1200, "/usr/share/theme/wallpaper/1920x1200.svg"},
        {"sized, a 5:4 screen", sizedBackground, 1280, 1024, "/usr/share/theme/wallpaper/1280x1024.svg"},
        {"sized, a large screen, CDATA", sizedBackground, 3840, 2160, "/usr/share/theme/wallpaper/3840x2160.svg"},
        {"a plain static file, references decoded",
         "<background><static><duration>1</duration><file>\n  /p/Caf&#xE9; &amp; &#66;ar.jpg\n</file></static>"
         "</background>",
         1920, 1080, "/p/Café & Bar.jpg"},
        {"a slideshow: the first static",
         "<background><starttime><year>2009</year></starttime>"
         "<static><duration>1795.0</duration><file>/s/one.jpg</file></static>"
         "<transition type='overlay'><duration>5.0</duration><from>/s/one.jpg</from><to>/s/two.jpg</to></transition>"
         "<static><duration>1795.0</duration><file>/s/two.jpg</file></static></background>",
         1920, 1080, "/s/one.jpg"},
        {"a slideshow opening with a transition",
         "<background><transition><from>/s/from.jpg</from><to>/s/to.jpg</to></transition>"
         "<static><file>/s/to.jpg</file></static></background>",
         1920, 1080, "/s/from.jpg"},
        {"an empty static passed over", "<background><static><file> </file></static><static><file>b.png</file>"
         "</static></background>", 1920, 1080, "b.png"},
        {"a self-closing file passed over", "<background><static><file/></static><static><file>/c.png</file>"
         "</static></background>", 1920, 1080, "/c.png"},
        {"a file elsewhere is not the picture", "<background><file>/x.png</file><other><static><file>/y.png</file>"
         "</static></other></background>", 1920, 1080, std::nullopt},
        {"another root", "<wallpapers><static><file>/x.png</file></static></wallpapers>", 1920, 1080, std::nullopt},
        {"a picture", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 1920, 1080, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GnomeBackgroundXml::firstPicture(c.xml, c.width, c.height), c.picture) << c.name;
}

// The file is whatever the setting points at: it names nothing when it is not
// well-formed up to the picture, and nothing it declares is ever expanded.
TEST(GnomeBackgroundXml, HostileOrBrokenFilesNameNoPicture) {
    // Well-formed, but deeper than any such file needs.
    std::string deep = "<background>";
    // The background element plus maxDepth nested x elements goes one level past the limit,
    // although the picture that follows sits at a shallow depth.
    for (int i = 0; i < GnomeBackgroundXml::maxDepth; ++i) deep += "<x>";
    for (int i = 0; i < GnomeBackgroundXml::maxDepth; ++i) deep += "</x>";
    deep += "<static><file>/a.png</file></static></background>";
    // Each of l1 to l9 holds ten references to the one before, so l9 would expand to 10^9 copies
    // of "lol", three billion characters.
    std::string laughs = "<?xml version='1.0'?><!DOCTYPE background [<!ENTITY l0 'lol'>";
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " '";
        for (int j = 0; j < 10; ++j) laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "'>";
    }
    laughs += "]><background><static><file>/&l9;.png</file></static></background>";
    // Every row must give nothing. An entity reference yields no path even where expanding it
    // would. The size row carries maxBytes letters plus its tags, so it passes maxBytes. The cut
    // row ends the sized file after 300 bytes, before its closing tags. &#x110000; lies just past
    // U+10FFFF, the last code point.
    const struct {
        const char* name;
        std::string xml;
    } cases[] = {
        {"a declared entity", "<!DOCTYPE b [<!ENTITY x '/etc/x.png'>]><background><static><file>&x;</file></static>"
                              "</background>"},
        {"nested entities", laughs},
        {"an external entity", "<!DOCTYPE b [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><background><static><file>&x;"
                               "</file></static></background>"},
        {"nested too deeply", deep},
        {"larger than the limit", "<background><static><file>/" + std::string(GnomeBackgroundXml::maxBytes, 'a') +
                                      "</file></static></background>"},
        {"cut short", std::string(sizedBackground).substr(0, 300)},
        {"a mismatched end", "<background><static><file>/a.png</static></file></background>"},
        {"an unclosed comment", "<background><!-- <static><file>/a.png</file></static></background>"},
        {"a bad character reference", "<background><static><file>/a&#0;.png</file></static></background>"},
        {"a reference past Unicode", "<background><static><file>/a&#x110000;.png</file></static></background>"},
        {"an unquoted attribute", "<background><static><file><size width=1 height=1>/a.png</size></file></static>"
                                  "</background>"},
        {"an empty text", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GnomeBackgroundXml::firstPicture(c.xml, 1920, 1080), std::nullopt) << c.name;
}

// The panel, though on screen 0, is passed over. Of the desktops, 12 on screen 0 wins over 7 on
// screen 1, which is listed before it. Its Image value is taken with the spaces around = dropped,
// while Image[de] and PreviewImage are ignored.
TEST(PlasmaWallpaperSetting, TakesTheImageOfTheDesktopOnTheFirstScreen) {
    // As Plasma writes it: a panel, desktops on two screens, the second listed first.
    const std::string appletsrc = R"([ActionPlugins][0]
RightButton;NoModifier=org.kde.contextmenu

[Containments][1]
activityId=
formfactor=2
lastScreen=0
location=4
plugin=org.kde.panel
wallpaperplugin=org.kde.image

[Containments][1][Wallpaper][org.kde.image][General]
Image=file:///panel.png

[Containments][7]
activityId=8b1f
formfactor=0
lastScreen=1
plugin=org.kde.plasma.folder
wallpaperplugin=org.kde.image

[Containments][7][Wallpaper][org.kde.image][General]
Image=file:///second%20screen.png

[Containments][12]
activityId=8b1f
formfactor=0
lastScreen=0
plugin=org.kde.plasma.folder
wallpaperplugin=org.kde.image

[Containments][12][Wallpaper][org.kde.image][General]
Image = file:///usr/share/wallpapers/Next/
Image[de]=file:///übersetzt.png
PreviewImage=file:///preview.png
SlidePaths=/usr/share/wallpapers/
)";
    // A key option such as [$e] still counts as Image, and its \s and \x41 escapes are decoded. A
    // wallpaper group with no containment settings of its own is taken. A desktop whose
    // wallpaperplugin is the slideshow gives nothing despite its old image group, as do a desktop
    // without an image group and text not in the format.
    struct {
        const char* name;
        std::string text;
        std::optional<std::string> image;
    } const cases[] = {
        {"the first screen's desktop", appletsrc, "file:///usr/share/wallpapers/Next/"},
        {"with its key's options and escapes",
         "[Containments][3]\nplugin=org.kde.desktopcontainment\n[Containments][3][Wallpaper][org.kde.image][General]"
         "\nImage[$e]=/home/ann/My\\sPictures/\\x41.jpg\n",
         "/home/ann/My Pictures/A.jpg"},
        {"no screen recorded yet",
         "[Containments][3][Wallpaper][org.kde.image][General]\nImage=/a.jpg\n", "/a.jpg"},
        {"a desktop showing a slideshow",
         "[Containments][3]\nwallpaperplugin=org.kde.slideshow\n[Containments][3][Wallpaper][org.kde.image][General]"
         "\nImage=/old.jpg\n[Containments][3][Wallpaper][org.kde.slideshow][General]\nSlidePaths=/s/\n",
         std::nullopt},
        {"a desktop without an image", "[Containments][3]\nplugin=org.kde.plasma.folder\nlastScreen=0\n", std::nullopt},
        {"not the format", "\x89PNG\r\n[Containments\n=\n[]]][\nImage=/x.png\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(PlasmaWallpaperSetting::image(c.text), c.image) << c.name;
}
