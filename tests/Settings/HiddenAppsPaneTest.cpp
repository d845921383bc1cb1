/*
 * Tests the hidden-apps settings pane against a TilioStore whose storage is a TilioDatabase on a
 * pages.json inside the fixture's temporary home. Each test starts from one saved page holding a
 * visible app, a hidden top-level app and a hidden app inside a folder. It then drives the pane
 * through its buttons or addApplications, calls settle() so the queued saves run, and reads the
 * file back. Renames made through the store just before a pane action check that the pane's save
 * keeps the store's current layout. The last test swaps in a recording file-panel presenter to
 * check what the add panel is asked for.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "Platform/FilePanelPresenter.hpp"

#include "Services/TilioDatabase.hpp"
#include "SettingsPaneFixture.hpp"
#include "Stores/DatabaseLayoutStorage.hpp"
#include "Stores/TilioStore.hpp"
#include "Views/Settings/HiddenAppsPane.hpp"
#include "fixtures/AppBundle.hpp"
#include "fixtures/ScopedEnvironment.hpp"

using namespace tilio;
using namespace tilio::testing;
using namespace tilio::fixtures;

namespace {

LaunchItem app(const std::string& name, std::int64_t sortIndex, bool hidden, std::optional<Uuid> parent = {}) {
    LaunchItem item;
    item.id = Uuid::random();
    item.kind = LaunchItemKind::application;
    item.displayName = name;
    item.sourcePath = "/Applications/" + name + ".app";
    item.url = "file://" + item.sourcePath + "/";
    item.bundleIdentifier = "test." + name;
    item.sortIndex = sortIndex;
    item.isHidden = hidden;
    item.parentID = parent;
    return item;
}

// The settings window over a store on a real pages.json in the temporary home.
struct HiddenAppsFixture : SettingsPaneFixture {
    // The layout file the tests read back with loadPages; one test replaces it with a directory.
    std::filesystem::path file = home / "Library/Application Support/Tilio/pages.json";
    std::shared_ptr<const TilioDatabase> database = std::make_shared<TilioDatabase>(file, &scheduler);
    std::unique_ptr<TilioStore> store;
    // Chess is hidden inside the Games folder, Mail is hidden at top level, and Notes is visible
    // at top level.
    LaunchItem folder, chess, notes, mail;

    HiddenAppsFixture() {
        folder.id = Uuid::random();
        folder.kind = LaunchItemKind::folder;
        folder.displayName = "Games";
        folder.url = "tilio://folder/" + folder.id.toString();
        folder.sortIndex = 2;
        chess = app("Chess", 0, true, folder.id);
        notes = app("Notes", 0, false);
        mail = app("Mail", 1, true);
        (void)database->savePages({LaunchPage{Uuid::random(), 0, {notes, mail, folder, chess}}});
        // The store is built only after the layout is saved, so it reads that layout through
        // DatabaseLayoutStorage.
        TilioStore::Dependencies dependencies;
        dependencies.scheduler = &scheduler;
        dependencies.storage = std::make_shared<DatabaseLayoutStorage>(database);
        dependencies.notificationCenter = &center;
        store = std::make_unique<TilioStore>(std::move(dependencies));
        auto services = baseServices();
        // The pane reaches the store through this lambda on each call, so the fixture has to
        // outlive the controller.
        services.store = [this] { return store.get(); };
        open(services, SettingsPane::hiddenApps);
    }
    // The base class owns the controller, and base members are destroyed after derived ones.
    // Without this reset, store would go first and the still-open pane would be left pointing at a
    // destroyed store.
    ~HiddenAppsFixture() { controller.reset(); }
    HiddenAppsPane& pane() { return SettingsPaneFixture::pane<HiddenAppsPane>(); }
    // Returns the on-disk item with this id, or nullptr when no page holds it.
    const LaunchItem* onDisk(const Uuid& id) {
        // The static vector keeps the loaded pages alive so the returned pointer stays valid after
        // the call. Each call reloads it and so invalidates the pointer from the previous call, in
        // any fixture.
        static std::vector<LaunchPage> pages;
        pages = database->loadPages();
        for (const auto& page : pages)
            for (const auto& item : page.items)
                if (item.id == id) return &item;
        return nullptr;
    }
};

// Writes an app bundle named file with the given bundle identifier into folder and returns its
// path.
std::filesystem::path bundle(const std::filesystem::path& folder, const std::string& file, const std::string& id) {
    AppBundleSpec spec;
    spec.fileName = file;
    spec.bundleIdentifier = id;
    return writeAppBundle(folder, spec);
}

}  // namespace

// Only hidden apps are listed, Chess from inside the folder included, expected as Chess then Mail.
// Notes and the folder itself are left out.
TEST(HiddenAppsPane, ListsHiddenAppsFolderMembersIncludedByName) {
    HiddenAppsFixture f;
    std::vector<std::string> shown;
    for (const auto& item : f.pane().hiddenApps()) shown.push_back(item.displayName);
    EXPECT_EQ(shown, (std::vector<std::string>{"Chess", "Mail"}));
    EXPECT_NE(f.pane().restoreButton(f.chess.id), nullptr);
}

// The pane used to write its own stale copy of the layout over the store's.
TEST(HiddenAppsPane, RestoreGoesThroughTheStoreAndKeepsItsConcurrentEdit) {
    HiddenAppsFixture f;
    // This rename is made through the store before the click and must still be on disk after the
    // restore's save.
    f.store->renameItem(f.notes.id, "My Notes");  // the panel renames while the settings stay open
    f.pane().restoreButton(f.chess.id)->click();
    // Runs the queued save before the file is read.
    f.settle();
    const LaunchItem* chess = f.onDisk(f.chess.id);
    ASSERT_NE(chess, nullptr);
    EXPECT_FALSE(chess->isHidden);
    // Restoring clears isHidden without taking the app out of its folder.
    EXPECT_EQ(chess->parentID, f.folder.id) << "back in its folder";
    EXPECT_EQ(f.onDisk(f.notes.id)->customDisplayName, std::optional<std::string>("My Notes")) << "the rename is kept";
    // Of the two hidden apps, only Mail is still listed.
    ASSERT_EQ(f.pane().hiddenApps().size(), 1u) << "the restored row goes";
    EXPECT_TRUE(f.pane().errorText().isEmpty());
}

// Maps is new and must be added once, hidden. Notes shares its bundle identifier with the existing
// item, so that item is hidden in place and takes the new bundle's path. readme.txt is not a
// bundle and is named in the error line.
TEST(HiddenAppsPane, AddHidesChosenBundlesAndNamesRefusedFiles) {
    HiddenAppsFixture f;
    const auto maps = bundle(f.home / "Applications", "Maps.app", "test.Maps");
    const auto notes = bundle(f.home / "Applications", "Notes.app", "test.Notes");
    f.store->renameItem(f.mail.id, "Post");  // a concurrent edit again
    f.pane().addApplications({maps, notes, f.home / "readme.txt"});
    f.settle();
    EXPECT_EQ(f.pane().errorText(), "Could not add readme.txt.");
    const auto pages = f.database->loadPages();
    ASSERT_EQ(pages.size(), 1u);
    int mapsCount = 0;
    for (const auto& item : pages[0].items)
        if (item.bundleIdentifier == std::optional<std::string>("test.Maps")) {
            ++mapsCount;
            EXPECT_TRUE(item.isHidden);
        }
    EXPECT_EQ(mapsCount, 1);
    EXPECT_TRUE(f.onDisk(f.notes.id)->isHidden) << "Notes was in the layout: hidden where it stands";
    EXPECT_EQ(f.onDisk(f.notes.id)->sourcePath, notes.string());
    EXPECT_EQ(f.onDisk(f.mail.id)->customDisplayName, std::optional<std::string>("Post"));
    // Chess, Mail, Maps and Notes are now all hidden.
    EXPECT_EQ(f.pane().hiddenApps().size(), 4u);
    writeScreenshot(f.window().grab(), "settings-hidden-apps-after-add");

    // Adding Maps again raises no error, and any earlier message is cleared.
    f.pane().addApplications({maps});
    f.settle();
    EXPECT_TRUE(f.pane().errorText().isEmpty()) << "the next add clears the line";
}

// With pages.json turned into a directory, the restore's save fails. The pane must show a message
// starting with the fixed sentence, and the directory must be left as it was.
TEST(HiddenAppsPane, AFailedSaveShowsAsAnError) {
    HiddenAppsFixture f;
    // A folder where the file should be: the write cannot replace it.
    std::filesystem::remove(f.file);
    // The child entry makes the directory non-empty, so removing it as an empty directory is not
    // enough to clear it.
    std::filesystem::create_directories(f.file / "blocked");
    f.pane().restoreButton(f.mail.id)->click();
    f.settle();
    EXPECT_TRUE(f.pane().errorText().startsWith("The layout could not be saved.")) << f.pane().errorText().toStdString();
    EXPECT_TRUE(std::filesystem::is_directory(f.file)) << "nothing was written in its place";
}

// The add panel once opened in /Applications even for a user whose
// applications live in ~/Applications, and let bundles be entered as folders.
TEST(HiddenAppsPane, AddAppAsksForBundlesStartingInTheUsersApplications) {
    // Records every open-panel request and answers as if the person cancelled, so nothing is
    // added.
    struct Panels final : FilePanelPresenter {
        std::vector<OpenPanelOptions> asked;
        std::optional<std::filesystem::path> runOpenPanel(const OpenPanelOptions& options) override {
            asked.push_back(options);
            return std::nullopt;
        }
        std::optional<std::filesystem::path> runSavePanel(const SavePanelOptions&) override { return std::nullopt; }
    };
    struct Case {
        const char* name;
        bool userFolder;
        std::vector<std::string> roots;  // under the home; the first existing one is the fallback
        std::string expected;
    };
    // Each case's roots go into TILIO_APPLICATION_ROOTS; "Missing" is put in the list but never
    // created. An empty expected value means the panel should start at the home folder itself.
    const Case cases[] = {
        {"~/Applications exists", true, {"System/Applications", "Applications"}, "Applications"},
        {"only a system folder exists", false, {"Missing", "System/Applications"}, "System/Applications"},
        {"no application folder", false, {"Missing"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HiddenAppsFixture f;
        Panels panels;
        std::string roots;
        for (const auto& root : c.roots) {
            if (root != "Missing") std::filesystem::create_directories(f.home / root);
            // Joins the roots with colons in order, e.g.
            // <home>/System/Applications:<home>/Applications.
            roots += (roots.empty() ? "" : ":") + (f.home / root).string();
        }
        // Without the user's own folder, the expected start falls to the first root that exists,
        // or to home when none does.
        if (!c.userFolder) std::filesystem::remove_all(f.home / "Applications");
        ScopedEnvironment environment;
        environment.set("TILIO_APPLICATION_ROOTS", roots);
        auto services = f.baseServices();
        // Reopens the window with the recording panels, replacing the one the fixture constructor
        // opened.
        services.store = [&f] { return f.store.get(); };
        services.filePanels = &panels;
        f.open(services, SettingsPane::hiddenApps);
        QTest::mouseClick(f.pane().addButton(), Qt::LeftButton);
        ASSERT_EQ(panels.asked.size(), 1u);
        const OpenPanelOptions& options = panels.asked.front();
        // In the first case ~/Applications wins even though it is listed second. In the second,
        // Missing is skipped and <home>/System/Applications is used.
        EXPECT_EQ(options.directory, c.expected.empty() ? f.home.path() : f.home / c.expected);
        EXPECT_EQ(options.allowedExtensions, std::vector<std::string>{"app"});
        EXPECT_TRUE(options.canChooseDirectories) << "a bundle is a folder the panel must be able to choose";
        EXPECT_TRUE(options.allowsMultipleSelection);
        EXPECT_FALSE(f.pane().addButton()->icon().isNull()) << "the plus symbol";
    }
}
