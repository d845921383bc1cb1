#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tilio {

// Folders of a home folder that no uninstall deletes, whatever an
// application is called: the home's structure (dot-folders of the base
// directories, the Trash, the Library and its shared folders, the user's
// own top-level folders), the home itself, and the launcher's own folders and
// files. Used by the planner and by the privileged helper.
class ProtectedHomeFolders {
public:
    // Relative to the home folder.
    static std::span<const std::string_view> relativePaths();
    // The launcher's own folders, relative to the home folder: neither they
    // nor anything inside them is ever deleted.
    static std::span<const std::string_view> programFolders();
    // The launcher's own files where it writes them in a home, relative to the home folder: its
    // settings, its login entry and its desktop entry.
    static std::span<const std::string> programFiles();
    // True when `path` is the home, one of those folders or files or lies in a program folder, letters compared
    // without regard to case. Paths are compared as text after "." and ".."
    // are resolved; a path outside the home is not this rule's concern.
    static bool contains(const std::filesystem::path& home, const std::filesystem::path& path);
};

}  // namespace tilio
