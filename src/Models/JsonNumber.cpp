/*
 * Converts a stored JSON number to a double, to a 64-bit signed integer when the value is exactly
 * one, or to a Date in seconds. The none kind gives 0 or none.
 */
#include "Models/JsonNumber.hpp"

#include <cmath>

namespace tilio {

double JsonNumber::asDouble() const {
    switch (kind) {
        case Kind::signedInteger: return static_cast<double>(signedValue);
        case Kind::unsignedInteger: return static_cast<double>(unsignedValue);
        case Kind::real: return realValue;
        case Kind::none: break;
    }
    return 0;
}

std::optional<std::int64_t> JsonNumber::integer() const {
    switch (kind) {
        case Kind::signedInteger: return signedValue;
        case Kind::unsignedInteger:
            // An unsigned value above INT64_MAX, such as 2^63, has no int64 form.
            if (unsignedValue > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
            return static_cast<std::int64_t>(unsignedValue);
        case Kind::real:
            // Only finite whole values in [-2^63, 2^63) are accepted. -2^63 is exactly INT64_MIN,
            // while 2^63 is one past INT64_MAX, so the cast stays in range.
            if (!std::isfinite(realValue) || realValue != std::trunc(realValue) || realValue < -0x1p63 ||
                realValue >= 0x1p63)
                return std::nullopt;
            return static_cast<std::int64_t>(realValue);
        case Kind::none: break;
    }
    return std::nullopt;
}

std::optional<Date> JsonNumber::date() const {
    if (!isNumber()) return std::nullopt;
    double seconds = asDouble();
    if (!std::isfinite(seconds)) return std::nullopt;
    return Date{seconds};
}

}  // namespace tilio
