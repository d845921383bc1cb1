/*
 * Each typed read looks the key up through required or optional, checks the JSON kind through
 * Access, and writes to its output only when the whole check passes. Every failing check goes
 * through fail, which keeps only the first message, so error() reports the earliest problem among
 * several reads on one object. dateValue and dateJson are static, so they convert dates in either
 * encoding without an object. The nlohmann form is instantiated in JsonFields.cpp and named
 * JsonFields.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Models/JsonDateEncoding.hpp"
#include "Models/JsonNumber.hpp"
#include "Models/NlohmannJsonAccess.hpp"
#include "Platform/Date.hpp"
#include "Platform/Files/Url.hpp"
#include "Platform/Uuid.hpp"

namespace tilio {

// Typed reads of the members of one decoded JSON object, for any JSON library
// that an Access type (see NlohmannJsonAccess) describes. A read that fails
// records why (the first failure wins) and returns false; absent and null
// are the same for optional members, both failures for required ones. A key
// given twice reads as its last value.
template <class Access>
class BasicJsonFields {
public:
    using Object = typename Access::Object;
    using Value = typename Access::Value;

    explicit BasicJsonFields(Object object) : object_(std::move(object)) {}

    bool string(std::string_view key, std::string& out) {
        Value value = required(key);
        // When the member is missing or null, required has already recorded the failure, so the
        // result is simply false.
        return value && readString(key, value, out);
    }
    bool string(std::string_view key, std::optional<std::string>& out) {
        Value value = optional(key);
        std::string text;
        if (value && !readString(key, value, text)) return false;
        // An absent or null member leaves out as it was; it is not reset to none.
        if (value) out = std::move(text);
        return true;
    }
    bool strings(std::string_view key, std::optional<std::vector<std::string>>& out) {
        Value value = optional(key);
        if (!value) return true;
        // A present member that is not an array fails, rather than being read as absent.
        if (!Access::isArray(value)) return fail(quoted(key) + " is not an array");
        std::vector<std::string> list;
        list.reserve(Access::size(value));
        bool allText = Access::everyElement(value, [&](Value element) {
            if (!Access::isString(element)) return false;
            list.emplace_back(Access::text(element));
            return true;
        });
        // On any non-string element the partly built list is discarded and out is left unchanged.
        if (!allText) return fail(quoted(key) + " holds a value that is not a string");
        out = std::move(list);
        return true;
    }
    bool boolean(std::string_view key, bool& out) {
        Value value = required(key);
        if (!value) return false;
        if (!Access::isBoolean(value)) return fail(quoted(key) + " is not true or false");
        out = Access::boolean(value);
        return true;
    }
    bool integer(std::string_view key, std::int64_t& out) {
        Value value = required(key);
        if (!value) return false;
        // Goes through JsonNumber::integer, so 3.0 and 3e2 are accepted, while 3.5 and 2^63 fail.
        auto n = Access::number(value).integer();
        if (!n) return fail(quoted(key) + " is not an integer");
        out = *n;
        return true;
    }
    bool uuid(std::string_view key, Uuid& out) {
        Value value = required(key);
        return value && readUuid(key, value, out);
    }
    bool uuid(std::string_view key, std::optional<Uuid>& out) {
        Value value = optional(key);
        Uuid id;
        if (value && !readUuid(key, value, id)) return false;
        if (value) out = id;
        return true;
    }
    bool date(std::string_view key, JsonDateEncoding encoding, Date& out) {
        Value value = required(key);
        return value && readDate(key, value, encoding, out);
    }
    bool date(std::string_view key, JsonDateEncoding encoding, std::optional<Date>& out) {
        Value value = optional(key);
        Date date;
        if (value && !readDate(key, value, encoding, date)) return false;
        if (value) out = date;
        return true;
    }
    bool url(std::string_view key, std::string& out) {
        if (!string(key, out)) return false;
        // The text has already been stored in out when the URL check fails.
        if (!Url::isValid(out)) return fail(quoted(key) + " is not a URL");
        return true;
    }
    // The member, or none when absent or null (recorded as a failure).
    Value required(std::string_view key) {
        Value value = Access::find(object_, key);
        // A missing member returns the empty Value that find gave. A null one is turned into an
        // empty Value explicitly, so callers can test both the same way.
        if (!value) {
            fail(quoted(key) + " is missing");
        } else if (Access::isNull(value)) {
            fail(quoted(key) + " is null");
            return Value{};
        }
        return value;
    }

    const std::string& error() const { return error_; }
    // Always returns false, so a read can end with `return fail(...)`.
    bool fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        return false;
    }

    static std::optional<Date> dateValue(Value value, JsonDateEncoding encoding) {
        if (encoding == JsonDateEncoding::iso8601) {
            // ISO 8601 dates must be JSON strings; the seconds encoding goes through
            // JsonNumber::date and accepts only finite numbers.
            if (!Access::isString(value)) return std::nullopt;
            return Date::parseIso8601(Access::text(value));
        }
        return Access::number(value).date();
    }
    static nlohmann::json dateJson(Date date, JsonDateEncoding encoding) {
        // The reverse of dateValue for the same encoding.
        if (encoding == JsonDateEncoding::iso8601) return date.iso8601();
        return date.timeIntervalSinceReferenceDate;
    }

private:
    // The key is wrapped in quotes as is, with no escaping.
    static std::string quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

    Value optional(std::string_view key) const {
        Value value = Access::find(object_, key);
        // Unlike required, it records no failure.
        if (!value || Access::isNull(value)) return Value{};
        return value;
    }
    bool readString(std::string_view key, Value value, std::string& out) {
        if (!Access::isString(value)) return fail(quoted(key) + " is not a string");
        out = Access::text(value);
        return true;
    }
    bool readUuid(std::string_view key, Value value, Uuid& out) {
        std::optional<Uuid> parsed;
        // A non-string value and a string that Uuid::parse rejects give the same message.
        if (Access::isString(value)) parsed = Uuid::parse(Access::text(value));
        if (!parsed) return fail(quoted(key) + " is not a UUID");
        out = *parsed;
        return true;
    }
    bool readDate(std::string_view key, Value value, JsonDateEncoding encoding, Date& out) {
        auto parsed = dateValue(value, encoding);
        if (!parsed) return fail(quoted(key) + " is not a date");
        out = *parsed;
        return true;
    }

    Object object_;
    std::string error_;
};

extern template class BasicJsonFields<NlohmannJsonAccess>;
using JsonFields = BasicJsonFields<NlohmannJsonAccess>;

}  // namespace tilio
