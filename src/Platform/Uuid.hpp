/*
 * Holds a 16-byte identifier by value. The default is all zeros. Comparison and ordering go
 * lexicographically byte by byte, and the std::hash below lets it key unordered containers.
 */
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tilio {

// A 128-bit identifier. Text form is upper-case 8-4-4-4-12; parsing accepts either case.
class Uuid {
public:
    Uuid() = default;  // all zero
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    static Uuid random();  // version 4
    static std::optional<Uuid> parse(std::string_view text);

    std::string toString() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
    bool isNil() const;

    auto operator<=>(const Uuid&) const = default;
    bool operator==(const Uuid&) const = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace tilio

template <>
struct std::hash<tilio::Uuid> {
    std::size_t operator()(const tilio::Uuid& uuid) const noexcept {
        std::size_t h = 1469598103934665603ull;
        // Each byte is folded in turn, first xored into the hash and then multiplied, so equal
        // byte arrays always hash alike.
        for (auto b : uuid.bytes()) h = (h ^ b) * 1099511628211ull;
        return h;
    }
};
