#include "Models/JsonFields.hpp"

#include <cmath>

#include "Platform/Url.hpp"

namespace tilio {

namespace {
std::string quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }
}  // namespace

bool JsonFields::fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
}

const nlohmann::json* JsonFields::optional(std::string_view key) const {
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return nullptr;
    return &*it;
}

const nlohmann::json* JsonFields::required(std::string_view key) {
    const nlohmann::json* value = optional(key);
    if (!value) fail(quoted(key) + (object_.contains(key) ? " is null" : " is missing"));
    return value;
}

bool JsonFields::string(std::string_view key, std::string& out) {
    const nlohmann::json* value = required(key);
    if (!value) return false;
    if (!value->is_string()) return fail(quoted(key) + " is not a string");
    out = value->get_ref<const std::string&>();
    return true;
}

bool JsonFields::string(std::string_view key, std::optional<std::string>& out) {
    const nlohmann::json* value = optional(key);
    if (!value) return true;
    if (!value->is_string()) return fail(quoted(key) + " is not a string");
    out = value->get_ref<const std::string&>();
    return true;
}

bool JsonFields::strings(std::string_view key, std::optional<std::vector<std::string>>& out) {
    const nlohmann::json* value = optional(key);
    if (!value) return true;
    if (!value->is_array()) return fail(quoted(key) + " is not an array");
    std::vector<std::string> list;
    list.reserve(value->size());
    for (const auto& element : *value) {
        if (!element.is_string()) return fail(quoted(key) + " holds a value that is not a string");
        list.push_back(element.get_ref<const std::string&>());
    }
    out = std::move(list);
    return true;
}

bool JsonFields::boolean(std::string_view key, bool& out) {
    const nlohmann::json* value = required(key);
    if (!value) return false;
    if (!value->is_boolean()) return fail(quoted(key) + " is not true or false");
    out = value->get<bool>();
    return true;
}

std::optional<std::int64_t> JsonFields::integerValue(const nlohmann::json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (value.is_number_float()) {
        // 3.0 or 3e2 name an integer; 3.5 does not.
        double d = value.get<double>();
        if (!std::isfinite(d) || d != std::trunc(d) || d < -0x1p63 || d >= 0x1p63) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

bool JsonFields::integer(std::string_view key, std::int64_t& out) {
    const nlohmann::json* value = required(key);
    if (!value) return false;
    auto n = integerValue(*value);
    if (!n) return fail(quoted(key) + " is not an integer");
    out = *n;
    return true;
}

bool JsonFields::uuid(std::string_view key, Uuid& out) {
    const nlohmann::json* value = required(key);
    if (!value) return false;
    std::optional<Uuid> parsed;
    if (value->is_string()) parsed = Uuid::parse(value->get_ref<const std::string&>());
    if (!parsed) return fail(quoted(key) + " is not a UUID");
    out = *parsed;
    return true;
}

bool JsonFields::uuid(std::string_view key, std::optional<Uuid>& out) {
    if (!optional(key)) return true;
    Uuid value;
    if (!uuid(key, value)) return false;
    out = value;
    return true;
}

std::optional<Date> JsonFields::dateValue(const nlohmann::json& value, JsonDateEncoding encoding) {
    if (encoding == JsonDateEncoding::iso8601) {
        if (!value.is_string()) return std::nullopt;
        return Date::parseIso8601(value.get_ref<const std::string&>());
    }
    if (!value.is_number()) return std::nullopt;
    double seconds = value.get<double>();
    if (!std::isfinite(seconds)) return std::nullopt;
    return Date{seconds};
}

nlohmann::json JsonFields::dateJson(Date date, JsonDateEncoding encoding) {
    if (encoding == JsonDateEncoding::iso8601) return date.iso8601();
    return date.timeIntervalSinceReferenceDate;
}

bool JsonFields::date(std::string_view key, JsonDateEncoding encoding, Date& out) {
    const nlohmann::json* value = required(key);
    if (!value) return false;
    auto parsed = dateValue(*value, encoding);
    if (!parsed) return fail(quoted(key) + " is not a date");
    out = *parsed;
    return true;
}

bool JsonFields::date(std::string_view key, JsonDateEncoding encoding, std::optional<Date>& out) {
    if (!optional(key)) return true;
    Date value;
    if (!date(key, encoding, value)) return false;
    out = value;
    return true;
}

bool JsonFields::url(std::string_view key, std::string& out) {
    if (!string(key, out)) return false;
    if (!Url::isValid(out)) return fail(quoted(key) + " is not a URL");
    return true;
}

}  // namespace tilio
