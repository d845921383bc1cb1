/*
 * Keeps one custom background image as a copy in a folder of the user's Application Support.
 * copyImage() first stages the new copy under a fresh random name, and only then has keepOnly()
 * clear out everything else, so the previous image is removed only after its replacement exists.
 * stageImage() turns filesystem errors into failure messages naming the path. keepOnly() and
 * deleteImage() ignore errors. deleteImage() removes only what lies directly in the folder once
 * links are resolved.
 */
#include "Services/TilioCustomWallpaperStore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Platform/Files/UserFolders.hpp"
#include "Platform/Logger.hpp"
#include "Platform/Uuid.hpp"

namespace tilio {

namespace fs = std::filesystem;

fs::path TilioCustomWallpaperStore::folder() {
    return UserFolders::current().applicationSupport() / "Tilio" / "CustomWallpaper";
}

std::string TilioCustomWallpaperStore::safeExtension(const std::string& filename) {
    std::string last = fs::path(filename).filename().string();
    auto dot = last.rfind('.');
    // No dot, a leading dot only (".png", a hidden name) or a trailing dot ("photo.") all give
    // "image".
    if (dot == std::string::npos || dot == 0 || dot + 1 == last.size()) return "image";
    std::string extension = last.substr(dot + 1);
    // Any other character, as in "jpg~" or "tar gz", also gives "image", so the extension can
    // never add a separator or other odd character to the stored name.
    for (char c : extension)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return "image";
    return extension;
}

Result<std::string> TilioCustomWallpaperStore::copyImage(const fs::path& source) {
    auto copied = stageImage(source);
    if (copied) keepOnly(*copied);
    return copied;
}

void TilioCustomWallpaperStore::keepOnly(const fs::path& image) {
    std::error_code ec;
    // Iteration stops at the first error. Each removal ignores its own error, so leftovers can
    // remain. remove_all() also takes subfolders.
    for (fs::directory_iterator it(folder(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path() == image) continue;
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}

Result<std::string> TilioCustomWallpaperStore::stageImage(const fs::path& source) {
    const fs::path dir = folder();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return Result<std::string>::failure("The folder " + dir.string() + " could not be created: " + ec.message());

    const fs::path destination = dir / ("Wallpaper-" + Uuid::random().toString() + "." + safeExtension(source.string()));
    // Copy under a hidden name first so a failed copy never shows up as the image.
    const fs::path partial = dir / ("." + destination.filename().string() + ".partial");
    fs::copy_file(source, partial, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        return Result<std::string>::failure("The image " + source.string() + " could not be copied: " + ec.message());
    }
    // The rename stays inside the folder, so the final "Wallpaper-…" name appears only once the
    // copy is complete.
    fs::rename(partial, destination, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        return Result<std::string>::failure("The image " + source.string() + " could not be copied: " + ec.message());
    }
    return destination.string();
}

void TilioCustomWallpaperStore::deleteImage(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    fs::path target(path);
    // Resolving links and ".." in the parent, then comparing it with the resolved folder, stops a
    // path that only looks as if it lies in the folder.
    fs::path realParent = fs::weakly_canonical(target.parent_path(), ec);
    if (ec) return;
    fs::path realFolder = fs::weakly_canonical(folder(), ec);
    if (ec || realParent != realFolder) {
        Logger::shared().notice("Wallpaper", "Not deleting " + path + ": it is not in the custom wallpaper folder.");
        return;
    }
    struct stat info {};
    // The path is rebuilt from the resolved folder and the bare file name, so what is unlinked is
    // the entry that was checked.
    fs::path inFolder = realFolder / target.filename();
    // lstat() does not follow links, so a symbolic link is itself removed and its target is left
    // alone. Directories and other kinds are skipped.
    if (::lstat(inFolder.c_str(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))) return;
    ::unlink(inFolder.c_str());
}

}  // namespace tilio
