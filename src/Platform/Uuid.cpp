/*
 * Makes random version-4 identifiers from one engine shared by the whole process, and converts
 * between the 16 bytes and the dashed hexadecimal text, writing upper case and reading either
 * case.
 */
#include "Platform/Uuid.hpp"

#include <mutex>
#include <random>

namespace tilio {

Uuid Uuid::random() {
    static std::mutex mutex;
    // Built once, on the first call, and seeded with eight std::random_device values mixed through
    // seed_seq.
    static std::mt19937_64 engine([] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }());
    std::array<std::uint8_t, 16> bytes{};
    {
        // Every caller shares the engine, so draws happen under the lock; the bit fixing below
        // works on local bytes and needs no lock.
        std::lock_guard lock(mutex);
        for (int i = 0; i < 2; ++i) {
            std::uint64_t word = engine();
            // Each 64-bit word fills eight bytes with its lowest byte first, so two draws cover
            // all 16.
            for (int j = 0; j < 8; ++j) bytes[i * 8 + j] = static_cast<std::uint8_t>(word >> (j * 8));
        }
    }
    // Puts 4 in the high nibble of byte 6: 0xFF becomes 0x4F and 0x1A becomes 0x4A.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // Sets the top two bits of byte 8 to 10: 0xFF becomes 0xBF and 0x00 becomes 0x80.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    // Only the bare 36-character form is accepted, so text with braces or without dashes fails
    // here.
    if (text.size() != 36) return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t out = 0;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Dashes must sit at 8, 13, 18 and 23. Every hex group has an even length, so a pair never
    // straddles a dash and exactly 32 digits fill the 16 bytes.
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int hi = nibble(text[i]);
        int lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[out++] = static_cast<std::uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::toString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        // A dash before bytes 4, 6, 8 and 10 splits the 16 bytes 4-2-2-2-6, which is the
        // 8-4-4-4-12 text.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[bytes_[i] >> 4]);
        text.push_back(digits[bytes_[i] & 0xF]);
    }
    return text;
}

// Only an all-zero value, such as a default-constructed one, counts as nil.
bool Uuid::isNil() const {
    for (auto b : bytes_)
        if (b) return false;
    return true;
}

}  // namespace tilio
