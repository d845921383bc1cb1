/*
 * Encodes bytes three at a time into four 6-bit indices of the standard alphabet, and decodes
 * through a 256-entry table built at compile time that marks non-alphabet bytes as -1. Decoding
 * checks length, character set, padding position and unused bits, and returns nothing on any
 * failure.
 */
#include "Platform/Text/Base64.hpp"

#include <array>
#include <cstdint>

namespace tilio {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> makeDecodeTable() {
    std::array<int, 256> table{};
    for (auto& v : table) v = -1;
    // Every other byte stays -1, so decode rejects it.
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}
constexpr auto kDecode = makeDecodeTable();
}  // namespace

std::string Base64::encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                          static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(kAlphabet[v >> 18 & 63]);
        out.push_back(kAlphabet[v >> 12 & 63]);
        out.push_back(kAlphabet[v >> 6 & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    std::size_t rest = bytes.size() - i;
    // One leftover byte, for example 0x4D: v is 0x4D0000, giving indices 19 and 16, then two pad
    // characters.
    if (rest == 1) {
        std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        out.push_back(kAlphabet[v >> 18 & 63]);
        out.push_back(kAlphabet[v >> 12 & 63]);
        out += "==";
    } else if (rest == 2) {
        std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(kAlphabet[v >> 18 & 63]);
        out.push_back(kAlphabet[v >> 12 & 63]);
        out.push_back(kAlphabet[v >> 6 & 63]);
        out.push_back('=');
    }
    return out;
}

std::optional<std::string> Base64::decode(std::string_view text) {
    // Padded output is always a multiple of four; empty text decodes to an empty string.
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            // '=' counts as padding only in the third or fourth place of the last group; anywhere
            // else it looks up -1 in the table and fails.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0) return std::nullopt;  // data after padding
            v[k] = kDecode[static_cast<unsigned char>(c)];
            if (v[k] < 0) return std::nullopt;
        }
        std::uint32_t word = static_cast<std::uint32_t>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
        out.push_back(static_cast<char>(word >> 16 & 0xFF));
        // Two pad characters leave one byte and one leaves two.
        if (padding < 2) out.push_back(static_cast<char>(word >> 8 & 0xFF));
        if (padding < 1) out.push_back(static_cast<char>(word & 0xFF));
        // Unused bits of the last character must be zero.
        if (padding == 1 && (v[2] & 0x3)) return std::nullopt;
        // Keeps one encoding per byte string, since nonzero unused bits would decode to the same
        // bytes.
        if (padding == 2 && (v[1] & 0xF)) return std::nullopt;
    }
    return out;
}

}  // namespace tilio
