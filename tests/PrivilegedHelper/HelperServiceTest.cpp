#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "HelperTestSupport.hpp"
#include "PrivilegedHelper/HelperError.hpp"
#include "PrivilegedHelper/HelperService.hpp"
#include "Shared/HelperMessageCodec.hpp"

using namespace tilio;
using tilio::fixtures::UninstallFixtureFolder;
namespace fs = std::filesystem;

namespace {
bool present(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

class HelperServiceTest : public helpertest::HelperTest {};
}  // namespace

TEST_F(HelperServiceTest, ServesVersionMoveAndRemovalToTheProgram) {
    auto helperClient = client();
    auto version = helperClient.installedHelperVersion();
    ASSERT_TRUE(version.ok()) << version.error().description();
    EXPECT_EQ(*version, "1.1");

    UninstallFixtureFolder::writeFile(applications() / "Tool.app/Contents/Info.plist");
    const auto trashFiles = home() / ".local/share/Trash/files";
    auto moved = helperClient.moveApplicationToTrash((applications() / "Tool.app").string());
    ASSERT_TRUE(moved.ok()) << moved.error().description();
    EXPECT_EQ(*moved, (trashFiles / "Tool.app").string());
    EXPECT_TRUE(fs::exists(trashFiles / "Tool.app/Contents/Info.plist"));
    EXPECT_FALSE(present(applications() / "Tool.app"));
    EXPECT_TRUE(fs::exists(home() / ".local/share/Trash/info/Tool.app.trashinfo"));
    struct stat trash {};
    ASSERT_EQ(::stat((home() / ".local/share/Trash").c_str(), &trash), 0);
    EXPECT_EQ(trash.st_mode & 07777, 0700u);
    EXPECT_EQ(trash.st_uid, ::getuid());

    // A bundle of the same name takes the next free name instead of replacing the first.
    UninstallFixtureFolder::writeFile(applications() / "Tool.app/Contents/Info.plist");
    moved = helperClient.moveApplicationToTrash((applications() / "Tool.app").string());
    ASSERT_TRUE(moved.ok()) << moved.error().description();
    EXPECT_EQ(*moved, (trashFiles / "Tool 2.app").string());
    EXPECT_TRUE(fs::exists(trashFiles / "Tool.app"));

    const auto cache = home() / "Library/Caches/com.acme.tool";
    UninstallFixtureFolder::writeFile(cache / "nested/file");
    UninstallFixtureFolder::writeFile(home() / ".acmerc");
    const std::vector<std::string> paths = {cache.string(), (home() / ".acmerc").string(),
                                            (home() / "Library/Logs/never-existed").string()};
    auto removal = helperClient.removeItems(paths);
    ASSERT_TRUE(removal.ok()) << removal.error().description();
    EXPECT_EQ(removal->removed, paths);
    EXPECT_TRUE(removal->failed.empty());
    EXPECT_FALSE(present(cache));
    EXPECT_FALSE(present(home() / ".acmerc"));

    auto empty = helperClient.removeItems({});
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->removed.empty() && empty->failed.empty());
}

