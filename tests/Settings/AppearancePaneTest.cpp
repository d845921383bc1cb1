/*
 * Tests the Appearance pane's controls against the defaults keys they read and write. The fixture
 * hands the pane a file panel that returns a preset path, and text() reads a stored string, giving
 * "(absent)" for a missing key. Style buttons are reached by index: in these tests 1 shows the
 * image controls, 2 the Strength slider, and 3 the solid swatches and colour well. Other tests
 * cover the custom image copy and its preview, and a colour dialog that must outlive edits to the
 * colour.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QColorDialog>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QTest>

#include "Platform/AlertPresenter.hpp"
#include "Platform/FilePanelPresenter.hpp"
#include "Platform/Qt/QtColorWell.hpp"
#include "SettingsPaneFixture.hpp"
#include "fixtures/PngPictureFiles.hpp"
#include "Views/Settings/AppearancePane.hpp"
#include "Views/Settings/CustomWallpaperPreview.hpp"
#include "Views/Settings/EndpointLabeledSlider.hpp"
#include "Views/Settings/SolidPresetButton.hpp"

using namespace tilio;
using namespace tilio::testing;
using namespace tilio::fixtures;

namespace {

// The open panel returns chosen, with nullopt acting as a cancel; the save panel always cancels.
struct ImagePanels final : FilePanelPresenter {
    std::optional<std::filesystem::path> chosen;
    std::optional<std::filesystem::path> runOpenPanel(const OpenPanelOptions&) override { return chosen; }
    std::optional<std::filesystem::path> runSavePanel(const SavePanelOptions&) override { return std::nullopt; }
};

struct AppearanceFixture : SettingsPaneFixture {
    ImagePanels panels;
    explicit AppearanceFixture(const char* language = "english") : SettingsPaneFixture(language) {
        auto services = baseServices();
        services.filePanels = &panels;
        open(services, SettingsPane::appearance);
    }
    AppearancePane& pane() { return SettingsPaneFixture::pane<AppearancePane>(); }
    std::string text(const char* key) { return defaults.stringForKey(key, "(absent)"); }
};

}  // namespace

// A fresh state selects the first style, with Blur 24, Brightness 0.18 and the menu bar switch
// off. Solid then selects the first of six swatches with colour #171a22, glass shows Strength 0.5,
// and image offers the choose button.
TEST(AppearancePane, WithNothingStoredShowsTheDefaults) {
    AppearanceFixture f;
    EXPECT_TRUE(f.pane().styleButton(0)->isChecked());
    // value() is in stored units, unlike the raw slider positions set in the next test.
    EXPECT_NEAR(f.pane().slider("Blur")->value(), 24, 0.05);
    EXPECT_NEAR(f.pane().slider("Brightness")->value(), 0.18, 0.001);
    EXPECT_FALSE(f.pane().menuBarSwitch()->isChecked());
    EXPECT_EQ(f.pane().menuBarFooter(), "Tilio covers the menu bar while open.");
    EXPECT_EQ(f.pane().footer(), "Use the current desktop wallpaper.");
    f.pane().styleButton(3)->click();
    f.settle();
    ASSERT_EQ(f.pane().presetButtons().size(), 6u);
    EXPECT_TRUE(f.pane().presetButtons()[0]->isSelected());
    EXPECT_EQ(f.pane().colorWell()->color().name(), "#171a22");
    f.pane().styleButton(2)->click();
    f.settle();
    EXPECT_NEAR(f.pane().slider("Strength")->value(), 0.5, 0.001);
    f.pane().styleButton(1)->click();
    f.settle();
    ASSERT_NE(f.pane().chooseImageButton(), nullptr);
    EXPECT_EQ(f.pane().chooseImageButton()->text(), "Choose Image...");
}

// Control → key → value written.
TEST(AppearancePane, EachControlWritesItsKey) {
    AppearanceFixture f;
    // A stored value outside the slider's range is displayed but not written back; only moving the
    // slider stores a value.
    f.defaults.set("Tilio.backgroundWallpaperBlur", 60.0);  // outside the slider's range
    f.settle();
    EXPECT_EQ(f.defaults.number("Tilio.backgroundWallpaperBlur"), 60.0) << "shown, never rewritten";
    // Raw positions map to stored values: 250 gives blur 12, 0 gives brightness -0.32 and 1000
    // gives strength 1.
    f.pane().slider("Blur")->slider()->setValue(250);
    EXPECT_NEAR(*f.defaults.number("Tilio.backgroundWallpaperBlur"), 12, 0.001) << "moving it stores a value in range";
    f.pane().slider("Brightness")->slider()->setValue(0);
    EXPECT_NEAR(*f.defaults.number("Tilio.backgroundWallpaperDarken"), -0.32, 1e-9);
    f.pane().styleButton(2)->click();
    f.settle();
    f.pane().slider("Strength")->slider()->setValue(1000);
    EXPECT_NEAR(*f.defaults.number("Tilio.backgroundGlassStrength"), 1, 1e-9);
    f.pane().styleButton(3)->click();
    f.settle();
    EXPECT_EQ(f.text("Tilio.backgroundStyle"), "solid");
    f.pane().presetButtons()[3]->click();
    f.settle();
    EXPECT_EQ(f.text("Tilio.backgroundSolidPreset"), "moss");
    // Emitting the signal does what a user's pick would. 10, 11, 12 are written as upper-case hex
    // #0A0B0C and the preset becomes custom, so no swatch stays selected.
    emit f.pane().colorWell()->colorPicked(QColor(10, 11, 12));
    f.settle();
    EXPECT_EQ(f.text("Tilio.backgroundSolidPreset"), "custom");
    EXPECT_EQ(f.text("Tilio.backgroundSolidCustomColor"), "#0A0B0C");
    for (auto* swatch : f.pane().presetButtons()) EXPECT_FALSE(swatch->isSelected());
    // A swatch changes only the preset; the stored custom colour and the well keep #0A0B0C.
    f.pane().presetButtons()[0]->click();
    f.settle();
    EXPECT_EQ(f.text("Tilio.backgroundSolidCustomColor"), "#0A0B0C") << "a swatch keeps the custom colour";
    EXPECT_EQ(f.pane().colorWell()->color(), QColor(10, 11, 12));
    f.pane().menuBarSwitch()->click();
    f.settle();
    EXPECT_EQ(f.defaults.boolValue("Tilio.showMenuBarInLaunchPanel"), std::optional<bool>(true));
    EXPECT_EQ(f.pane().menuBarFooter(), "Tilio stays below the menu bar while open.");
    f.defaults.set("Tilio.backgroundSolidCustomColor", "nonsense");
    f.settle();
    // The default custom colour (0.09, 0.10, 0.13) rounds to #171A21, one step from the "#171A22" text.
    EXPECT_EQ(f.pane().colorWell()->color().name(), "#171a21") << "an unreadable colour shows the default";
    // The dialog exists only once openPanel has run, and it offers no alpha channel.
    f.pane().colorWell()->openPanel();
    ASSERT_NE(f.pane().colorWell()->panel(), nullptr);
    EXPECT_FALSE(f.pane().colorWell()->panel()->testOption(QColorDialog::ShowAlphaChannel));
    f.pane().colorWell()->panel()->close();
}

// A cancelled choice writes nothing. A successful one copies the picture into the CustomWallpaper
// folder, switches the style to image, and shows a 103 by 61 preview with the thumbnail loaded.
// Deleting through the preview stores an empty path, returns to wallpaper and removes the copy.
TEST(AppearancePane, ChoosingAndDeletingTheCustomImage) {
    AppearanceFixture f;
    const auto picture = f.home / "beach.png";
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));
    f.pane().styleButton(1)->click();
    f.settle();
    f.panels.chosen.reset();
    f.pane().chooseImageButton()->click();
    EXPECT_EQ(f.text("Tilio.backgroundCustomImagePath"), "(absent)") << "a cancelled panel changes nothing";
    f.defaults.set("Tilio.backgroundStyle", "wallpaper");
    f.settle();
    f.panels.chosen = picture;
    // Called directly while the style is wallpaper, so the switch to image can only come from the
    // import itself.
    f.pane().chooseCustomImage();
    f.settle();
    const std::string copy = f.text("Tilio.backgroundCustomImagePath");
    EXPECT_NE(copy.find("Tilio/CustomWallpaper/Wallpaper-"), std::string::npos) << copy;
    EXPECT_EQ(f.text("Tilio.backgroundStyle"), "image") << "a successful import switches to Image";
    ASSERT_NE(f.pane().preview(), nullptr);
    EXPECT_EQ(f.pane().preview()->size(), QSize(103, 61));
    EXPECT_FALSE(f.pane().preview()->image().isNull()) << "the thumbnail loaded";
    f.pane().preview()->setHovered(true);
    writeScreenshot(f.window().grab(), "settings-appearance-image-hovered");
    f.pane().preview()->deleteButton()->click();
    f.settle();
    // Deletion stores an empty string, not a missing key, since text() would otherwise give
    // "(absent)".
    EXPECT_EQ(f.text("Tilio.backgroundCustomImagePath"), "");
    EXPECT_EQ(f.text("Tilio.backgroundStyle"), "wallpaper");
    EXPECT_FALSE(std::filesystem::exists(copy));
    f.pane().styleButton(1)->click();
    f.settle();
    EXPECT_NE(f.pane().chooseImageButton(), nullptr) << "Image offers Choose Image... again";
}

// A 7000 x 4500 picture drew on the panel but left the preview an empty grey box:
// the preview read it whole and met the toolkit's allocation limit.
TEST(AppearancePane, TheImagePreviewDrawsALargePictureAndStillRefusesABomb) {
    // A real 7000 by 4500 picture must show, while a tiny file that only declares 30000 by 30000
    // must leave the preview's image null.
    struct Case {
        const char* picture;
        std::uint32_t width, height;
        bool declaredOnly;  // a tiny file declaring that size
        bool shown;
    } cases[] = {
        {"7000 x 4500", 7000, 4500, false, true},
        {"declaring 30000 x 30000", 30000, 30000, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        AppearanceFixture f;
        const auto picture = f.home / "picture.png";
        if (c.declaredOnly) PngPictureFiles::writeDeclaredPicture(picture, c.width, c.height);
        else ASSERT_TRUE(PngPictureFiles::writeSplitPicture(picture, int(c.width), int(c.height)));
        f.defaults.set("Tilio.backgroundCustomImagePath", picture.string());
        f.defaults.set("Tilio.backgroundStyle", "image");
        f.settle();
        ASSERT_NE(f.pane().preview(), nullptr);
        const QImage& shown = f.pane().preview()->image();
        // ASSERT ends the case when shown or not shown is wrong, before any pixel is read.
        ASSERT_EQ(!shown.isNull(), c.shown);
        if (!c.shown) continue;
        writeScreenshot(f.window().grab(), "settings-appearance-image-7000x4500");
        // Image sizes are in device pixels, so the 96 by 54 bounds are scaled by the ratio: at 2.0
        // the width must lie between 192 and 384.
        const double scale = f.pane().preview()->devicePixelRatioF();
        EXPECT_GE(shown.width(), 96 * scale) << "the thumbnail is covered";
        EXPECT_GE(shown.height(), 54 * scale);
        EXPECT_LE(shown.width(), 2 * 96 * scale) << "read at the thumbnail's size, not whole";
        // Opaque red is expected near the left edge and opaque blue near the right, so both sides
        // of the picture must reach the thumbnail.
        EXPECT_EQ(shown.pixel(2, shown.height() / 2), 0xffff0000u);
        EXPECT_EQ(shown.pixel(shown.width() - 3, shown.height() / 2), 0xff0000ffu);
    }
}

// The colour dialog once vanished on the first change: the pane rebuilt itself
// and deleted the colour well that owned it.
TEST(AppearancePane, TheColourDialogStaysOpenWhileColoursAreTyped) {
    AppearanceFixture f;
    QTest::mouseClick(f.pane().styleButton(3), Qt::LeftButton);
    f.settle();
    QtColorWell* well = f.pane().colorWell();
    ASSERT_NE(well, nullptr);
    QTest::mouseClick(well, Qt::LeftButton);
    f.settle();
    // QPointer becomes null if the dialog is deleted, so the checks below detect deletion instead
    // of touching a freed object.
    QPointer<QColorDialog> dialog = well->panel();
    ASSERT_TRUE(dialog && dialog->isVisible());
    QLineEdit* hex = nullptr;
    // The hex field is the line edit whose text begins with '#'; if several match, the last one is
    // kept.
    for (auto* edit : dialog->findChildren<QLineEdit*>())
        if (edit->text().startsWith('#')) hex = edit;
    ASSERT_NE(hex, nullptr) << "the dialog's hexadecimal field";

    // Each typed value differs from the one before, so every step is a real change. Through each
    // one the dialog must stay open and the well must stay the same object, showing the pane was
    // not rebuilt.
    for (const char* typed : {"#3366cc", "#3366c0", "#aa2200"}) {
        SCOPED_TRACE(typed);
        hex->setFocus();
        // Selecting everything first makes the typed text replace the old value.
        hex->selectAll();
        QTest::keyClicks(hex, typed);
        f.settle();
        ASSERT_TRUE(dialog && dialog->isVisible()) << "the dialog closed";
        EXPECT_EQ(f.pane().colorWell(), well);
        // The stored colour is the typed text in upper case.
        EXPECT_EQ(f.text("Tilio.backgroundSolidCustomColor"), QString(typed).toUpper().toStdString());
        EXPECT_EQ(f.text("Tilio.backgroundSolidPreset"), "custom");
        for (auto* swatch : f.pane().presetButtons()) EXPECT_FALSE(swatch->isSelected());
    }
    writeScreenshot(dialog->grab(), "settings-appearance-colour-dialog-after-change");
    writeScreenshot(f.window().grab(), "settings-appearance-solid-custom");
    dialog->close();
}
