#pragma once

#include <string>

#include "Platform/Text/PropertyList.hpp"

namespace tilio {

// What the About pane shows of an information dictionary: only string values
// count, each falling back to the next choice.
struct AboutInfo {
    std::string appName;      // "CFBundleDisplayName", "CFBundleName", else "Tilio"
    std::string appVersion;   // "CFBundleShortVersionString", else "1.0"
    std::string buildNumber;  // "CFBundleVersion", else "1"

    static AboutInfo from(const PlistDictionary& info);
};

}  // namespace tilio