TEST_F(HelperServiceTest, JudgesEveryRemovalPathByItsRealPlace) {
    const fs::path h = home();
    const fs::path victim = root / "victim";
    UninstallFixtureFolder::writeFile(victim / "secret");
    UninstallFixtureFolder::writeFile(root / "outside/file");
    UninstallFixtureFolder::writeFile(root / "home/bob2/Library/Caches/x");
    UninstallFixtureFolder::makeLink(h / "Library/Caches/out", victim);
    UninstallFixtureFolder::makeLink(h / "Library/Caches/link", victim);
    UninstallFixtureFolder::makeLink(h / "Library/Caches/dangling", root / "nothing-here");
    UninstallFixtureFolder::writeFile(h / "Documents/.hidden");
    UninstallFixtureFolder::writeFile(h / "Library/loose");
    UninstallFixtureFolder::writeFile(h / ".acmerc");
    UninstallFixtureFolder::writeFile(h / "Library/Caches/twice");

    const std::string removed;
    const std::string outsideHome = HelperError::outsideHome;
    const std::string outOfScope = HelperError::outsideCleanupScope;
    struct Case {
        std::string path;
        std::string expected;  // the message, or empty when removed
        fs::path mustSurvive = {};
    };
    std::vector<Case> cases;
    for (const char* location :
         {"/Library/Application Scripts/", "/Library/Application Support/", "/Library/Autosave Information/",
          "/Library/Caches/", "/Library/Containers/", "/Library/Cookies/", "/Library/Group Containers/",
          "/Library/HTTPStorages/", "/Library/LaunchAgents/", "/Library/Logs/", "/Library/Preferences/",
          "/Library/Saved Application State/", "/Library/SyncedPreferences/", "/Library/WebKit/", "/.cache/",
          "/.config/", "/.local/share/"}) {
        const std::string folder = h.string() + location;
        UninstallFixtureFolder::writeFile(folder + "com.acme.tool/data");
        cases.push_back({folder + "com.acme.tool", removed});
        // The allowed folder itself never goes.
        cases.push_back({folder.substr(0, folder.size() - 1), outOfScope, folder});
    }
    const std::string nul = (h / "Library/Caches/a").string() + std::string(1, '\0') + "b";
    cases.insert(cases.end(), {
        {h.string(), outsideHome, h},
        {h.string() + "/", outsideHome, h},
        {(h / "Library/Caches/../../../../outside/file").string(), outsideHome, root / "outside/file"},
        {(h / "Library/Caches/../../Documents/.hidden").string(), outOfScope, h / "Documents/.hidden"},
        {"Library/Caches/com.acme.tool", outsideHome},
        {nul, outsideHome},
        {(h / "Library/Caches/out/secret").string(), outsideHome, victim / "secret"},
        {(h / "Library/Caches/link").string(), removed, victim / "secret"},
        {(h / "Library/Caches/dangling").string(), removed},
        {(root / "home/bob2/Library/Caches/x").string(), outsideHome, root / "home/bob2/Library/Caches/x"},
        {(h / ".acmerc").string(), removed},
        {(h / "Documents/.hidden").string(), outOfScope, h / "Documents/.hidden"},
        {(h / "Library/loose").string(), outOfScope, h / "Library/loose"},
        {(h / "Library/Caches/twice").string(), removed},
        {(h / "Library/Caches/twice").string(), removed},
    });
    // Hidden entries directly in the home that hold the user's keys, settings or Trash never go
    // (~/.cache and ~/.config themselves are among the allowed folders above).
    for (const char* entry : {".ssh", ".gnupg", ".local", ".local/share/Trash", ".local/share/Trash/files/Old.app",
                              ".local/share/keyrings", ".local/share/keyrings/login.keyring", ".Trash",
                              ".config/autostart", ".SSH", "Library/Application Support/Tilio",
                              "Library/Application Support/Tilio/CustomWallpaper", "Library/Caches/Tilio",
                              "Library/Logs/Tilio/Tilio.log"}) {
        UninstallFixtureFolder::writeFile(h / entry / "keep");
        cases.push_back({(h / entry).string(), outOfScope, h / entry / "keep"});
    }

    std::vector<std::string> paths;
    for (const auto& c : cases) paths.push_back(c.path);
    auto reply = client().removeItems(paths);
    ASSERT_TRUE(reply.ok()) << reply.error().description();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string message = "<removed>";
        for (const auto& [path, text] : reply->failed)
            if (path == c.path) message = text;
        EXPECT_EQ(message, c.expected.empty() ? "<removed>" : c.expected);
        if (c.expected.empty()) {
            EXPECT_FALSE(present(c.path)) << "still there";
        }
        if (!c.mustSurvive.empty()) {
            EXPECT_TRUE(present(c.mustSurvive)) << c.mustSurvive << " was touched";
        }
    }
    EXPECT_EQ(reply->removed.size() + reply->failed.size(), paths.size());
}

