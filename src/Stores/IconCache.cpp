/*
 * Serves square icon bitmaps for file paths. It checks an in-memory cache of finished images
 * first, then a PNG file named from a hash of the path's size, modification time and requested
 * size. Otherwise it draws from the bundle's icon file or the generic icon. A fresh drawing is
 * stored in memory and written to disk through the scheduler. Sizes are normalised first so nearby
 * requests share keys, and a pool of pixel buffers is recycled for one-off disk reads.
 */
#include "Stores/IconCache.hpp"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <mutex>
#include <span>

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/UserFolders.hpp"
#include "Platform/Images/BasicIconImageReader.hpp"
#include "Platform/Images/PngCodec.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Services/ApplicationBundle.hpp"
#include "Stores/GenericApplicationIcon.hpp"

namespace tilio {

namespace {

// Disk files larger than this are not read, which counts as a miss.
constexpr std::size_t maxDiskFileBytes = 128 * 1024 * 1024;

std::mutex gSharedMutex;
std::shared_ptr<IconCache> gShared;

double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

IconCache::IconCache(std::shared_ptr<const IconImageReader> reader, std::optional<std::filesystem::path> diskDirectory,
                     Scheduler& scheduler)
    : reader_(std::move(reader)), diskDirectory_(std::move(diskDirectory)), scheduler_(scheduler) {}

int IconCache::side(double pointSize) {
    // NaN or infinity falls back to 1, and huge values are clamped before the int cast so it
    // cannot overflow: 31.6 gives 32, -5 gives 1.
    const double rounded = std::round(std::clamp(finiteOr(pointSize, 1), -1e6, 1e6));
    return std::max(1, static_cast<int>(rounded));
}

double IconCache::roundedScale(double scale) {
    // 1.999 gives 2.0 and 0.5 gives 1.0, so scales that round alike share one cache entry.
    const double rounded = std::round(std::clamp(finiteOr(scale, 1), -1e6, 1e6) * 100) / 100;
    return std::max(1.0, rounded);
}

std::string IconCache::numberText(double value) {
    // Plain decimal digits across the range of dates and sizes; the shortest
    // general form alone would write 1700000000 as "1.7e+09".
    const double magnitude = std::abs(value);
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 0x1p54);
    char buffer[64];
    auto [end, error] = plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                              : std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, end);
    // Appends ".0" only to all-digit output: 2 becomes "2.0" and -3 "-3.0", while "0.5" or "1e+60"
    // are left alone.
    if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
    return text;
}

std::string IconCache::memoryKey(const std::string& path, int side, double scale) {
    return path + "|" + std::to_string(side) + "|" + numberText(scale);
}

std::string IconCache::diskKey(const std::string& path, int side, double scale) {
    struct stat info {};
    std::uint64_t size = 0;
    double modified = 0;
    // A path that cannot be stat'ed keys with size 0 and time 0. A bundle directory keys with size
    // 0 but its modification time, so touching the directory yields a new file name.
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISREG(info.st_mode)) size = static_cast<std::uint64_t>(info.st_size);
        modified = static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
    }
    return path + "|" + std::to_string(size) + "|" + numberText(modified) + "|" + std::to_string(side) + "|" +
           numberText(scale);
}

std::string IconCache::stableHash(std::string_view key) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : key) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    char buffer[17];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, hash, 16);
    return std::string(buffer, end);
}

std::optional<std::filesystem::path> IconCache::diskCacheFile(const std::string& path, int side, double scale) const {
    if (!diskDirectory_) return std::nullopt;
    return *diskDirectory_ / (stableHash(diskKey(path, side, scale)) + ".png");
}

std::filesystem::path IconCache::defaultDiskDirectory(const UserFolders& folders) {
    return folders.caches() / "Tilio" / "IconCache";
}

IconCache& IconCache::shared() {
    std::lock_guard lock(gSharedMutex);
    // Created lazily under the mutex, so concurrent first calls build one instance.
    if (!gShared)
        gShared = std::make_shared<IconCache>(std::make_shared<BasicIconImageReader>(),
                                              defaultDiskDirectory(UserFolders::current()), Scheduler::main());
    return *gShared;
}

void IconCache::setShared(std::shared_ptr<IconCache> cache) {
    std::lock_guard lock(gSharedMutex);
    gShared = std::move(cache);
}

void IconCache::clearMemoryCaches() {
    icons_.clear();
    rasterized_.clear();
    std::lock_guard lock(storageMutex_);
    reusableStorage_.clear();
}

std::shared_ptr<const IconCache::WorkspaceIcon> IconCache::workspaceIcon(const std::string& path) {
    // A path whose bundle cannot be opened is cached too, with no image file, so it is not
    // reopened on each call.
    if (auto cached = icons_.get(path)) return *cached;
    auto icon = std::make_shared<WorkspaceIcon>();
    if (auto bundle = ApplicationBundle::open(path)) icon->imageFile = bundle->iconFile();
    icons_.put(path, icon);
    return icon;
}

