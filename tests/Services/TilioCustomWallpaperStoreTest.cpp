/*
 * Tests the custom wallpaper store through its static functions, against a fresh home folder made
 * for each test. Each test writes source pictures under that home and then checks what copyImage
 * leaves in folder(): one file, named with the "Wallpaper-" prefix and the source's extension or
 * ".image". Failed copies and copies whose source already lies in the folder must keep exactly one
 * readable picture. deleteImage may remove only files directly in the folder, and safeExtension
 * maps a name to a plain extension or "image".
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Platform/Files/UserFolders.hpp"
#include "Services/TilioCustomWallpaperStore.hpp"

using namespace tilio;
namespace fs = std::filesystem;

namespace {

class WallpaperStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel test processes apart, and remove_all clears anything a
        // crashed earlier run with the same id left behind.
        home = fs::temp_directory_path() / ("tilio-wallpaper-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        // This is set before any store call, so folder() resolves under this temporary home.
        UserFolders::setCurrent(home);
    }
    void TearDown() override { fs::remove_all(home); }

    fs::path write(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Lists every entry of folder(), so a test can see that exactly one picture remains.
    std::vector<std::string> folderNames() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(TilioCustomWallpaperStore::folder()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    fs::path home;
};

}  // namespace

TEST_F(WallpaperStoreTest, CopyKeepsOneImageNamedWithAFreshIdentifier) {
    auto first = TilioCustomWallpaperStore::copyImage(write(home / "Pictures" / "Beach.JPG", "first"));
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_EQ(fs::path(*first).parent_path(), TilioCustomWallpaperStore::folder());
    // The extension keeps its capitals.
    EXPECT_EQ(fs::path(*first).extension(), ".JPG");
    EXPECT_EQ(fs::path(*first).filename().string().rfind("Wallpaper-", 0), 0u);

    // A source without an extension is stored as ".image", and the check below shows the first
    // copy was removed.
    auto second = TilioCustomWallpaperStore::copyImage(write(home / "Pictures" / "photo", "second"));
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(fs::path(*second).extension(), ".image");
    EXPECT_EQ(folderNames(), std::vector<std::string>{fs::path(*second).filename().string()});
}

TEST_F(WallpaperStoreTest, AFailedCopyKeepsTheCurrentPicture) {
    auto current = TilioCustomWallpaperStore::copyImage(write(home / "a.png", "current"));
    ASSERT_TRUE(current.ok());
    // Copying a missing source must fail with the system's error text in the message.
    auto failed = TilioCustomWallpaperStore::copyImage(home / "does-not-exist.png");
    ASSERT_FALSE(failed.ok());
    // The alert once said "could not be copied: Success".
    EXPECT_NE(failed.error().message.find("No such file"), std::string::npos) << failed.error().message;
    EXPECT_EQ(folderNames(), std::vector<std::string>{fs::path(*current).filename().string()});
}

TEST_F(WallpaperStoreTest, ASourceInsideTheFolderIsCopiedBeforeTheOthersGo) {
    auto current = TilioCustomWallpaperStore::copyImage(write(home / "a.png", "picture"));
    ASSERT_TRUE(current.ok());
    // Copying a file that already lives in the folder must copy it before older files are removed;
    // otherwise the source would be gone and the bytes lost.
    auto again = TilioCustomWallpaperStore::copyImage(*current);
    ASSERT_TRUE(again.ok());
    std::ifstream in(*again);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, "picture");
    EXPECT_EQ(folderNames().size(), 1u);
}

TEST_F(WallpaperStoreTest, DeleteTouchesOnlyFilesDirectlyInTheFolder) {
    auto stored = TilioCustomWallpaperStore::copyImage(write(home / "a.png", "x"));
    ASSERT_TRUE(stored.ok());
    auto outside = write(home / "Documents" / "thesis.pdf", "keep");
    // This path starts inside folder() but climbs out of it with "..".
    auto sneaky = (TilioCustomWallpaperStore::folder() / ".." / ".." / ".." / ".." / "Documents" / "thesis.pdf").string();
    fs::create_directories(home / "elsewhere");
    fs::create_symlink(home / "Documents", home / "elsewhere" / "link");

    // Each path here lies outside the folder (directly, through "..", or through a symlink), is
    // empty, or does not exist, so none may cause a deletion.
    for (const std::string& path : {outside.string(), sneaky, (home / "elsewhere" / "link" / "thesis.pdf").string(),
                                    std::string(), (home / "missing.png").string()})
        TilioCustomWallpaperStore::deleteImage(path);
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(*stored));

    TilioCustomWallpaperStore::deleteImage(*stored);
    EXPECT_FALSE(fs::exists(*stored));
}

TEST(WallpaperStoreExtension, TakesOnlyAPlainExtensionOfTheLastComponent) {
    // An extension is taken only from the last component and only when it is plain: a dot file, a
    // trailing dot, a slash or a space all give "image". For "x.tar.gz" only "gz" is kept, with no
    // dot.
    const std::pair<const char*, const char*> cases[] = {
        {"photo.png", "png"}, {"photo.HEIC", "HEIC"}, {"photo", "image"}, {".hidden", "image"},
        {"dir.d/photo", "image"}, {"photo.png/../x", "image"}, {"evil.p/ng", "image"}, {"a.b c", "image"},
        {"a.", "image"}, {"x.tar.gz", "gz"}};
    for (const auto& [name, extension] : cases)
        EXPECT_EQ(TilioCustomWallpaperStore::safeExtension(name), extension) << name;
}
