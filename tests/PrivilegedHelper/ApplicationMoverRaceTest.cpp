#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "PrivilegedHelper/ApplicationMover.hpp"
#include "fixtures/UninstallFixtureFolder.hpp"

using namespace tilio;
using tilio::fixtures::UninstallFixtureFolder;
namespace fs = std::filesystem;

// A user who swaps a checked folder for a link to someone else's folder, over
// and over while the helper deletes inside it, must never reach that folder.
TEST(ApplicationMoverRace, AFolderSwappedForALinkBetweenCheckAndActLeadsNowhere) {
    UninstallFixtureFolder root;
    const fs::path home = root / "home/bob";
    const fs::path caches = home / "Library/Caches";
    const fs::path victim = root / "victim";
    UninstallFixtureFolder::makeFolder(caches / "App");
    UninstallFixtureFolder::writeFile(victim / "data", "precious");
    UninstallFixtureFolder::makeLink(caches / "Swap", victim);
    const int realFolder = ::open((caches / "App").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(realFolder, 0);

    ApplicationMover mover(ConsoleUser{::getuid(), ::getgid(), "bob", home}, root / "Applications");
    const std::string target = (caches / "App/data").string();
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        // Exchanges the real folder and the link in one step, so "App" is always one of them.
        while (!done.load())
            ::syscall(SYS_renameat2, AT_FDCWD, (caches / "App").c_str(), AT_FDCWD, (caches / "Swap").c_str(),
                      RENAME_EXCHANGE);
    });
    int removedInPlace = 0, refused = 0;
    for (int i = 0; i < 3000; ++i) {
        ::close(::openat(realFolder, "data", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        auto failure = mover.removeUserDataItem(target);
        if (failure)
            ++refused;
        else
            ++removedInPlace;
        ASSERT_TRUE(fs::exists(victim / "data")) << "the victim's file went at attempt " << i;
    }
    done = true;
    swapper.join();
    ::close(realFolder);
    EXPECT_EQ(fs::exists(victim / "data"), true);
    EXPECT_GT(removedInPlace + refused, 0);
}
