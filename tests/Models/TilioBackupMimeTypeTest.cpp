/*
 * Compiles the backup type's shared-mime-info package into a temporary folder with
 * update-mime-database. The test then checks that globs2 maps "*." plus
 * TilioBackupDocument::fileExtension to mimeType, and that subclasses lists the type under
 * application/json. It is skipped where the tool is not installed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Models/TilioBackupDocument.hpp"

namespace fs = std::filesystem;

// The desktop learns the backup type from our shared-mime-info package.
TEST(TilioBackupMimeType, RegistersTheExtensionAsAKindOfJson) {
    if (std::system("command -v update-mime-database >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "update-mime-database is not installed (scripts/bootstrap installs shared-mime-info)";
    // The folder name carries the process id, and remove_all first clears anything left by an
    // earlier run with that id.
    auto root = fs::temp_directory_path() / ("tilio-mime-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "mime" / "packages");
    fs::copy_file(fs::path(TILIO_SOURCE_RESOURCES_DIR) / "mime" / "com.brenvik.tilio.backup.xml",
                  root / "mime" / "packages" / "com.brenvik.tilio.backup.xml");
    ASSERT_EQ(std::system(("update-mime-database " + (root / "mime").string() + " >/dev/null 2>&1").c_str()), 0);
    auto read = [&](const char* name) {
        std::ifstream in(root / "mime" / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    const std::string type = tilio::TilioBackupDocument::mimeType;
    EXPECT_NE(read("globs2").find(type + ":*." + tilio::TilioBackupDocument::fileExtension), std::string::npos);
    EXPECT_NE(read("subclasses").find(type + " application/json"), std::string::npos);
    fs::remove_all(root);
}
