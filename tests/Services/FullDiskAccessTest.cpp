/*
 * Checks that full disk access detection reports access when none of Mail, Messages and Safari
 * exists or when any present one can be listed, and refuses it when every present one is locked.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "Services/FullDiskAccess.hpp"
#include "fixtures/ScopedEnvironment.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using namespace tilio::fixtures;

TEST(FullDiskAccess, FirstListableProtectedFolderDecides) {
    enum State { missing, readable, locked };
    struct Case {
        State mail, messages, safari;
        bool expected;
    };
    const std::vector<Case> cases = {
        {missing, missing, missing, true},   // nothing to protect
        {readable, locked, locked, true},
        {locked, missing, readable, true},   // a later folder may still be listed
        {locked, locked, locked, false},
        {missing, locked, missing, false},
    };
    for (const auto& c : cases) {
        // Each case gets its own temporary home, so a folder locked in one case cannot affect the
        // next.
        TemporaryFolder home("tilio-fda");
        const UserFolders folders(home.path());
        const std::map<const char*, State> states{{"Mail", c.mail}, {"Messages", c.messages}, {"Safari", c.safari}};
        for (const auto& [name, state] : states) {
            if (state == missing) continue;
            // The file is written before any lock, because a folder with mode 0 cannot take new
            // entries.
            writeFile(folders.library() / name / "Data.db", "x");
            // Mode 0 leaves the folder in place but strips the rights needed to list or enter it.
            if (state == locked) ::chmod((folders.library() / name).c_str(), 0);
        }
        WithoutOverridingFilePermissions asUser;
        // The enum values print as numbers here: missing is 0, readable 1, locked 2.
        EXPECT_EQ(detectFullDiskAccess(folders), c.expected)
            << "mail " << c.mail << ", messages " << c.messages << ", safari " << c.safari;
    }
}
