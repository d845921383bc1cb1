/*
 * Tests IconCache, which turns an application bundle path, a size in points and a scale into a
 * square pixel image, keeps recent images in memory within count and cost limits, and queues a PNG
 * write of each newly drawn image to a disk folder on the scheduler's background queue. Disk keys
 * add the size and modification time found at the path to the memory key, so a replaced bundle
 * gets a new disk entry. CountingReader wraps the basic image reader to show when an icon file was
 * really read, and ManualScheduler lets each test choose when disk writes run.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>

#include "Platform/Files/UserFolders.hpp"
#include "Platform/Images/BasicIconImageReader.hpp"
#include "Platform/Images/PngCodec.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Stores/GenericApplicationIcon.hpp"
#include "Stores/IconCache.hpp"
#include "fixtures/AppBundle.hpp"
#include "fixtures/IconArt.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using namespace tilio::fixtures;

namespace {

// Counts every read before passing it on; the counter is mutable because read is const.
class CountingReader final : public IconImageReader {
public:
    std::optional<RgbaImage> read(const std::filesystem::path& file, int pixels) const override {
        ++reads;
        return BasicIconImageReader().read(file, pixels);
    }
    mutable std::atomic<int> reads{0};
};

class IconCacheTest : public ::testing::Test {
protected:
    // Every call makes a new cache on the same disk folder, so a second call acts like a restart.
    std::unique_ptr<IconCache> makeCache() {
        return std::make_unique<IconCache>(reader, folder / "Caches/Tilio/IconCache", scheduler);
    }

    // Writes a bundle under Applications whose icon has the given sizes (128 and 256 by default)
    // in colour, lettered with the name's first character, and returns the bundle path.
    std::string writeApp(const std::string& name, std::uint32_t colour, std::vector<int> sizes = {128, 256}) {
        AppBundleSpec spec;
        spec.fileName = name + ".app";
        spec.bundleIdentifier = "test." + name;
        spec.icon = IconSpec{colour, name.substr(0, 1), std::move(sizes)};
        return writeAppBundle(folder / "Applications", spec).string();
    }

    static RgbaImage pixelsOf(const Image& image) { return RgbaImage::fromImage(image); }
    // byteCount()/4 turns the byte size into a count of 32-bit pixels, so every pixel of a is
    // compared with b.
    static bool samePixels(const Image& a, const Image& b) {
        return a.width() == b.width() && a.height() == b.height() &&
               std::equal(a.data(), a.data() + a.byteCount() / 4, b.data());
    }
    // Exactly the pixels `expected` gives when drawn.
    static bool samePixels(const Image& image, const RgbaImage& expected) { return samePixels(image, expected.toImage()); }

    TemporaryFolder folder{"tilio-icons"};
    ManualScheduler scheduler;
    std::shared_ptr<CountingReader> reader = std::make_shared<CountingReader>();
};

// Mean absolute difference per channel.
double difference(const RgbaImage& a, const RgbaImage& b) {
    // A size mismatch returns 255, the largest possible mean, so every threshold check below
    // fails.
    if (a.width != b.width || a.height != b.height) return 255;
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / static_cast<double>(a.pixels.size());
}

TEST(IconCacheKeys, SizesNumbersAndFileNames) {
    // Sides round to the nearest whole pixel with at least 1: 63.5 gives 64, 64.49 gives 64, and
    // 0.2 or -3 give 1.
    const std::vector<std::pair<double, int>> sides{{63.5, 64}, {64.49, 64}, {0.2, 1}, {-3, 1}, {108, 108}};
    for (auto [points, side] : sides) EXPECT_EQ(IconCache::side(points), side) << points;
    // Scales round to two decimals with at least 1: 0.5 gives 1, 1.333 gives 1.33, 2.999 gives 3.
    const std::vector<std::pair<double, double>> scales{{2, 2}, {0.5, 1}, {1.333, 1.33}, {1.5, 1.5}, {2.999, 3}};
    for (auto [scale, rounded] : scales) EXPECT_DOUBLE_EQ(IconCache::roundedScale(scale), rounded) << scale;
    const std::vector<std::pair<double, std::string>> texts{
        {2, "2.0"}, {1, "1.0"}, {1.33, "1.33"}, {0.0, "0.0"}, {1234567, "1234567.0"}, {1700000000.25, "1700000000.25"},
        // Whole numbers with many trailing zeros stay in plain decimal form, not "1.7e+09".
        {1700000000, "1700000000.0"}, {100000, "100000.0"}, {0.0001, "0.0001"}};
    for (const auto& [value, text] : texts) EXPECT_EQ(IconCache::numberText(value), text);

    // Hash texts are fixed because disk file names are the hash of the disk key plus .png, so a
    // changed hash would stop finding existing entries.
    const std::vector<std::pair<std::string, std::string>> hashes{
        {"", "cbf29ce484222325"}, {"a", "af63dc4c8601ec8c"}, {"foobar", "85944171f73967e8"},
        {"icon7300", "1907f1daa4352"},  // no leading zeros
        {"/x/Missing.app|0|0.0|64|2.0", "31c37aa7ffe3d1d8"},
        {"/Applications/Café.app|0|1700000000.25|128|1.33", "d79bef08e58fcf34"}};
    for (const auto& [key, hash] : hashes) EXPECT_EQ(IconCache::stableHash(key), hash) << key;

    // The memory key holds no size or date, so a memory hit never looks at the file.
    EXPECT_EQ(IconCache::memoryKey("/A.app", 64, 2), "/A.app|64|2.0");
    // A path where nothing exists has size 0 and date 0.0 in its disk key.
    EXPECT_EQ(IconCache::diskKey("/x/Missing.app", 64, 2), "/x/Missing.app|0|0.0|64|2.0");
    TemporaryFolder folder("tilio-icon-keys");
    const auto file = folder / "Dated.png";
    writeFile(file, "12345");
    struct timespec dated[2] = {{1700000000, 0}, {1700000000, 0}};
    // Sets both access and modification time, so the date in the disk key is known.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), dated, 0), 0);
    // The size 5 is the length of "12345".
    EXPECT_EQ(IconCache::diskKey(file.string(), 64, 1.5), file.string() + "|5|1700000000.0|64|1.5");
    EXPECT_EQ(IconCache::defaultDiskDirectory(UserFolders("/home/u")), "/home/u/Library/Caches/Tilio/IconCache");
}

TEST_F(IconCacheTest, DrawsTheBundleIconAtTheRequestedPixelsAndReusesIt) {
    const auto app = writeApp("Red", 0xD03030);
    auto cache = makeCache();

    // 64 points at scale 2 ask for 128 pixels, which the bundle's 128-pixel image gives exactly.
    const Image icon = cache->rasterizedIcon(app, 64, 2);
    ASSERT_EQ(icon.width(), 128);
    EXPECT_TRUE(samePixels(icon, drawAppIcon(128, 0xD03030, "R"))) << "the 128-pixel image, unscaled";
    // The cost is the byte size: 128 × 128 × 4 = 65536.
    EXPECT_EQ(cache->rasterizedCost(), 65536u);
    EXPECT_EQ(reader->reads, 1);

    // Smaller sizes come from the nearest larger image, scaled down smoothly.
    const Image small = cache->rasterizedIcon(app, 48, 1);
    // 48 points at scale 1: the 128-pixel image is scaled down, and a mean difference under 6
    // allows for smoothing.
    EXPECT_EQ(small.width(), 48);
    EXPECT_LT(difference(pixelsOf(small), drawAppIcon(48, 0xD03030, "R")), 6.0);

    // A memory hit touches no file: even with the bundle gone it is the same image.
    std::filesystem::remove_all(app);
    // 63.6 rounds to 64 and 2.004 to 2.0, so this request has the first request's memory key.
    EXPECT_TRUE(cache->rasterizedIcon(app, 63.6, 2.004).isSameAs(icon));
    // Two reads: the 48-pixel request drew once and the memory hit adds none.
    EXPECT_EQ(reader->reads, 2);
}

TEST_F(IconCacheTest, BundlesWithoutAReadableIconAndMissingPathsGetTheGenericIcon) {
    auto cache = makeCache();
    AppBundleSpec plain;
    plain.fileName = "Plain.app";
    const auto noIcon = writeAppBundle(folder / "Applications", plain).string();
    const auto broken = writeApp("Broken", 0x00FF00);
    // Replaces Broken's icon file with a few bytes that the reader does not turn into an image.
    writeFile(std::filesystem::path(broken) / "Contents/Resources/AppIcon.icns", "icns\0\0\0\x08");
    const auto missing = (folder / "Applications/Missing.app").string();
    for (const auto& path : {noIcon, broken, missing}) {
        // 32 points at scale 2 give the generic icon at 64 pixels.
        EXPECT_TRUE(samePixels(cache->rasterizedIcon(path, 32, 2), drawGenericApplicationIcon(64))) << path;
    }
    // Generic icons are written to disk too; the missing path's entry uses size 0 and date 0.0 in
    // its key.
    scheduler.runUntilIdle();
    EXPECT_TRUE(std::filesystem::exists(folder / ("Caches/Tilio/IconCache/" +
                                                  IconCache::stableHash(missing + "|0|0.0|32|2.0") + ".png")));
}

TEST_F(IconCacheTest, DiskEntriesServeAfterClearingAndAfterARestart) {
    const auto app = writeApp("Blue", 0x3050E0);
    auto cache = makeCache();
    const Image first = cache->rasterizedIcon(app, 64, 2);
    // Drawing happens at once; the file appears only when the queued write runs.
    EXPECT_EQ(scheduler.pendingBackgroundTasks(), 1u) << "the disk write waits in the background";
    const auto file = cache->diskCacheFile(app, 64, 2);
    ASSERT_TRUE(file);
    EXPECT_FALSE(std::filesystem::exists(*file));
    scheduler.runUntilIdle();
    ASSERT_TRUE(std::filesystem::exists(*file));

    cache->clearMemoryCaches();
    EXPECT_EQ(cache->rasterizedCount(), 0u);
    const Image fromDisk = cache->rasterizedIcon(app, 64, 2);
    // A disk hit gives a new Image with the same pixels, not the one first returned.
    EXPECT_FALSE(fromDisk.isSameAs(first));
    EXPECT_TRUE(samePixels(fromDisk, first));
    EXPECT_EQ(reader->reads, 1) << "served from disk without drawing";

    auto restarted = makeCache();
    // A new cache on the same folder finds the written file.
    EXPECT_TRUE(samePixels(restarted->rasterizedIcon(app, 64, 2), first));
    EXPECT_EQ(reader->reads, 1);
    EXPECT_EQ(scheduler.pendingBackgroundTasks(), 0u) << "a disk hit writes nothing";
}

TEST_F(IconCacheTest, TransientIconsNeverOverwriteAnIconStillHeld) {
    const auto blue = writeApp("Blue", 0x3050E0), red = writeApp("Red", 0xE03040);
    auto cache = makeCache();
    const Image blueKept = cache->rasterizedIcon(blue, 64, 2), redKept = cache->rasterizedIcon(red, 64, 2);
    scheduler.runUntilIdle();
    // Both icons are now only on disk.
    cache->clearMemoryCaches();

    const Image heldBlue = cache->transientIcon(blue, 64, 2);
    EXPECT_TRUE(samePixels(heldBlue, blueKept)) << "read from the disk file";
    EXPECT_EQ(cache->rasterizedCount(), 0u) << "and not kept";
    Image heldRed = cache->transientIcon(red, 64, 2);
    EXPECT_TRUE(samePixels(heldRed, redKept));
    EXPECT_TRUE(samePixels(heldBlue, blueKept)) << "the blue icon is still held: its pixels stay";

    const std::uint32_t* redStorage = heldRed.data();
    // Releasing the last handle on red's pixels lets the cache give that buffer to the next
    // transient icon.
    heldRed = Image();
    const Image next = cache->transientIcon(blue, 64, 2);
    // The new blue icon takes red's released buffer, while heldBlue, still held, keeps its own
    // pixels.
    EXPECT_EQ(next.data(), redStorage) << "released pixels are reused";
    EXPECT_TRUE(samePixels(next, blueKept));
    EXPECT_TRUE(samePixels(heldBlue, blueKept));
    // The two reads were the first rasterizedIcon calls; every transient icon came from disk.
    EXPECT_EQ(reader->reads, 2) << "only the first two requests drew";
}

TEST_F(IconCacheTest, DamagedDiskEntryIsIgnoredAndReplaced) {
    const auto app = writeApp("Green", 0x30C050);
    auto cache = makeCache();
    // 40 points at scale 2: the entry for an 80-pixel image.
    const auto file = *cache->diskCacheFile(app, 40, 2);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // An unparsable file, a PNG cut after 100 bytes, and a valid PNG of 16 pixels where 80 are
    // expected.
    const std::vector<Case> cases{
        {"garbage", "not a png at all"},
        {"truncated", PngCodec::encode(drawAppIcon(80, 0x30C050, "G")).substr(0, 100)},
        {"wrong size", PngCodec::encode(drawAppIcon(16, 0x30C050, "G"))},
    };
    for (const auto& c : cases) {
        writeFile(file, c.bytes);
        // Clearing memory makes the next request look on disk and meet the damaged file.
        cache->clearMemoryCaches();
        const Image icon = cache->rasterizedIcon(app, 40, 2);
        EXPECT_EQ(icon.width(), 80) << c.what;
        EXPECT_LT(difference(pixelsOf(icon), drawAppIcon(80, 0x30C050, "G")), 6.0) << c.what;
        scheduler.runUntilIdle();
        // Once the queued write runs, the file holds a valid PNG equal to the newly drawn icon.
        auto written = PngCodec::decode(readFile(file));
        ASSERT_TRUE(written) << c.what;
        EXPECT_TRUE(samePixels(icon, *written)) << c.what;
    }
}

TEST_F(IconCacheTest, AReplacedApplicationGetsANewDiskEntryAfterTheMemoryIsCleared) {
    const auto app = writeApp("Swap", 0x808080);
    auto cache = makeCache();
    const Image old = cache->rasterizedIcon(app, 64, 1);
    scheduler.runUntilIdle();
    const auto oldFile = *cache->diskCacheFile(app, 64, 1);

    writeApp("Swap", 0xF0A000);  // a newer copy with another icon and another date
    struct timespec later[2] = {{1900000000, 0}, {1900000000, 0}};
    ::utimensat(AT_FDCWD, app.c_str(), later, 0);
    EXPECT_TRUE(cache->rasterizedIcon(app, 64, 1).isSameAs(old)) << "memory keeps the old image";

    cache->clearMemoryCaches();
    const Image fresh = cache->rasterizedIcon(app, 64, 1);
    scheduler.runUntilIdle();
    EXPECT_LT(difference(pixelsOf(fresh), drawAppIcon(64, 0xF0A000, "S")), 6.0);
    // The new date gives a new disk file name.
    EXPECT_NE(*cache->diskCacheFile(app, 64, 1), oldFile);
    EXPECT_TRUE(std::filesystem::exists(oldFile)) << "old entries are never deleted";
}

TEST_F(IconCacheTest, MemoryStaysWithinItsLimitsUnderChurn) {
    // std::nullopt gives no disk folder, so nothing is written.
    auto cache = std::make_unique<IconCache>(reader, std::nullopt, scheduler);  // no disk
    std::vector<std::pair<std::string, Image>> recent;
    for (int i = 0; i < 400; ++i) {
        const std::string path = "/nowhere/App " + std::to_string(i) + ".app";
        // Each path under /nowhere is missing, so each request draws a new generic icon at 8
        // pixels.
        recent.emplace_back(path, cache->rasterizedIcon(path, 8, 1));
        EXPECT_LE(cache->rasterizedCount(), IconCache::rasterizedCountLimit);
    }
    EXPECT_EQ(cache->rasterizedCount(), IconCache::rasterizedCountLimit);
    EXPECT_TRUE(cache->rasterizedIcon(recent.back().first, 8, 1).isSameAs(recent.back().second));
    // The first icon was evicted, so asking again draws a new image.
    EXPECT_FALSE(cache->rasterizedIcon(recent.front().first, 8, 1).isSameAs(recent.front().second));

    // 1024-pixel icons cost 4 MiB each: the cost bound holds well before the count bound.
    for (int i = 0; i < 14; ++i) {
        // 512 points at scale 2 make 1024-pixel sides.
        cache->rasterizedIcon("/nowhere/Big " + std::to_string(i) + ".app", 512, 2);
        EXPECT_LE(cache->rasterizedCost(), IconCache::rasterizedCostLimit);
    }
    EXPECT_EQ(scheduler.pendingBackgroundTasks(), 0u) << "without a disk folder nothing is written";
}

}  // namespace
