#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Models/JsonNumber.hpp"

namespace tilio {

// How BasicJsonFields and LayoutDecoder see a parsed nlohmann document.
// A Value is a pointer: null when a member is absent.
struct NlohmannJsonAccess {
    using Object = const nlohmann::json&;
    using Value = const nlohmann::json*;

    static Value root(const nlohmann::json& document) { return &document; }
    static Value find(Object object, std::string_view key) {
        auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    }
    static bool isNull(Value value) { return value->is_null(); }
    static bool isObject(Value value) { return value->is_object(); }
    static Object object(Value value) { return *value; }
    static bool isString(Value value) { return value->is_string(); }
    static std::string_view text(Value value) { return value->get_ref<const std::string&>(); }
    static bool isBoolean(Value value) { return value->is_boolean(); }
    static bool boolean(Value value) { return value->get<bool>(); }
    static JsonNumber number(Value value) {
        if (value->is_number_unsigned()) return JsonNumber::unsignedInteger(value->get<std::uint64_t>());
        if (value->is_number_integer()) return JsonNumber::signedInteger(value->get<std::int64_t>());
        if (value->is_number_float()) return JsonNumber::real(value->get<double>());
        return {};
    }
    static bool isArray(Value value) { return value->is_array(); }
    static std::size_t size(Value value) { return value->size(); }
    // Calls visit with each element in order until it returns false; true when all passed.
    template <class Visit>
    static bool everyElement(Value value, Visit&& visit) {
        for (const auto& element : *value)
            if (!visit(Value{&element})) return false;
        return true;
    }
};

}  // namespace tilio
