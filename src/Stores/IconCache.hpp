#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Images/IconImageReader.hpp"
#include "Platform/Images/Image.hpp"
#include "Platform/Images/RgbaImage.hpp"
#include "Platform/Memory/MemoryCache.hpp"

namespace tilio {

class Scheduler;
class UserFolders;

// Square icons of files (in practice application bundles) at a size in
// points and a screen scale, drawn once and reused from three levels: the
// workspace icon of each path in memory, the rasterised images in memory,
// and PNG files on disk that survive restarts.
//
// The workspace icon of a bundle is the ".icns" its Info.plist names
// ("CFBundleIconFile", else "CFBundleIconName"); any other path, or a
// bundle whose icon cannot be read, gets the generic application icon.
//
// Disk files live in "<Caches>/Tilio/IconCache", named by the FNV-1a 64-bit
// hash of "path|file size|modification time|side|scale" and ".png"; they
// are written in the background (utility priority) and never deleted. An
// unreadable or damaged file counts as a miss and is written again.
class IconCache {
public:
    static constexpr std::size_t iconCountLimit = 192;
    static constexpr std::size_t rasterizedCountLimit = 256;
    static constexpr std::size_t rasterizedCostLimit = 50331648;  // 48 MiB of bitmaps
    // Larger requests are drawn at this many pixels a side (still reported at their size in points).
    static constexpr int maxPixels = 4096;

    // Without a disk folder, nothing is read from or written to disk.
    IconCache(std::shared_ptr<const IconImageReader> reader, std::optional<std::filesystem::path> diskDirectory,
              Scheduler& scheduler);

    // Never fails; synchronous apart from the disk write it may start; callable
    // from several threads at once (the scheduler then sees one call at a time). The
    // image is round(scale x side) pixels square and stands for side x side
    // points, side being side(pointSize); a memory hit returns the same image
    // (Image::isSameAs).
    Image rasterizedIcon(const std::string& path, double pointSize, double scale);

    // The same pixels for drawing them once: a memory hit, else read from the
    // disk file into storage the next call reuses once this image is no longer
    // held, and not kept; else as rasterizedIcon.
    Image transientIcon(const std::string& path, double pointSize, double scale);

    // Empties both memory caches; the disk files stay.
    void clearMemoryCaches();

    const std::optional<std::filesystem::path>& diskDirectory() const { return diskDirectory_; }
    std::size_t rasterizedCount() const { return rasterized_.count(); }
    std::size_t rasterizedCost() const { return rasterized_.totalCost(); }

    // The side in points: rounded half away from zero, at least 1.
    static int side(double pointSize);
    // Rounded to two decimals, at least 1.
    static double roundedScale(double scale);
    // The shortest text that reads back as `value`, with a fraction: 2 gives
    // "2.0". Plain decimal from 1e-4 to 2^54, exponent form outside.
    static std::string numberText(double value);
    static std::string memoryKey(const std::string& path, int side, double scale);
    // "path|size|modification time|side|scale" of the file at `path` now.
    static std::string diskKey(const std::string& path, int side, double scale);
    // FNV-1a 64-bit of the UTF-8 bytes, lower-case hexadecimal without leading zeros.
    static std::string stableHash(std::string_view key);
    std::optional<std::filesystem::path> diskCacheFile(const std::string& path, int side, double scale) const;

    static std::filesystem::path defaultDiskDirectory(const UserFolders& folders);

    // The process's cache: until the program sets its own, one with the
    // core's reader, the current user's Caches folder and Scheduler::main().
    static IconCache& shared();
    static void setShared(std::shared_ptr<IconCache> cache);

private:
    struct WorkspaceIcon {
        std::optional<std::filesystem::path> imageFile;  // none: the generic icon
    };

    std::shared_ptr<const WorkspaceIcon> workspaceIcon(const std::string& path);
    RgbaImage draw(const WorkspaceIcon& icon, int pixels) const;
    void persistToDisk(const RgbaImage& bitmap, const std::filesystem::path& file);
    // The disk file's image when it is there, sound and `pixels` square; into reused storage when `reuse`.
    std::optional<Image> readDiskFile(const std::filesystem::path& file, int pixels, bool reuse);

    std::shared_ptr<const IconImageReader> reader_;
    std::optional<std::filesystem::path> diskDirectory_;
    Scheduler& scheduler_;
    std::mutex schedulerMutex_;
    struct Storage {
        std::shared_ptr<std::uint32_t[]> pixels;
        std::size_t capacity = 0;
    };
    std::mutex storageMutex_;
    std::vector<Storage> reusableStorage_;
    MemoryCache<std::string, std::shared_ptr<const WorkspaceIcon>> icons_{iconCountLimit};
    MemoryCache<std::string, Image> rasterized_{rasterizedCountLimit, rasterizedCostLimit};
};

}  // namespace tilio
