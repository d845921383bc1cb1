#pragma once

#include <cstdint>
#include <optional>

#include "Platform/Date.hpp"

namespace tilio {

// A JSON number as the parser stored it, whatever the library; the rules for
// reading integers and dates from one live here so every decoder shares them.
struct JsonNumber {
    enum class Kind { none, signedInteger, unsignedInteger, real };
    Kind kind = Kind::none;
    std::int64_t signedValue = 0;
    std::uint64_t unsignedValue = 0;
    double realValue = 0;

    static JsonNumber signedInteger(std::int64_t n) { return {Kind::signedInteger, n, 0, 0}; }
    static JsonNumber unsignedInteger(std::uint64_t n) { return {Kind::unsignedInteger, 0, n, 0}; }
    static JsonNumber real(double d) { return {Kind::real, 0, 0, d}; }

    bool isNumber() const { return kind != Kind::none; }
    double asDouble() const;
    // Integers in range, and integral reals (3.0, 3e2); never 3.5.
    std::optional<std::int64_t> integer() const;
    // Seconds since the reference date; non-finite numbers are refused.
    std::optional<Date> date() const;
};

}  // namespace tilio
