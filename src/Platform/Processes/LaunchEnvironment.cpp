#include "Platform/Processes/LaunchEnvironment.hpp"

#include "Platform/Text/Base64.hpp"

namespace tilio {

// The entries, each ended by a NUL, in Base64: an environment value holds any byte but NUL.
std::string LaunchEnvironment::carrier(const std::vector<std::string>& entries) {
    std::string joined;
    for (const auto& entry : entries) joined.append(entry).push_back('\0');
    return std::string(carrierName) + "=" + Base64::encode(joined);
}

bool LaunchEnvironment::isCarrier(std::string_view entry) {
    return entry.starts_with(carrierName) && entry.size() > carrierName.size() && entry[carrierName.size()] == '=';
}

std::vector<std::string> LaunchEnvironment::carried(const char* const* environment) {
    std::vector<std::string> entries;
    for (const char* const* entry = environment; *entry; ++entry) {
        const std::string_view text(*entry);
        if (!isCarrier(text)) continue;
        const auto joined = Base64::decode(text.substr(carrierName.size() + 1));
        if (!joined) return entries;
        std::string_view rest(*joined);
        while (!rest.empty()) {
            const auto end = rest.find('\0');
            if (end > 0) entries.emplace_back(rest.substr(0, end));
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
        return entries;
    }
    return entries;
}

std::vector<std::string> LaunchEnvironment::forApplications(const char* const* environment) {
    std::vector<std::string> entries;
    for (const char* const* entry = environment; *entry; ++entry)
        if (!isCarrier(*entry)) entries.emplace_back(*entry);
    for (auto& entry : carried(environment)) entries.push_back(std::move(entry));
    return entries;
}

}  // namespace tilio
