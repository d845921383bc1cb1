#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Models/JsonDateEncoding.hpp"
#include "Models/LaunchItemKind.hpp"
#include "Platform/Date.hpp"
#include "Platform/Result.hpp"
#include "Platform/Uuid.hpp"

namespace tilio {

class JsonStream;

// One entry of the launcher: an application, or a folder grouping applications.
// Field order is the order of equality, hashing and encoding.
struct LaunchItem {
    Uuid id;
    LaunchItemKind kind = LaunchItemKind::application;
    std::string displayName;
    std::string subtitle;
    std::string url;  // absolute URL text
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> bundleName;
    std::optional<std::vector<std::string>> localizedDisplayNames;
    std::optional<std::string> applicationCategory;
    std::optional<std::string> version;
    std::optional<std::string> customDisplayName;
    std::string sourcePath;
    bool isHidden = false;
    std::int64_t sortIndex = 0;
    Date addedAt;
    std::optional<Date> lastOpenedAt;
    std::int64_t openCount = 0;
    std::optional<Uuid> parentID;

    bool operator==(const LaunchItem&) const = default;

    // The JSON object: keys are the field names, absent optionals have no key.
    nlohmann::json toJson(JsonDateEncoding dates) const;
    // Fails on a missing or null required key, a value of the wrong JSON type
    // (a fractional number for an integer included), an unknown kind, a
    // malformed UUID, URL or date. Unknown keys are ignored; null optionals are absent.
    static Result<LaunchItem> fromJson(const nlohmann::json& object, JsonDateEncoding dates);
    // The same object as toJson(), streamed.
    void writeJson(JsonStream& stream, JsonDateEncoding dates) const;
};

}  // namespace tilio

template <>
struct std::hash<tilio::LaunchItem> {
    std::size_t operator()(const tilio::LaunchItem& item) const noexcept;
};
