/*
 * Checks that EvdevMultitouchSupport::load returns nothing when its library cannot be loaded, and
 * that a folder holding no touchpad yields an empty list and no default device. The local
 * TemporaryFolder makes a fresh folder under the system temporary directory and removes the whole
 * tree when destroyed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/Input/EvdevMultitouchSupport.hpp"

using namespace tilio;

namespace {

struct TemporaryFolder {
    std::filesystem::path path;
    TemporaryFolder() {
        // The process id and the object's address make the name differ between test processes and
        // between folders alive at the same time.
        path = std::filesystem::temp_directory_path() /
               ("tilio-evdev-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(path);
    }
    ~TemporaryFolder() { std::filesystem::remove_all(path); }
};

}  // namespace

TEST(EvdevMultitouchSupport, MissingLibraryGivesNoSource) {
    EXPECT_EQ(EvdevMultitouchSupport::load("/dev/input", "libtilio-no-such-library.so.9"), nullptr);
}

// Nodes that are not input devices (or cannot be opened) are passed over:
// the result is simply no touchpad, never an error.
TEST(EvdevMultitouchSupport, FolderWithoutTouchpadsListsNoDevices) {
    auto support = EvdevMultitouchSupport::load("/nonexistent-input-folder");
    if (!support) GTEST_SKIP() << "libevdev.so.2 is not installed (scripts/bootstrap installs it)";
    auto list = support->createList();
    ASSERT_TRUE(list.has_value());
    EXPECT_TRUE(list->empty());
    EXPECT_EQ(support->createDefault(), nullptr);

    TemporaryFolder folder;
    // These are a file with text, an empty file named like an event node, a name outside the event
    // pattern and a folder. None of them is a device, so the list is empty rather than an error.
    std::ofstream(folder.path / "event0") << "not a device";
    std::ofstream(folder.path / "event12") << "";
    std::ofstream(folder.path / "mouse0") << "";
    std::filesystem::create_directory(folder.path / "event3");
    auto fromFiles = EvdevMultitouchSupport::load(folder.path);
    ASSERT_TRUE(fromFiles);
    auto files = fromFiles->createList();
    ASSERT_TRUE(files.has_value());
    EXPECT_TRUE(files->empty());
}