RgbaImage IconCache::draw(const WorkspaceIcon& icon, int pixels) const {
    if (icon.imageFile && reader_) {
        // The reader's image of any size is rescaled to exactly `pixels` square; a missing or
        // empty read falls back to the generic drawing.
        if (auto image = reader_->read(*icon.imageFile, pixels); image && !image->isEmpty())
            return image->scaled(pixels, pixels);
    }
    return drawGenericApplicationIcon(pixels);
}

Image IconCache::rasterizedIcon(const std::string& path, double pointSize, double scale) {
    const int sidePoints = side(pointSize);
    const double roundedScaleValue = roundedScale(scale);
    const std::string key = memoryKey(path, sidePoints, roundedScaleValue);
    if (auto cached = rasterized_.get(key)) return *cached;

    // Example: side 32 at scale 2 gives 64 pixels and a cost of 64 × 64 × 4 = 16384 bytes; side
    // 3000 at scale 2 clamps to 4096.
    const int pixels = static_cast<int>(
        std::clamp(std::round(roundedScaleValue * sidePoints), 1.0, static_cast<double>(maxPixels)));
    const std::size_t cost = static_cast<std::size_t>(pixels) * pixels * 4;
    const auto diskFile = diskCacheFile(path, sidePoints, roundedScaleValue);
    if (diskFile)
        if (auto decoded = readDiskFile(*diskFile, pixels, false)) {
            rasterized_.put(key, *decoded, cost);
            return *decoded;
        }

    const auto icon = workspaceIcon(path);
    const RgbaImage bitmap = draw(*icon, pixels);
    Image image = bitmap.toImage();
    rasterized_.put(key, image, cost);
    // The image is returned without waiting for the disk write.
    if (diskFile) persistToDisk(bitmap, *diskFile);
    return image;
}

Image IconCache::transientIcon(const std::string& path, double pointSize, double scale) {
    const int sidePoints = side(pointSize);
    const double roundedScaleValue = roundedScale(scale);
    // A disk hit here is returned without entering the memory cache.
    if (auto cached = rasterized_.get(memoryKey(path, sidePoints, roundedScaleValue))) return *cached;
    const int pixels = static_cast<int>(
        std::clamp(std::round(roundedScaleValue * sidePoints), 1.0, static_cast<double>(maxPixels)));
    if (const auto diskFile = diskCacheFile(path, sidePoints, roundedScaleValue))
        if (auto decoded = readDiskFile(*diskFile, pixels, true)) return *decoded;
    // Falling through repeats the memory and disk lookups without buffer reuse, then draws if
    // needed.
    return rasterizedIcon(path, pointSize, scale);
}

std::optional<Image> IconCache::readDiskFile(const std::filesystem::path& file, int pixels, bool reuse) {
    auto bytes = AtomicFile::read(file, maxDiskFileBytes);
    if (!bytes) return std::nullopt;
    const std::span data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    Storage storage;
    if (reuse) {
        // Fresh pages are slow to come by; the last icon drawn hands its pixels on.
        const std::size_t count = static_cast<std::size_t>(pixels) * pixels;
        std::lock_guard lock(storageMutex_);
        // A buffer is free when the pool holds its only reference; the last free one with enough
        // capacity, in pool order, is taken.
        for (const Storage& candidate : reusableStorage_)
            if (candidate.capacity >= count && candidate.pixels.use_count() == 1) storage = candidate;
        if (!storage.pixels) {
            // When no free buffer fits, a new one of exactly this size joins the pool and is
            // handed out.
            storage = {std::make_shared_for_overwrite<std::uint32_t[]>(count), count};
            reusableStorage_.push_back(storage);
        }
    }
    auto decoded = PngCodec::decodeImage(data, std::move(storage.pixels), storage.capacity);
    // A file that decodes to another size is treated as a miss, like one that fails to decode.
    if (!decoded || decoded->width() != pixels || decoded->height() != pixels) return std::nullopt;
    return *decoded;
}

void IconCache::persistToDisk(const RgbaImage& bitmap, const std::filesystem::path& file) {
    // Encoding runs on the calling thread; the bytes are shared with the task, so copying the
    // lambda does not duplicate them.
    auto png = std::make_shared<std::string>(PngCodec::encode(bitmap));
    std::lock_guard lock(schedulerMutex_);
    scheduler_.runInBackground(TaskPriority::utility, [png, file] {
        std::error_code ec;
        // Directory and write errors are ignored; a file left unwritten is drawn and written again
        // on a later miss.
        std::filesystem::create_directories(file.parent_path(), ec);
        (void)AtomicFile::write(file, *png);
    });
}

}  // namespace tilio
