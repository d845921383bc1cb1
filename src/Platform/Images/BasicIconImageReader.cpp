/*
 * Reads an icon from a file that is either one PNG or an ".icns" container of entries. read loads
 * the file within the largestFile limit and passes the bytes to decode. decode lists the PNG
 * entries of an icns file, drops any whose PNG header gives a side larger than largestSide, orders
 * the rest with better and returns the first that decodes. holdsOversizedImage uses the same
 * parsing to tell whether any contained image is over that limit.
 */
#include "Platform/Images/BasicIconImageReader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Images/PngCodec.hpp"

namespace tilio {

namespace {

// Types missing from the table give 0, and their entries are skipped.
int pixelsOfType(std::string_view type) {
    static const std::pair<const char*, int> types[] = {
        {"icp4", 16},  {"icp5", 32},  {"icp6", 64},  {"ic07", 128}, {"ic08", 256},  {"ic09", 512},
        {"ic10", 1024}, {"ic11", 32}, {"ic12", 64}, {"ic13", 256}, {"ic14", 512},
    };
    for (const auto& [name, pixels] : types)
        if (type == name) return pixels;
    return 0;
}

// Reads a big-endian 32-bit value; the caller must make sure four bytes are there.
std::uint32_t readU32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

struct Candidate {
    int pixels;
    std::span<const std::uint8_t> png;
};

// Smallest at least `pixels` first, then the larger ones, then the smaller ones from the largest down.
bool better(const Candidate& a, const Candidate& b, int pixels) {
    // For pixels = 64 and sizes {32, 128, 256, 16}, the order is 128, 256, 32, 16.
    const bool aFits = a.pixels >= pixels, bFits = b.pixels >= pixels;
    if (aFits != bFits) return aFits;
    return aFits ? a.pixels < b.pixels : a.pixels > b.pixels;
}

bool oversized(std::span<const std::uint8_t> png) {
    const auto size = PngCodec::dimensions(png);
    // A PNG whose dimensions cannot be read does not count as oversized; PngCodec::decode has the
    // final say on it.
    return size && (size->first > BasicIconImageReader::largestSide || size->second > BasicIconImageReader::largestSide);
}

// The PNG images of an ".icns" file with the sizes their types name.
std::vector<Candidate> icnsImages(std::span<const std::uint8_t> data) {
    std::vector<Candidate> candidates;
    if (data.size() < 8 || std::memcmp(data.data(), "icns", 4) != 0) return candidates;
    // The header is "icns" followed by the total length. That length is capped at the data size,
    // so a larger declared length cannot make the loop read past the data.
    const std::size_t end = std::min<std::size_t>(data.size(), readU32(data.data() + 4));
    for (std::size_t offset = 8; offset + 8 <= end;) {
        const std::uint32_t length = readU32(data.data() + offset + 4);
        // Each entry is a 4-byte type and a 4-byte length that includes this 8-byte header. A
        // length that is too short or runs past the end stops the scan, and the entries found
        // before it are kept.
        if (length < 8 || length > end - offset) break;
        const int size = pixelsOfType(std::string_view(reinterpret_cast<const char*>(data.data() + offset), 4));
        auto payload = data.subspan(offset + 8, length - 8);
        if (size > 0 && PngCodec::hasSignature(payload)) candidates.push_back({size, payload});
        offset += length;
    }
    return candidates;
}

}  // namespace

std::optional<RgbaImage> BasicIconImageReader::read(const std::filesystem::path& file, int pixels) const {
    auto bytes = AtomicFile::read(file, largestFile);
    // A file that cannot be read gives no image.
    if (!bytes) return std::nullopt;
    return decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()), pixels);
}

std::optional<RgbaImage> BasicIconImageReader::decode(std::span<const std::uint8_t> data, int pixels) {
    if (PngCodec::hasSignature(data)) {
        // A plain PNG is returned at its own size, whatever `pixels` asks for.
        if (oversized(data)) return std::nullopt;
        auto image = PngCodec::decode(data);
        return image ? std::optional<RgbaImage>(std::move(*image)) : std::nullopt;
    }
    // An image's type names its size, but its own header says what decoding it costs.
    std::vector<Candidate> candidates = icnsImages(data);
    std::erase_if(candidates, [](const Candidate& candidate) { return oversized(candidate.png); });
    // stable_sort keeps file order among entries of equal size, such as icp5 and ic11, which are
    // both 32.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const Candidate& a, const Candidate& b) { return better(a, b, pixels); });
    for (const auto& candidate : candidates)
        if (auto image = PngCodec::decode(candidate.png)) return std::move(*image);
    return std::nullopt;
}

bool BasicIconImageReader::holdsOversizedImage(std::span<const std::uint8_t> data) {
    if (PngCodec::hasSignature(data)) return oversized(data);
    const std::vector<Candidate> candidates = icnsImages(data);
    // One oversized image is enough to return true.
    return std::any_of(candidates.begin(), candidates.end(), [](const Candidate& c) { return oversized(c.png); });
}

}  // namespace tilio
