// The program under Xvfb: a backup exported from the Advanced pane and imported
// again through the program brings back the arrangement the user changed since.

#include <gtest/gtest.h>

#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "EndToEnd/ProgramUnderXvfb.hpp"
#include "Platform/FilePanelPresenter.hpp"
#include "Settings/SettingsPaneFixture.hpp"
#include "Stores/LayoutText.hpp"
#include "Views/Settings/AdvancedPane.hpp"
#include "Views/Settings/SidebarView.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

// Where the settings window's controls lie in it: the same window, made here at
// its size; the import button once the export's message stands above it.
struct SettingsWindowPlaces {
    QRect advancedRow;
    QPoint exportButton, importButton;

    SettingsWindowPlaces() {
        struct SavePanel final : FilePanelPresenter {
            std::filesystem::path file;
            std::optional<std::filesystem::path> runOpenPanel(const OpenPanelOptions&) override { return {}; }
            std::optional<std::filesystem::path> runSavePanel(const SavePanelOptions&) override { return file; }
        } panels;
        SettingsPaneFixture f;
        panels.file = f.home / "measure.tiliobackup";
        auto services = f.baseServices();
        services.filePanels = &panels;
        f.open(services, SettingsPane::advanced);
        QListWidget* list = f.controller->sidebar()->list();
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->text() == "Advanced") {
                const QRect frame = list->visualItemRect(list->item(row));
                advancedRow = QRect(list->viewport()->mapTo(&f.window(), frame.topLeft()), frame.size());
            }
        QPushButton* exporting = f.pane<AdvancedPane>().exportButton();
        exportButton = exporting->mapTo(&f.window(), exporting->rect().center());
        f.pane<AdvancedPane>().exportBackup();
        f.settle();
        QPushButton* importing = f.pane<AdvancedPane>().importButton();
        importButton = importing->mapTo(&f.window(), importing->rect().center());
    }
};

// How far apart two tiles look, summed over the channels of every pixel of their icons.
std::int64_t iconDifference(const ProgramUnderXvfb& program, const QImage& a, const QImage& b, int slot) {
    const QPoint icon = program.tileIconCentre(slot);
    std::int64_t sum = 0;
    for (int y = icon.y() - 32; y < icon.y() + 32; ++y)
        for (int x = icon.x() - 32; x < icon.x() + 32; ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum;
}

}  // namespace

