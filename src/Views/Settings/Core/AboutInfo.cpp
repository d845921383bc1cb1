/*
 * Reads the About pane's name, version and build from an information dictionary, taking the first
 * listed key whose value is a string.
 */
#include "Views/Settings/Core/AboutInfo.hpp"

#include <initializer_list>

namespace tilio {

namespace {
std::string firstString(const PlistDictionary& info, std::initializer_list<const char*> keys, const char* fallback) {
    for (const char* key : keys) {
        auto found = info.find(key);
        if (found == info.end()) continue;
        // A key holding a value that is not a string is skipped, so a numeric CFBundleDisplayName
        // falls through to CFBundleName.
        if (const auto* text = found->second.get<std::string>()) return *text;
    }
    return fallback;
}
}  // namespace

AboutInfo AboutInfo::from(const PlistDictionary& info) {
    return {firstString(info, {"CFBundleDisplayName", "CFBundleName"}, "Tilio"),
            firstString(info, {"CFBundleShortVersionString"}, "1.0"), firstString(info, {"CFBundleVersion"}, "1")};
}

}  // namespace tilio
