/*
 * Tests the privileged helper service as the program reaches it: version queries, moving bundles
 * to the user's Trash, removing items, and logging of large removals. HelperBoundsTest runs each
 * bounds case twice. The first run goes through the client. The second goes through a child
 * started as user nobody, which loads a module, hides that module's code in anonymous memory, and
 * relays framed requests from descriptor 3. The child writes framed replies to descriptor 4, and
 * the parent decodes each one against the request it answers. The expected refusals are the
 * HelperError messages, compared as text.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "HelperTestSupport.hpp"
#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Processes/ProcessProtection.hpp"
#include "PrivilegedHelper/HelperError.hpp"
#include "PrivilegedHelper/HelperService.hpp"
#include "PrivilegedHelper/MappedCodeCheck.hpp"
#include "Shared/HelperChannel.hpp"
#include "Shared/HelperMessageCodec.hpp"

using namespace tilio;
using tilio::fixtures::UninstallFixtureFolder;
namespace fs = std::filesystem;

namespace {
// lstat does not follow links, so a dangling or looping symlink counts as present. That lets the
// tests see that a link itself was or was not removed.
bool present(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

class HelperServiceTest : public helpertest::HelperTest {};

constexpr uid_t hiddenCodeCaller = 65534;  // nobody

// Who asks the helper: the program, or a caller of another user running code that no file holds.
enum class Asker { program, hiddenCode };
// gtest finds this by argument-dependent lookup and uses it to print the parameter in failure
// messages.
void PrintTo(Asker asker, std::ostream* out) {
    *out << (asker == Asker::program ? "the program" : "a caller running hidden code");
}

// The helper cannot see code that a caller's user ran inside the program (a library that copied
// itself into memory no file holds, a debugger there from the start): such a caller is served as
// the program is. What bounds it is what the helper does at all, which is the same whoever asks.
class HelperBoundsTest : public helpertest::HelperTest, public ::testing::WithParamInterface<Asker> {
protected:
    void SetUp() override {
        // Skipping before HelperTest::SetUp means no helper is started for a run that cannot take
        // place.
        if (GetParam() == Asker::hiddenCode && ::geteuid() != 0)
            GTEST_SKIP() << "only root can start a caller as another user";
        HelperTest::SetUp();
    }

    // Both askers yield the same result type. A client error becomes a test failure plus an empty
    // result. For the relaying child, anything other than exactly one removal reply yields an
    // empty result, which the callers' checks then report.
    TilioHelperRemovalResult removeItems(const std::vector<std::string>& paths) {
        if (GetParam() == Asker::program) {
            auto reply = client().removeItems(paths);
            if (reply.ok()) return *reply;
            ADD_FAILURE() << reply.error().description();
            return {};
        }
        const auto replies = relayed({HelperRemovalRequest{paths}});
        if (replies.size() != 1 || !std::holds_alternative<HelperRemovalReply>(replies[0])) return {};
        const auto& reply = std::get<HelperRemovalReply>(replies[0]);
        // The reply's removedPaths and failures become the result's removed and failed lists, in
        // that order.
        return {reply.removedPaths, reply.failures};
    }

    // For each bundle in turn, why it was not moved; none when it was.
    std::vector<std::optional<std::string>> moveApplicationsToTrash(const std::vector<std::string>& paths) {
        std::vector<std::optional<std::string>> refusals;
        if (GetParam() == Asker::program) {
            auto helperClient = client();
            for (const auto& path : paths) {
                auto moved = helperClient.moveApplicationToTrash(path);
                if (!moved.ok()) {
                    // Every refusal must come from the helper's answer (moveFailed), not from the
                    // connection, so the description is the helper's message.
                    EXPECT_EQ(moved.error().kind, TilioPrivilegedHelperClientError::Kind::moveFailed);
                }
                refusals.push_back(moved.ok() ? std::nullopt : std::optional(moved.error().description()));
            }
            return refusals;
        }
        // Each move is a request of its own. A missing or mismatched reply reads as "<no reply>",
        // and a refusal without a message reads as an empty string.
        std::vector<HelperRequest> requests;
        for (const auto& path : paths) requests.push_back(HelperMoveRequest{path});
        for (const auto& reply : relayed(requests)) {
            const auto* move = std::get_if<HelperMoveReply>(&reply);
            refusals.push_back(!move ? std::optional<std::string>("<no reply>")
                                     : move->ok ? std::nullopt : std::optional(move->errorMessage.value_or("")));
        }
        // relayed stops at the first reply it cannot take. Padding keeps entry i matched to path
        // i, so the caller's size check holds.
        refusals.resize(paths.size(), "<no reply>");
        return refusals;
    }

private:
    // The replies to `requests`, each relayed by the caller running hidden code on a connection of its own.
    std::vector<HelperReply> relayed(const std::vector<HelperRequest>& requests) {
        // nobody must be able to pass through the test root and run folder to reach the socket,
        // and the socket itself is opened to every user.
        const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                          fs::perms::others_exec;
        fs::permissions(root.path(), open);
        fs::permissions(root / "run", open);
        fs::permissions(helper->socketPath(), fs::perms::all);
        const fs::path module = root / "caller/libhidden.so";
        UninstallFixtureFolder::makeFolder(module.parent_path());
        // The module becomes nobody's own file, so the child loads code that belongs to its own
        // user.
        fs::copy_file(fs::path(TILIO_BUILD_DIR) / "libhelper_test_module.so", module);
        for (const auto& path : {module.parent_path(), module}) {
            fs::permissions(path, open);
            EXPECT_EQ(::chown(path.c_str(), hiddenCodeCaller, hiddenCodeCaller), 0);
        }
        std::string frames;
        // Every request is encoded and framed into one file, in order. The child reads them all
        // from descriptor 3.
        for (const auto& request : requests) frames += HelperMessageCodec::frame(*HelperMessageCodec::encodeRequest(request));
        const fs::path asked = root / "run/requests", answered = root / "run/replies";
        UninstallFixtureFolder::writeFile(asked, frames);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptors 3 and 4 are the ones the child test reads requests from and writes replies
        // to. The replies file is truncated, so earlier runs leave nothing behind.
        posix_spawn_file_actions_addopen(&actions, 3, asked.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 4, answered.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The child runs the disabled test below. The DISABLED_ prefix keeps an ordinary run of
        // the suite from running it. The environment gives it the socket and module paths it
        // requires, and a HOME that does not exist.
        const pid_t child = helpertest::startAsUser(
            hiddenCodeCaller, "HelperServiceChild.DISABLED_RelaysRequestsWithCodeNoFileHolds",
            {"PATH=/usr/bin:/bin", "HOME=/nonexistent", "TILIO_HELPER_CHILD_SOCKET=" + helper->socketPath().string(),
             "TILIO_HELPER_CHILD_MODULE=" + module.string()},
            {}, &actions);
        posix_spawn_file_actions_destroy(&actions);
        int status = -1;
        // A zero exit means every assertion in the child passed, so each request got a reply.
        EXPECT_TRUE(child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the caller relayed every request";
        // The accepted-connection line ends right after the pid, so the helper took the
        // hidden-code caller with no remark. That is the premise the bounds cases rest on.
        EXPECT_NE(helper->logText().find("Accepted connection from pid " + std::to_string(child) + "\n"), std::string::npos)
            << "the helper cannot see code no file holds\n" << helper->logText();

        std::vector<HelperReply> replies;
        // A failed read leaves an empty view, so no reply is decoded and the size check below
        // fails.
        const auto text = AtomicFile::read(answered, 64 * 1024 * 1024);
        std::string_view rest = text ? std::string_view(*text) : std::string_view();
        for (const auto& request : requests) {
            // Frames are walked in request order. A short or unreadable header stops the walk, and
            // each payload is decoded against its own request.
            const auto length = HelperMessageCodec::payloadLength(rest.substr(0, HelperMessageCodec::headerBytes));
            if (!length || rest.size() < HelperMessageCodec::headerBytes + *length) break;
            auto reply = HelperMessageCodec::decodeReply(request, rest.substr(HelperMessageCodec::headerBytes, *length));
            EXPECT_TRUE(reply.ok());
            if (reply.ok()) replies.push_back(std::move(*reply));
            rest.remove_prefix(HelperMessageCodec::headerBytes + *length);
        }
        EXPECT_EQ(replies.size(), requests.size());
        return replies;
    }
};

// Copies the code of the library at `path` into memory that no file holds, at the same place,
// as a library that hides itself does: the memory map then shows no file behind it.
void hideCodeOf(const fs::path& path) {
    // Each executable mapping of the module is a "start-end" hex range. For example,
    // 7f0000001000-7f0000003000 gives 8192 bytes. The bytes are copied out first, because mapping
    // anonymous memory with MAP_FIXED at the same address replaces those pages. The copy is then
    // written back and made read-and-execute again.
    auto maps = AtomicFile::read("/proc/self/maps", 64 * 1024 * 1024);
    ASSERT_TRUE(maps.ok());
    std::istringstream lines(*maps);
    int hidden = 0;
    for (std::string line; std::getline(lines, line);) {
        const auto mapping = MappedCodeCheck::parseLine(line);
        if (!mapping || !mapping->executable || MappedCodeCheck::pathOf(*mapping) != path.string()) continue;
        const auto dash = mapping->range.find('-');
        auto* start = reinterpret_cast<char*>(std::stoull(mapping->range.substr(0, dash), nullptr, 16));
        const auto size = std::stoull(mapping->range.substr(dash + 1), nullptr, 16) - reinterpret_cast<std::uintptr_t>(start);
        const std::string code(start, size);
        ASSERT_EQ(::mmap(start, size, PROT_READ | PROT_WRITE, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0), start);
        std::memcpy(start, code.data(), size);
        ASSERT_EQ(::mprotect(start, size, PROT_READ | PROT_EXEC), 0);
        ++hidden;
    }
    // No match means the module's code was not mapped from that path, so nothing was hidden and
    // the test would prove nothing.
    ASSERT_GT(hidden, 0) << "no code of " << path << " was mapped";
}
}  // namespace

// Run only by HelperBoundsTest, as another user: a caller like the program (not dumpable) that
// loaded a module of its user's and hid the module's code in memory no file holds, which then
// relays each request framed on descriptor 3 on a connection of its own, writing each framed
// reply to descriptor 4.
TEST(HelperServiceChild, DISABLED_RelaysRequestsWithCodeNoFileHolds) {
    const char* socket = std::getenv("TILIO_HELPER_CHILD_SOCKET");
    const char* module = std::getenv("TILIO_HELPER_CHILD_MODULE");
    // The variables are set only by HelperBoundsTest::relayed, so running this test on its own
    // does nothing.
    if (!socket || !module) GTEST_SKIP() << "only run as a child of HelperBoundsTest";
    // This makes the caller non-dumpable, as the program is.
    ASSERT_TRUE(ProcessProtection::denyInspection().ok());
    // RTLD_NOW binds every symbol at load time, before the code is moved.
    void* library = ::dlopen(module, RTLD_NOW);
    ASSERT_NE(library, nullptr) << ::dlerror();
    ASSERT_NO_FATAL_FAILURE(hideCodeOf(module));
    // Calling the marker after hiding shows that the copied code runs at its old address.
    const auto marker = reinterpret_cast<int (*)()>(::dlsym(library, "tilio_loadable_module_marker"));
    ASSERT_NE(marker, nullptr);
    ASSERT_EQ(marker(), 1) << "the module's code runs where it was hidden";

    std::string requests;
    char buffer[4096];
    // All framed requests are read until descriptor 3 ends.
    for (ssize_t got; (got = ::read(3, buffer, sizeof buffer)) > 0;) requests.append(buffer, static_cast<std::size_t>(got));
    std::string_view rest = requests;
    // Each frame is cut out by its header and relayed on a fresh connection. The child first waits
    // for the one accept byte, sends the frame unchanged, and writes the reply back framed again
    // so the parent can split the replies.
    while (!rest.empty()) {
        const auto length = HelperMessageCodec::payloadLength(rest.substr(0, HelperMessageCodec::headerBytes));
        ASSERT_TRUE(length.ok());
        const auto frame = rest.substr(0, HelperMessageCodec::headerBytes + *length);
        rest.remove_prefix(frame.size());
        auto fd = HelperChannel::connect(socket);
        ASSERT_TRUE(fd.ok()) << fd.error().message;
        HelperChannel channel(*fd, HelperChannel::Clock::now() + std::chrono::seconds(120));
        ASSERT_EQ(channel.receiveExactly(1).valueOr(""), std::string(1, HelperMessageCodec::acceptByte));
        ASSERT_TRUE(channel.sendAll(frame).ok());
        auto reply = channel.receiveFrame();
        ::close(*fd);
        ASSERT_TRUE(reply.ok()) << reply.error().message;
        const std::string framed = HelperMessageCodec::frame(*reply);
        ASSERT_EQ(::write(4, framed.data(), framed.size()), static_cast<ssize_t>(framed.size()));
    }
}

TEST_F(HelperServiceTest, ServesVersionMoveAndRemovalToTheProgram) {
    auto helperClient = client();
    auto version = helperClient.installedHelperVersion();
    ASSERT_TRUE(version.ok()) << version.error().description();
    // The helper reports 1.1 as its installed version.
    EXPECT_EQ(*version, "1.1");

    UninstallFixtureFolder::writeFile(applications() / "Tool.app/Contents/Info.plist");
    const auto trashFiles = home() / ".local/share/Trash/files";
    auto moved = helperClient.moveApplicationToTrash((applications() / "Tool.app").string());
    ASSERT_TRUE(moved.ok()) << moved.error().description();
    EXPECT_EQ(*moved, (trashFiles / "Tool.app").string());
    EXPECT_TRUE(fs::exists(trashFiles / "Tool.app/Contents/Info.plist"));
    EXPECT_FALSE(present(applications() / "Tool.app"));
    // A move places the bundle in the user's Trash files and writes a matching .trashinfo entry.
    EXPECT_TRUE(fs::exists(home() / ".local/share/Trash/info/Tool.app.trashinfo"));
    struct stat trash {};
    ASSERT_EQ(::stat((home() / ".local/share/Trash").c_str(), &trash), 0);
    // The mask includes the setuid, setgid and sticky bits, so the Trash folder must be exactly
    // 0700 and owned by the test's user.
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
    // A path that never existed counts as removed, so the reply lists every path as removed.
    auto removal = helperClient.removeItems(paths);
    ASSERT_TRUE(removal.ok()) << removal.error().description();
    EXPECT_EQ(removal->removed, paths);
    EXPECT_TRUE(removal->failed.empty());
    EXPECT_FALSE(present(cache));
    EXPECT_FALSE(present(home() / ".acmerc"));

    // An empty request is answered with two empty lists, not refused.
    auto empty = helperClient.removeItems({});
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->removed.empty() && empty->failed.empty());
}

TEST_P(HelperBoundsTest, JudgesEveryRemovalPathByItsRealPlace) {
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

    // An empty expected message means the path must be removed.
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
    // The home itself is outside the home. A ".." path is judged where it resolves to: outside the
    // home, or in Documents and out of scope. A relative path or one holding a NUL is outside the
    // home. A path through a link that leaves the home is refused and the victim survives. A link
    // and a dangling link are each removed as links, with their targets left alone. A repeated
    // path is removed both times.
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
    // Nor Tilio's own settings, login entry and desktop entry, though they lie in allowed folders.
    for (const char* file : {"Library/Preferences/com.brenvik.Tilio.plist",
                             ".config/autostart/com.brenvik.Tilio.desktop",
                             ".local/share/applications/com.brenvik.Tilio.desktop"}) {
        UninstallFixtureFolder::writeFile(h / file);
        cases.push_back({(h / file).string(), outOfScope, h / file});
    }

    std::vector<std::string> paths;
    for (const auto& c : cases) paths.push_back(c.path);
    const auto reply = removeItems(paths);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string message = "<removed>";
        // With duplicate paths, the last failure for that path wins. Both "twice" entries expect
        // removal, so nothing conflicts.
        for (const auto& [path, text] : reply.failed)
            if (path == c.path) message = text;
        EXPECT_EQ(message, c.expected.empty() ? "<removed>" : c.expected);
        if (c.expected.empty()) {
            EXPECT_FALSE(present(c.path)) << "still there";
        }
        if (!c.mustSurvive.empty()) {
            EXPECT_TRUE(present(c.mustSurvive)) << c.mustSurvive << " was touched";
        }
    }
    // Every path sent, duplicates included, appears once in the removed or failed list.
    EXPECT_EQ(reply.removed.size() + reply.failed.size(), paths.size());
}

TEST_P(HelperBoundsTest, MovesOnlyBundlesThatReallyLieInTheApplicationsFolder) {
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
    // A bundle in a subfolder of Applications moves. Applications itself, the user's own
    // Applications folder, escapes through ".." or a linked folder, a relative path and a NUL are
    // refused as not in Applications. A capitalised ".App" is not an application despite its
    // Contents. A plain file, a missing bundle and a symlinked bundle are bundleMissing, and the
    // symlink's target survives.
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
    std::vector<std::string> paths;
    for (const auto& c : cases) paths.push_back(c.path);
    const auto refusals = moveApplicationsToTrash(paths);
    // For the relaying caller, this holds because the refusals are padded to the number of paths.
    ASSERT_EQ(refusals.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.path);
        EXPECT_EQ(refusals[i].value_or("<moved>"), c.expected.empty() ? "<moved>" : c.expected);
        if (c.expected.empty()) {
            EXPECT_FALSE(present(c.path));
        }
        if (!c.mustSurvive.empty()) {
            EXPECT_TRUE(present(c.mustSurvive));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Askers, HelperBoundsTest, ::testing::Values(Asker::program, Asker::hiddenCode),
                         [](const ::testing::TestParamInfo<Asker>& info) {
                             // These names become part of each test's name.
                             return info.param == Asker::program ? "TheProgram" : "ACallerRunningHiddenCode";
                         });

// "The item was removed" must mean it is gone, not that its folder could not be read.
TEST_F(HelperServiceTest, AnItemBehindAnUnreadableFolderIsReportedAsFailedNotRemoved) {
    const fs::path h = home();
    // A link to itself makes any lookup through it fail with ELOOP, so the item under it cannot be
    // known to be gone. A missing parent folder, on the other hand, proves absence and counts as
    // removed.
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
        // Paths that do not exist in an allowed folder count as removed, so one case fills the
        // removed list and the other the failed list.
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
        // Only the paths logged in full may take space, each up to a path plus 1024 bytes of
        // slack, plus 4096 for the rest of the entry.
        EXPECT_LE(log.size(), logged * (HelperMessageCodec::maxPathBytes + 1024) + 4096);
        std::size_t inFull = 0;
        // Exactly pathsLoggedPerRequest paths appear in full, whichever list they fall in.
        for (const auto& path : paths) inFull += log.find("path='" + path + "'") != std::string::npos;
        EXPECT_EQ(inFull, logged);
        // The remaining paths are only counted. If N paths are sent and L are logged, the summary
        // names N minus L on the removed or failed side and 0 on the other.
        const auto more = std::to_string(paths.size() - logged);
        EXPECT_NE(log.find(c.removed ? more + " more removed and 0 more failed" : "0 more removed and " + more + " more failed"),
                  std::string::npos)
            << log.substr(0, 2000);
    }
}