TEST(BackupEndToEnd, ABackupExportedFromAdvancedAndImportedAgainRestoresTheLayoutAndThePanel) {
    if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    const SettingsWindowPlaces places;
    ProgramUnderXvfb program;
    const QPoint offTheTiles(program.screenWidth() / 2, program.screenHeight() - 8);
    const auto backup = program.folder() / "Arrangement.tiliobackup";

    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForPanelShown());
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return program.savedFirstPage().size() >= 8; }, 20));
    program.moveTo(offTheTiles);
    const QImage before = program.settledScreenshot(&ProgramUnderXvfb::showsTiles);
    ASSERT_FALSE(before.isNull());
    const PageText arranged = program.savedFirstPage();

    // The gear's first entry opens the settings window; a click there chooses Advanced, which the
    // window keeps while the program runs.
    QRect settings;
    auto openAdvanced = [&](bool advancedKept) {
        if (!program.openGearMenu()) return false;
        if (!program.key("Down") || !program.key("Return") || !program.waitForPanelHidden()) return false;
        // Clicked once the program gave the window the keyboard, where it stands then.
        if (!ProgramUnderXvfb::waitUntil([&] { return program.focusedWindow("Tilio Settings").has_value(); }, 20))
            return false;
        settings = *program.focusedWindow("Tilio Settings");
        const QRect row = places.advancedRow.translated(settings.topLeft());
        // The buttons are clicked once the pane stands drawn: a slow program lays it out after the click.
        if (!advancedKept) return !program.clickRedrawing(row.center(), settings).isNull();
        // Kept, its row stands in the selection's colour (sampled one pixel in nine).
        auto advancedChosen = [&](const QImage& screen) {
            return ProgramUnderXvfb::colourfulPixels(screen.copy(row)) * 9 * 2 > row.width() * row.height();
        };
        if (!program.settledScreenshot(advancedChosen, 60).isNull()) return true;
        ADD_FAILURE() << "the settings window came back without Advanced chosen within 60 s";
        return false;
    };
    // A file panel of that title takes the path typed into its name field, typed once the program
    // gave the panel the keyboard.
    auto answerFilePanel = [&](const std::string& title) {
        if (!ProgramUnderXvfb::waitUntil([&] { return program.windowFrame(title).has_value(); }, 20)) {
            ADD_FAILURE() << "the file panel " << title << " never came";
            ProgramUnderXvfb::save(program.screenshot(), "end-to-end-backup-no-file-panel");
            return false;
        }
        if (!ProgramUnderXvfb::waitUntil([&] { return program.focusedWindow(title).has_value(); }, 20)) {
            ADD_FAILURE() << "the file panel " << title << " never held the keyboard";
            return false;
        }
        return program.key("ctrl+a") && program.type(backup.string()) && program.key("Return") &&
               ProgramUnderXvfb::waitUntil([&] { return !program.windowFrame(title).has_value(); }, 20);
    };

    ASSERT_TRUE(openAdvanced(false)) << "the settings window came up";
    ASSERT_TRUE(program.click(settings.topLeft() + places.exportButton));
    ASSERT_TRUE(answerFilePanel("Export Tilio Backup"));
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return std::filesystem::exists(backup); })) << "nothing exported";

    // The user changes the arrangement: the first tile goes to the third place.
    ASSERT_TRUE(program.key("F4") && program.waitForPanelShown());
    ASSERT_FALSE(program.settledScreenshot(&ProgramUnderXvfb::showsTiles).isNull());
    const std::string savedBefore = program.pagesJson();
    const QPoint start = program.tileIconCentre(0);
    const QPoint gap = (program.tileIconCentre(2) + program.tileIconCentre(3)) / 2 + QPoint(0, 60);
    ASSERT_TRUE(program.mouseDown(start) && program.moveInSteps(start + QPoint(4, 4), 4) &&
                program.moveInSteps(start + QPoint(12, 12), 4) && program.moveInSteps(gap, 30) &&
                program.moveInSteps(gap + QPoint(1, 0), 8, 40) && program.mouseUp());
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return program.pagesJson() != savedBefore; }));
    ASSERT_NE(program.savedFirstPage(), arranged);
    program.moveTo(offTheTiles);
    ASSERT_FALSE(program.settledScreenshot(&ProgramUnderXvfb::showsTiles).isNull());

    // Imported through the program: the panel, the file panel, the confirmation.
    ASSERT_TRUE(openAdvanced(true));
    ASSERT_TRUE(program.click(settings.topLeft() + places.importButton));
    ASSERT_TRUE(answerFilePanel("Import Tilio Backup"));
    // The confirmation: a window of the program's name, smaller than the screen.
    auto confirmationNow = [&] {
        for (const QRect& frame : program.windowFrames("Tilio"))
            if (frame.width() < program.screenWidth()) return std::optional<QRect>(frame);
        return std::optional<QRect>();
    };
    // Gone only when it stays away a moment: the box is mapped again as it lays itself out.
    auto confirmation = [&] {
        for (int look = 0; look < 5; ++look) {
            if (auto alert = confirmationNow()) return alert;
            ProgramUnderXvfb::waitUntil([] { return false; }, 0.1);
        }
        return std::optional<QRect>();
    };
    // Return confirms once the program gave the box the keyboard.
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil(
        [&] {
            const auto focused = program.focusedWindow("Tilio");
            return focused && focused->width() < program.screenWidth();
        },
        20))
        << "the confirmation never held the keyboard";
    ASSERT_TRUE(program.key("Return"));
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return !confirmation(); }, 10)) << "the confirmation stayed";
    const bool restoredOnDisk = ProgramUnderXvfb::waitUntil([&] { return program.savedFirstPage() == arranged; }, 30);
    if (!restoredOnDisk) ProgramUnderXvfb::save(program.screenshot(), "end-to-end-backup-not-restored");
    ASSERT_TRUE(restoredOnDisk) << "the layout file holds the exported arrangement again";
    ASSERT_TRUE(program.isRunning()) << "the import crashed the program";
    ProgramUnderXvfb::save(program.settledScreenshot(), "end-to-end-backup-import-summary");
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(program.pagesJsonPath().parent_path()))
        kept += entry.path().filename().string().starts_with("pages.json.before-import-");
    EXPECT_EQ(kept, 1) << "the arrangement the import replaced stays beside it";

    ASSERT_TRUE(program.key("F4") && program.waitForPanelShown());
    program.moveTo(offTheTiles);
    auto showsArrangement = [&](const QImage& screen) {
        if (!ProgramUnderXvfb::showsTiles(screen)) return false;
        for (int slot = 0; slot < 8; ++slot)
            if (iconDifference(program, screen, before, slot) >= 64 * 64 * 3 * 6) return false;
        return true;
    };
    const QImage restored = program.settledScreenshot(showsArrangement, 20);
    ProgramUnderXvfb::save(restored.isNull() ? program.screenshot() : restored, "end-to-end-backup-restored");
    EXPECT_FALSE(restored.isNull()) << "the panel never showed the exported arrangement again";
}