TEST_F(HelperServiceTest, MovesOnlyBundlesThatReallyLieInTheApplicationsFolder) {
    const fs::path a = applications();
    UninstallFixtureFolder::writeFile(a / "Utilities/Deep.app/Contents/Info.plist");
    UninstallFixtureFolder::writeFile(home() / "Applications/Own.app/Contents/Info.plist");
    UninstallFixtureFolder::writeFile(root / "Escaped.app/Contents/Info.plist");
    UninstallFixtureFolder::writeFile(a / "Capital.App/Contents/Info.plist");
    UninstallFixtureFolder::writeFile(a / "Plain.app");
    UninstallFixtureFolder::writeFile(a / "Hollow.app/Info.plist");
    UninstallFixtureFolder::writeFile(root / "elsewhere/Other.app/Contents/Info.plist");
    UninstallFixtureFolder::makeLink(a / "linked", root / "elsewhere");
    UninstallFixtureFolder::makeLink(a / "Alias.app", root / "elsewhere/Other.app");

    struct Case {
        std::string path;
        std::string expected;  // the message, or empty when moved
        fs::path mustSurvive = {};
    };
    const std::vector<Case> cases = {
        {(a / "Utilities/Deep.app").string(), ""},
        {a.string(), HelperError::notInApplications, a},
        {(home() / "Applications/Own.app").string(), HelperError::notInApplications, home() / "Applications/Own.app"},
        {(a / "../Escaped.app").string(), HelperError::notInApplications, root / "Escaped.app"},
        {"Applications/Deep.app", HelperError::notInApplications},
        {(a / "Deep").string() + std::string(1, '\0') + ".app", HelperError::notInApplications},
        {(a / "linked/Other.app").string(), HelperError::notInApplications, root / "elsewhere/Other.app"},
        {(a / "Capital.App").string(), HelperError::notAnApplication, a / "Capital.App"},
        {(a / "Plain.app").string(), HelperError::bundleMissing, a / "Plain.app"},
        {(a / "Hollow.app").string(), HelperError::notAnApplication, a / "Hollow.app/Info.plist"},
        {(a / "Missing.app").string(), HelperError::bundleMissing},
        {(a / "Alias.app").string(), HelperError::bundleMissing, root / "elsewhere/Other.app/Contents/Info.plist"},
    };
    auto helperClient = client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto moved = helperClient.moveApplicationToTrash(c.path);
        if (c.expected.empty()) {
            EXPECT_TRUE(moved.ok()) << moved.error().description();
            EXPECT_FALSE(present(c.path));
        } else {
            ASSERT_FALSE(moved.ok());
            EXPECT_EQ(moved.error().kind, TilioPrivilegedHelperClientError::Kind::moveFailed);
            EXPECT_EQ(moved.error().description(), c.expected);
        }
        if (!c.mustSurvive.empty()) {
            EXPECT_TRUE(present(c.mustSurvive));
        }
    }
}

// "The item was removed" must mean it is gone, not that its folder could not be read.
TEST_F(HelperServiceTest, AnItemBehindAnUnreadableFolderIsReportedAsFailedNotRemoved) {
    const fs::path h = home();
    UninstallFixtureFolder::makeLink(h / "Library/Caches/loop", h / "Library/Caches/loop");
    const std::string looping = (h / "Library/Caches/loop/com.acme.tool").string();
    const std::string missing = (h / "Library/Caches/no-such-folder/com.acme.tool").string();
    auto reply = client().removeItems({looping, missing});
    ASSERT_TRUE(reply.ok()) << reply.error().description();
    ASSERT_EQ(reply->failed.size(), 1u);
    EXPECT_EQ(reply->failed[0].first, looping);
    EXPECT_EQ(reply->removed, std::vector<std::string>{missing});
}

// One removal of long paths wrote a megabyte to the log, a line per path: a few
// such requests replaced the whole history kept.
TEST_F(HelperServiceTest, ARemovalLogsAFewPathsInFullAndCountsTheRest) {
    const auto longPaths = [](const fs::path& folder) {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < HelperMessageCodec::maxPathsPerRequest; ++i) {
            std::string path = (folder / std::to_string(i)).string();
            while (path.size() + 201 < HelperMessageCodec::maxPathBytes) path += "/" + std::string(200, 'x');
            paths.push_back(std::move(path));
        }
        return paths;
    };
    struct Case {
        const char* name;
        fs::path folder;
        bool removed;  // the paths lie in an allowed folder and none exists
    };
    const Case cases[] = {
        {"failed", root / "outside", false},
        {"removed", home() / "Library/Caches/com.acme.tool", true},
    };
    const auto logged = HelperService::pathsLoggedPerRequest;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto paths = longPaths(c.folder);
        const auto before = helper->logText().size();
        auto reply = client().removeItems(paths);
        ASSERT_TRUE(reply.ok()) << reply.error().description();
        EXPECT_EQ((c.removed ? reply->removed.size() : reply->failed.size()), paths.size()) << "the reply lists every path";

        const auto log = helper->logText().substr(before);
        EXPECT_LE(log.size(), logged * (HelperMessageCodec::maxPathBytes + 1024) + 4096);
        std::size_t inFull = 0;
        for (const auto& path : paths) inFull += log.find("path='" + path + "'") != std::string::npos;
        EXPECT_EQ(inFull, logged);
        const auto more = std::to_string(paths.size() - logged);
        EXPECT_NE(log.find(c.removed ? more + " more removed and 0 more failed" : "0 more removed and " + more + " more failed"),
                  std::string::npos)
            << log.substr(0, 2000);
    }
}
