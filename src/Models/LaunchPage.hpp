#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Models/LaunchItem.hpp"
#include "Platform/Result.hpp"
#include "Platform/Uuid.hpp"

namespace tilio {

class JsonStream;

// One page of the grid: root items, folders and folder members together.
struct LaunchPage {
    // Visible root items a page holds at most: 7 × 5.
    static constexpr std::size_t capacity = 35;

    Uuid id;
    std::int64_t sortIndex = 0;
    std::vector<LaunchItem> items;

    // Visible items without a parent, stably sorted by sortIndex.
    std::vector<LaunchItem> rootItems() const;

    bool operator==(const LaunchPage&) const = default;

    // {"id", "items", "sortIndex"}; decoding fails when any item fails.
    nlohmann::json toJson(JsonDateEncoding dates) const;
    static Result<LaunchPage> fromJson(const nlohmann::json& object, JsonDateEncoding dates);
    void writeJson(JsonStream& stream, JsonDateEncoding dates) const;
};

}  // namespace tilio

template <>
struct std::hash<tilio::LaunchPage> {
    std::size_t operator()(const tilio::LaunchPage& page) const noexcept;
};
