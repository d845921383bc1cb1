#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Date.hpp"
#include "Platform/Uuid.hpp"

namespace tilio {

// Folds field hashes in order: an optional as its presence then its value,
// a list as its length then its elements. Values equal under == hash equal
// (a date of -0 seconds hashes as +0).
class HashCombiner {
public:
    template <typename T>
    void add(const T& value) {
        mix(std::hash<T>{}(value));
    }
    void add(const Date& date) {
        double seconds = date.timeIntervalSinceReferenceDate;
        add(seconds == 0 ? 0.0 : seconds);
    }
    template <typename T>
    void add(const std::optional<T>& value) {
        add(value.has_value());
        if (value) add(*value);
    }
    template <typename T>
    void add(const std::vector<T>& list) {
        add(list.size());
        for (const auto& element : list) add(element);
    }
    std::size_t value() const { return static_cast<std::size_t>(state_); }

private:
    void mix(std::size_t h) {
        std::uint64_t x = state_ ^ (static_cast<std::uint64_t>(h) + 0x9E3779B97F4A7C15ull + (state_ << 6) + (state_ >> 2));
        x ^= x >> 31;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 27;
        state_ = x;
    }
    std::uint64_t state_ = 0x84222325CBF29CE4ull;
};

}  // namespace tilio
