#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tilio {

// The environment an application opened from the panel starts with. The program leaves the
// toolkit's settings that could load code of the starter's choosing out of its own start (see
// ForeignCodeSettings), and carries the variables it left out in one entry of its own, which
// neither the toolkit nor the privileged helper's check reads. An application gets the
// program's environment without that entry and with what it carries, byte for byte: the
// environment the program was started with.
class LaunchEnvironment {
public:
    static constexpr std::string_view carrierName = "TILIO_HANDED_BACK_ENVIRONMENT";

    // The entry ("NAME=value") that carries `entries`.
    static std::string carrier(const std::vector<std::string>& entries);
    static bool isCarrier(std::string_view entry);
    // What the first carrier among `environment` (NULL-ended, as `environ`) carries, in order;
    // nothing when there is none or it cannot be read.
    static std::vector<std::string> carried(const char* const* environment);
    // `environment` without carriers, then what the first carrier carries.
    static std::vector<std::string> forApplications(const char* const* environment);
};

}  // namespace tilio
