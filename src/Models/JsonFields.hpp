#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Models/JsonDateEncoding.hpp"
#include "Platform/Date.hpp"
#include "Platform/Uuid.hpp"

namespace tilio {

// Typed reads of the members of one decoded JSON object. A read that fails
// records why (the first failure wins) and returns false; absent and null
// are the same for optional members, both failures for required ones.
class JsonFields {
public:
    explicit JsonFields(const nlohmann::json& object) : object_(object) {}

    bool string(std::string_view key, std::string& out);
    bool string(std::string_view key, std::optional<std::string>& out);
    bool strings(std::string_view key, std::optional<std::vector<std::string>>& out);
    bool boolean(std::string_view key, bool& out);
    bool integer(std::string_view key, std::int64_t& out);
    bool uuid(std::string_view key, Uuid& out);
    bool uuid(std::string_view key, std::optional<Uuid>& out);
    bool date(std::string_view key, JsonDateEncoding encoding, Date& out);
    bool date(std::string_view key, JsonDateEncoding encoding, std::optional<Date>& out);
    bool url(std::string_view key, std::string& out);
    // The member, or null when absent or null (recorded as a failure).
    const nlohmann::json* required(std::string_view key);

    const std::string& error() const { return error_; }
    bool fail(std::string message);

    static std::optional<std::int64_t> integerValue(const nlohmann::json& value);
    static std::optional<Date> dateValue(const nlohmann::json& value, JsonDateEncoding encoding);
    static nlohmann::json dateJson(Date date, JsonDateEncoding encoding);

private:
    const nlohmann::json* optional(std::string_view key) const;

    const nlohmann::json& object_;
    std::string error_;
};

}  // namespace tilio
