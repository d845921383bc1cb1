/*
 * Exercises the Advanced settings pane through scripted presenters: file panels return preset
 * paths, alerts return a preset answer, and an observer counts hides for modal presentation. The
 * fixture gives the pane a page database, application scanner and defaults as its backup services,
 * so an export writes real pages and settings and an import restores them. Holding the scheduler's
 * background work keeps an import in progress so its busy state can be inspected.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include "Models/TilioBackupDocument.hpp"
#include "Platform/AlertPresenter.hpp"
#include "Platform/FilePanelPresenter.hpp"
#include "Services/ApplicationScanner.hpp"
#include "Services/TilioDatabase.hpp"
#include "SettingsPaneFixture.hpp"
#include "Views/Settings/AdvancedPane.hpp"
#include "Views/Settings/Core/AdvancedSettings.hpp"
#include "fixtures/AppBundle.hpp"

using namespace tilio;
using namespace tilio::testing;
using namespace tilio::fixtures;

namespace {

// Each panel returns its preset path, with nullopt acting as a cancel. A save panel's title is
// kept with the first 13 characters of the suggested name, exactly "Tilio Backup ", so the
// expected text does not depend on the clock.
struct ScriptedPanels final : FilePanelPresenter {
    std::optional<std::filesystem::path> open, save;
    std::vector<std::string> titles;
    std::optional<std::filesystem::path> runOpenPanel(const OpenPanelOptions& options) override {
        titles.push_back(options.title);
        return open;
    }
    std::optional<std::filesystem::path> runSavePanel(const SavePanelOptions& options) override {
        titles.push_back(options.title + " / " + options.suggestedName.substr(0, 13));
        return save;
    }
};

// Every alert gets the same preset answer; the tests use 0 to confirm and 1 to cancel.
struct ScriptedAlerts final : AlertPresenter {
    int answer = 0;
    std::vector<std::string> messages;
    int runModal(const Alert& alert) override {
        messages.push_back(alert.messageText);
        return answer;
    }
};

struct AdvancedFixture : SettingsPaneFixture {
    ScriptedPanels panels;
    ScriptedAlerts alerts;
    TilioDatabase database{home / "Library/Application Support/Tilio/pages.json", &scheduler};
    ApplicationScanner scanner{{home / "Applications"}};
    int modalHides = 0;
    ObserverToken hideObserver;

    // Registered before the pane opens, so every hide the pane posts is counted.
    explicit AdvancedFixture(const char* language = "english") : SettingsPaneFixture(language) {
        hideObserver = center.addObserver("TilioHideLaunchPanelForModalPresentation", nullptr,
                                          [this](const Notification&) { ++modalHides; });
        auto services = baseServices();
        services.filePanels = &panels;
        services.alerts = &alerts;
        services.backup = {&defaults, &database, &scanner, &scheduler};
        open(services, SettingsPane::advanced);
    }
    AdvancedPane& pane() { return SettingsPaneFixture::pane<AdvancedPane>(); }
};

// Dereferences the scanner's result, so it needs a bundle that makeApplicationItem accepts; the
// tests pass ones written by bundle() below.
LaunchItem app(const std::filesystem::path& bundle, std::int64_t index) {
    auto item = ApplicationScanner::makeApplicationItem(bundle, index);
    return *item;
}

std::filesystem::path bundle(const std::filesystem::path& folder, const std::string& file, const std::string& id) {
    AppBundleSpec spec;
    spec.fileName = file;
    spec.bundleIdentifier = id;
    return writeAppBundle(folder, spec);
}

}  // namespace

// Round trip of export then import. The hot corner is changed after the export so the import
// visibly restores it, and the "Gone" item points at an application that was never written, which
// the import summary must name. A cancelled save keeps the earlier message, a cancelled
// confirmation starts no work, and a file holding only "{}" ends in a failure message.
TEST(AdvancedPane, ExportThenImportReportsEachOutcome) {
    AdvancedFixture f;
    const auto maps = bundle(f.home / "Applications", "Maps.app", "test.Maps");
    LaunchItem gone = app(maps, 1);
    gone.displayName = "Gone";
    gone.bundleIdentifier = "test.Gone";
    gone.sourcePath = (f.home / "Applications/Gone.app").string();
    (void)f.database.savePages({LaunchPage{Uuid::random(), 0, {app(maps, 0), gone}}});
    f.defaults.set("Tilio.hotCorner", "topLeft");

    const auto backup = f.home / "out.tiliobackup";
    f.panels.save = backup;
    f.pane().exportButton()->click();
    f.settle();
    EXPECT_EQ(f.modalHides, 1) << "the launch panel hides before the save panel";
    ASSERT_TRUE(f.pane().exportMessage());
    EXPECT_EQ(f.pane().exportMessage()->text, "Backup exported.");
    EXPECT_TRUE(std::filesystem::exists(backup));
    EXPECT_EQ(f.panels.titles.back(), "Export Tilio Backup / Tilio Backup ");

    f.panels.save.reset();
    f.pane().exportButton()->click();
    EXPECT_EQ(f.pane().exportMessage()->text, "Backup exported.") << "a cancelled panel keeps the line";

    f.defaults.set("Tilio.hotCorner", "none");
    f.panels.open = backup;
    f.alerts.answer = 1;  // Cancel
    f.pane().importButton()->click();
    EXPECT_FALSE(f.pane().isWorking());
    EXPECT_EQ(f.alerts.messages.back(), "Import Tilio Backup?");

    f.alerts.answer = 0;
    // With background work held the import stays in progress: import and export are disabled,
    // while exporting the log stays available.
    f.scheduler.holdBackgroundWork(true);
    f.pane().importButton()->click();
    f.settle();
    EXPECT_TRUE(f.pane().isWorking());
    EXPECT_FALSE(f.pane().importButton()->isEnabled());
    EXPECT_FALSE(f.pane().exportButton()->isEnabled());
    EXPECT_TRUE(f.pane().exportLogButton()->isEnabled());
    // The pane built again keeps the import's busy state: no second import.
    f.controller->show(SettingsPane::about);
    // Switching to About and back builds the pane again, and the new pane must still read the busy
    // state.
    f.settle();
    f.controller->show(SettingsPane::advanced);
    f.settle();
    EXPECT_FALSE(f.pane().importButton()->isEnabled());
    // Releasing the held work lets the import finish and restore pages and settings.
    f.scheduler.holdBackgroundWork(false);
    f.settle();
    EXPECT_FALSE(f.pane().isWorking());
    ASSERT_TRUE(f.pane().importMessage());
    EXPECT_EQ(f.pane().importMessage()->kind, AdvancedTransferMessage::Kind::success);
    EXPECT_NE(f.pane().importMessage()->text.find("Gone"), std::string::npos) << f.pane().importMessage()->text;
    EXPECT_EQ(f.defaults.string("Tilio.hotCorner"), std::optional<std::string>("topLeft")) << "settings restored";
    writeScreenshot(f.window().grab(), "settings-advanced-after-import");

    // A file that is not a backup: the decoder's description in red.
    writeFile(f.home / "bad.tiliobackup", "{}");
    f.panels.open = f.home / "bad.tiliobackup";
    f.pane().importButton()->click();
    f.settle();
    ASSERT_TRUE(f.pane().importMessage());
    EXPECT_EQ(f.pane().importMessage()->kind, AdvancedTransferMessage::Kind::failure);
}

// dateText zero-pads each part and joins hour and minute with a dash. The default name uses the
// current time, so only its prefix and its length are checked; that length equals the sample
// name's for any four-digit year.
TEST(AdvancedPane, DebugSwitchWritesItsKeyAndFileNamesCarryTheDate) {
    AdvancedFixture f;
    f.pane().debugSwitch()->click();
    f.settle();
    EXPECT_EQ(f.defaults.boolValue("Tilio.debugLogging.enabled"), std::optional<bool>(true));
    EXPECT_EQ(AdvancedSettings::dateText(2025, 3, 5, 14, 7), "2025-03-05 14-07");
    const std::string name = AdvancedSettings::defaultBackupFilename(std::chrono::system_clock::now());
    EXPECT_EQ(name.rfind("Tilio Backup ", 0), 0u);
    EXPECT_EQ(name.size(), std::string("Tilio Backup 2025-03-05 14-07.tiliobackup").size());
}

// A backup without pages once erased the arrangement and reported a plain success.
TEST(AdvancedPane, ABackupWithoutPagesSaysWhereThePreviousArrangementWasKept) {
    // A default-constructed backup document has no pages. Importing it must keep the one-page
    // arrangement saved first in a separate file and name that file in the summary.
    AdvancedFixture f;
    const auto maps = bundle(f.home / "Applications", "Maps.app", "test.Maps");
    (void)f.database.savePages({LaunchPage{Uuid::random(), 0, {app(maps, 0)}}});
    writeFile(f.home / "empty.tiliobackup", TilioBackupDocument().encode());
    f.panels.open = f.home / "empty.tiliobackup";
    f.alerts.answer = 0;
    QTest::mouseClick(f.pane().importButton(), Qt::LeftButton);
    f.settle();
    ASSERT_TRUE(f.pane().importMessage());
    const std::string text = f.pane().importMessage()->text;
    EXPECT_EQ(text.rfind("Backup imported. 0 items restored. The previous arrangement was kept as ", 0), 0u) << text;
    // For text ending "kept as /a/b.json.", the substring starts just past the first " as ". Its
    // length, the text's size minus that position minus 5, leaves out the one closing character.
    const std::filesystem::path kept = text.substr(text.find(" as ") + 4, text.size() - text.find(" as ") - 5);
    // A second database opened on the kept path reads the arrangement back.
    EXPECT_EQ(TilioDatabase(kept).loadPages().size(), 1u) << "the kept file holds the arrangement: " << kept;
    writeScreenshot(f.window().grab(), "settings-advanced-empty-backup-summary");
}
