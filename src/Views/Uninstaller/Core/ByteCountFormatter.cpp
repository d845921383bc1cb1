/*
 * Formats a byte count as short localized text: zero or less reads "Zero KB", below 1000 a
 * localized count of bytes, otherwise 1000-based units from KB to EB. The unit rises while the
 * value rounded to that unit's decimals would reach 1000, and decimalText prints it without
 * trailing zeros.
 */
#include "Views/Uninstaller/Core/ByteCountFormatter.hpp"

#include <array>
#include <cmath>
#include <cstdio>

#include "Support/TilioL10n.hpp"

namespace tilio {

namespace {

double roundedTo(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// The number rounded half away from zero to `decimals` places, without trailing zeros.
std::string decimalText(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, roundedTo(value, decimals));
    std::string text = buffer;
    // Trims only after a decimal point, so whole numbers such as "100" keep their zeros.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

}  // namespace

std::string ByteCountFormatter::string(std::int64_t byteCount, std::optional<std::string_view> language) {
    if (byteCount <= 0) return TilioL10n::localizedString("Zero KB", language);
    if (byteCount < 1000) {
        const std::string number = std::to_string(byteCount);
        return TilioL10n::localizedFormat(byteCount == 1 ? "%@ byte" : "%@ bytes", {number}, language);
    }
    struct Unit {
        const char* name;
        int decimals;
    };
    static constexpr std::array<Unit, 6> units{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
    double value = static_cast<double>(byteCount) / 1000.0;
    std::size_t unit = 0;
    // Move up while the rounded number would read 1000 or more.
    while (unit + 1 < units.size() && roundedTo(value, units[unit].decimals) >= 1000.0) {
        value /= 1000.0;
        ++unit;
    }
    return decimalText(value, units[unit].decimals) + " " + units[unit].name;
}

}  // namespace tilio
