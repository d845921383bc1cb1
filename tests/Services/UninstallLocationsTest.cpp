/*
 * Checks how candidate data locations for an uninstall are found under the home folder. It covers
 * folders matched on identifier boundaries, name-based dot-files and XDG-style folders, vendor
 * folders one level deep, Finder-like ordering, and the protected-folder rule that keeps
 * structural folders out of every result. Two helpers turn results into home-relative strings and
 * test membership. The full-library test compares only the candidates present on disk with the
 * fixture's expected list.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Services/ApplicationUninstallLocations.hpp"
#include "Shared/ProtectedHomeFolders.hpp"
#include "fixtures/UninstallFixture.hpp"

using namespace tilio;
using tilio::fixtures::UninstallFixture;
namespace fs = std::filesystem;

namespace {

// Turns each path into a string relative to home so expectations read as "Library/…"; a path
// outside home would come out with ".." steps.
std::vector<std::string> relativeTo(const fs::path& home, const std::vector<fs::path>& paths) {
    std::vector<std::string> result;
    for (const auto& path : paths) result.push_back(path.lexically_relative(home).string());
    return result;
}

// Membership uses exact path equality, so a differently spelled path to the same folder does not
// count.
bool holds(const std::vector<fs::path>& paths, const fs::path& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// The identifier must be the whole name or be bounded by dots. A team prefix or "group." may
// precede it and ".helper" or ".shared" may follow. "editorial", a leading "x", the shorter "edit"
// and an upper-case spelling do not match.
TEST(UninstallLocations, ContainerFoldersMatchOnlyAtIdentifierBoundaries) {
    UninstallFixture fixture;
    struct Case {
        const char* folder;
        bool found;
    } cases[] = {
        {"Containers/com.acme.editor", true},
        {"Group Containers/ABCDE12345.com.acme.editor", true},
        {"Group Containers/group.com.acme.editor.shared", true},
        {"Application Scripts/com.acme.editor.helper", true},
        {"Application Support/FileProvider/com.acme.editor", true},
        {"Containers/com.acme.editorial", false},
        {"Containers/COM.ACME.EDITOR", false},
        {"Containers/xcom.acme.editor", false},
        {"Group Containers/group.com.acme.editorial", false},
        {"Group Containers/com.acme.edit", false},
    };
    // Every case folder is created, including those that must not be found, so a miss proves
    // rejection rather than absence.
    for (const auto& c : cases) fixture.folder(std::string("Library/") + c.folder);
    fixture.file("Library/Containers/com.acme.editor.file");  // a file is never a container

    auto found = ApplicationUninstallLocations::boundaryMatchedURLs(fixture.library(), {"com.acme.editor"});

    for (const auto& c : cases) EXPECT_EQ(holds(found, fixture.library() / c.folder), c.found) << c.folder;
    EXPECT_FALSE(holds(found, fixture.library() / "Containers/com.acme.editor.file"));
    // An empty identifier list finds nothing rather than matching every folder.
    EXPECT_TRUE(ApplicationUninstallLocations::boundaryMatchedURLs(fixture.library(), {}).empty());
}

TEST(UninstallLocations, AFullLibraryYieldsExactlyTheApplicationsDataInFinderOrder) {
    UninstallFixture fixture;
    auto scenario = fixture.buildAcmeEditor();
    auto metadata = ApplicationUninstallMetadata::make("com.acme.editor", scenario.app);

    // dataURLs returns candidates whether or not they exist, so only those present on disk are
    // compared. symlink_status lets a dangling link count as present without following it.
    auto candidates = ApplicationUninstallLocations(fixture.home()).dataURLs(metadata);

    std::vector<fs::path> existing;
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(existing),
                 [](const fs::path& path) { return fs::exists(fs::symlink_status(path)); });
    // Comparing vectors checks order as well as content, so the Finder order is tested too.
    EXPECT_EQ(relativeTo(fixture.home(), existing), scenario.expected);
    // Foreign paths must not appear even as candidates that do not exist.
    for (const auto& foreign : scenario.foreign) EXPECT_FALSE(holds(candidates, fixture.home() / foreign)) << foreign;
    // Unique, and the preference file found twice (by name and by listing) appears once.
    auto sorted = candidates;
    // Sorting puts equal paths side by side so adjacent_find reports any duplicate. Finding none
    // means every candidate appears once.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

TEST(UninstallLocations, NameAndHomeCandidates) {
    UninstallFixture fixture;
    ApplicationUninstallLocations locations(fixture.home());
    auto home = relativeTo(fixture.home(), locations.directNameHomeURLs({"Codex"}));
    EXPECT_EQ(home, (std::vector<std::string>{".Codexrc"}));  // the tool's own folders are not offered

    // A name with a space yields, in exactly this order, the name itself under .config, .cache and
    // .local/share, then its lowercase under .cache only, then the dot-name and its rc file.
    // Hyphen, underscore and joined lowercase forms then follow under the three XDG folders.
    auto spaced = relativeTo(fixture.home(), locations.directNameHomeURLs({"My App"}));
    EXPECT_EQ(spaced, (std::vector<std::string>{".config/My App", ".cache/My App", ".cache/my app", ".local/share/My App",
                                                ".My App", ".My Apprc", ".config/my-app", ".cache/my-app",
                                                ".local/share/my-app", ".config/my_app", ".cache/my_app",
                                                ".local/share/my_app", ".config/myapp", ".cache/myapp",
                                                ".local/share/myapp"}));
    // A one-letter name yields no home candidates at all.
    EXPECT_TRUE(locations.directNameHomeURLs({"X"}).empty());
    // Expected: "X" is dropped and " Ab " is trimmed to "Ab". "My App" gains joined, underscore
    // and hyphen spellings, while "A b" is kept only as written.
    EXPECT_EQ(ApplicationUninstallLocations::directNameLibraryPathComponents({"X", " Ab ", "My App", "A b"}),
              (std::set<std::string>{"Ab", "My App", "MyApp", "My_App", "My-App", "A b"}));
}

TEST(UninstallLocations, VendorFoldersOneLevelDeepWithoutRegardToCase) {
    UninstallFixture fixture;
    fixture.folder("Library/Caches/Acme/acme editor");
    fixture.folder("Library/Logs/ACME/X");
    fixture.file("Library/Caches/Acme/Editor");  // a file of a matching name
    fixture.folder("Library/Caches/Acme/deeper/Editor");
    fixture.folder("Library/Caches/AcmeSoft/Editor");

    // A vendor folder matches "acme" whatever its case, but only by its exact name, so "AcmeSoft"
    // does not qualify. A product name must name a folder directly inside a vendor folder,
    // compared without regard to case. Files and deeper folders are ignored.
    auto found = ApplicationUninstallLocations::vendorNestedURLs(fixture.library(), {"acme"}, {"Acme Editor", "Editor", "X"});

    EXPECT_EQ(relativeTo(fixture.library(), found), (std::vector<std::string>{"Caches/Acme/acme editor", "Logs/ACME/X"}));
}

TEST(UninstallLocations, FinderOrderComparesNumbersByValue) {
    std::vector<fs::path> paths{"/h/Library/Caches/file10", "/h/Library/Caches/File2", "/h/Library/Caches/file1"};
    // The sort ignores case and compares digit runs by value, so the result is file1, File2,
    // file10. Plain byte order would have put "File2" first and "file10" before "file1".
    ApplicationUninstallLocations::sortInFinderOrder(paths);
    EXPECT_EQ(paths, (std::vector<fs::path>{"/h/Library/Caches/file1", "/h/Library/Caches/File2",
                                            "/h/Library/Caches/file10"}));
}

TEST(UninstallLocations, NeverOffersTheHomesOwnFolders) {
    // Applications named after a structural folder would otherwise plan ~/.ssh,
    // ~/.config, the Trash or a shared Library folder for deletion.
    UninstallFixture fixture;
    // Every protected folder, and a subfolder of every program folder, is created so that a
    // protected candidate would exist on disk if it were produced.
    for (const auto relative : ProtectedHomeFolders::relativePaths()) fixture.folder(std::string(relative));
    for (const auto relative : ProtectedHomeFolders::programFolders()) fixture.folder(std::string(relative) + "/Sub");
    struct Case {
        const char* appName;
        const char* protectedFolder;
    } cases[] = {
        {"ssh", ".ssh"},           {"SSH", ".ssh"},
        {"config", ".config"},     {"cache", ".cache"},
        {"local", ".local"},       {"gnupg", ".gnupg"},
        {"Trash", ".Trash"},       {"Trash", ".local/share/Trash"},
        {"applications", ".local/share/applications"},
        {"autostart", ".config/autostart"},
        {"ByHost", "Library/Preferences/ByHost"},
        {"FileProvider", "Library/Application Support/FileProvider"},
        // An application named like the launcher never plans the launcher's own data.
        {"Tilio", "Library/Application Support/Tilio"},
        {"Tilio", "Library/Caches/Tilio"},
        {"tilio", "Library/Logs/Tilio"},
    };
    ApplicationUninstallLocations locations(fixture.home());
    for (const auto& c : cases) {
        // Only appNames is set, so any protected candidate could come only from name matching.
        ApplicationUninstallMetadata metadata;
        metadata.appNames = {c.appName};
        auto candidates = locations.dataURLs(metadata);
        for (const auto& candidate : candidates)
            EXPECT_FALSE(ProtectedHomeFolders::contains(fixture.home(), candidate)) << c.appName << ": " << candidate;
        // Case-insensitively too: ".SSH" would be ~/.ssh on a case-insensitive file system.
        EXPECT_FALSE(std::any_of(candidates.begin(), candidates.end(), [&](const fs::path& path) {
            // Both sides are lowercased, so "SSH" against ".ssh" is caught.
            return ApplicationUninstallMetadata::lowercased(path.lexically_relative(fixture.home()).string()) ==
                   ApplicationUninstallMetadata::lowercased(c.protectedFolder);
        })) << c.appName;
    }
}

// Protected paths include the home itself with or without a trailing slash, listed folders matched
// without regard to case, anything inside the launcher's own support, cache and log folders, and
// its preference and .desktop files. Paths are normalised first, so "x/../.ssh" is protected.
// Other homes, including "/home/u2", near-miss names such as "TilioExtra", and other tools' files
// are not.
TEST(UninstallLocations, ProtectedHomeFolderRule) {
    struct Case {
        const char* path;
        bool isProtected;
    } cases[] = {
        {"/home/u", true},           {"/home/u/", true},
        {"/home/u/.SSH", true},      {"/home/u/Library/caches", true},
        {"/home/u/Documents", true}, {"/home/u/.local/share/Trash", true},
        {"/home/u/.config/Tool", false}, {"/home/u/Library/Caches/com.acme.editor", false},
        {"/home/u/x/../.ssh", true}, {"/home/other/.ssh", false},
        {"/home/u2/.ssh", false},
        {"/home/u/Library/Application Support/Tilio", true},
        {"/home/u/Library/Application Support/Tilio/pages.json", true},
        {"/home/u/Library/caches/tilio/IconCache", true},
        {"/home/u/Library/Logs/Tilio/Tilio.log", true},
        {"/home/u/Library/Caches/TilioExtra", false},
        {"/home/u/.config/Tilio", false},
        {"/home/u/Library/Preferences/com.brenvik.Tilio.plist", true},
        {"/home/u/Library/preferences/COM.brenvik.tilio.plist", true},
        {"/home/u/.config/autostart/com.brenvik.Tilio.desktop", true},
        {"/home/u/.local/share/applications/com.brenvik.Tilio.desktop", true},
        {"/home/u/Library/Preferences/com.brenvik.TilioExtra.plist", false},
        {"/home/u/.config/autostart/com.acme.tool.desktop", false},
        {"/home/u/.local/share/applications/com.acme.tool.desktop", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ProtectedHomeFolders::contains("/home/u", c.path), c.isProtected) << c.path;
}

}  // namespace
