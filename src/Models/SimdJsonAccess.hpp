/*
 * Adapts a parsed simdjson DOM to the access interface the generic decoders use: Value records
 * whether a key was found, Object lists an object's members once for repeated look-ups, and the
 * static functions test and read values. The readers call value_unsafe, so a caller must first
 * check a value's type with the matching is-function. Keys and elements refer into the parser's
 * document, which must stay alive while these are in use.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "Models/JsonNumber.hpp"

namespace tilio {

// How BasicJsonFields and LayoutDecoder see a parsed simdjson DOM document,
// with the same meaning as NlohmannJsonAccess: a key given twice reads as its
// last value.
struct SimdJsonAccess {
    class Value;
    class Object;

    // A default Value is absent, which is how find reports a missing key; a present Value may
    // still hold JSON null.
    class Value {
    public:
        Value() = default;
        explicit Value(simdjson::dom::element element) : element_(element), present_(true) {}
        explicit operator bool() const { return present_; }
        const simdjson::dom::element& element() const { return element_; }

    private:
        simdjson::dom::element element_;
        bool present_ = false;
    };

    // An object's members, listed once so that each look-up is a short scan
    // of keys already at hand rather than a walk of the parsed document.
    class Object {
    public:
        explicit Object(simdjson::dom::object object) {
            for (auto field : object) {
                // The first 24 members go into the fixed array and the rest into spill_, while
                // count_ counts every member.
                if (count_ < inlineCount)
                    inline_[count_] = {field.key, Value{field.value}};
                else
                    spill_.push_back({field.key, Value{field.value}});
                ++count_;
            }
        }
        // Scans from the last member back, spill_ before inline_, so a repeated key yields its
        // last value: with 30 members, a key at positions 2 and 27 finds the one at 27 in spill_.
        Value find(std::string_view key) const {
            for (std::size_t i = spill_.size(); i-- > 0;)
                if (spill_[i].key == key) return spill_[i].value;
            for (std::size_t i = std::min(count_, inlineCount); i-- > 0;)
                if (inline_[i].key == key) return inline_[i].value;
            return {};
        }

    private:
        struct Member {
            std::string_view key;
            Value value;
        };
        static constexpr std::size_t inlineCount = 24;
        std::array<Member, inlineCount> inline_{};
        std::vector<Member> spill_;
        std::size_t count_ = 0;
    };

    static Value root(simdjson::dom::element document) { return Value{document}; }
    static Value find(const Object& object, std::string_view key) { return object.find(key); }
    static bool isNull(const Value& value) { return value.element().is_null(); }
    static bool isObject(const Value& value) { return value.element().is_object(); }
    static Object object(const Value& value) { return Object{value.element().get_object().value_unsafe()}; }
    static bool isString(const Value& value) { return value.element().is_string(); }
    static std::string_view text(const Value& value) { return value.element().get_string().value_unsafe(); }
    static bool isBoolean(const Value& value) { return value.element().is_bool(); }
    static bool boolean(const Value& value) { return value.element().get_bool().value_unsafe(); }
    static JsonNumber number(const Value& value) {
        const auto& element = value.element();
        // Integers keep their signed or unsigned form; any other type, such as a string, gives a
        // default JsonNumber.
        switch (element.type()) {
            case simdjson::dom::element_type::INT64: return JsonNumber::signedInteger(element.get_int64().value_unsafe());
            case simdjson::dom::element_type::UINT64:
                return JsonNumber::unsignedInteger(element.get_uint64().value_unsafe());
            case simdjson::dom::element_type::DOUBLE: return JsonNumber::real(element.get_double().value_unsafe());
            default: return {};
        }
    }
    static bool isArray(const Value& value) { return value.element().is_array(); }
    static std::size_t size(const Value& value) { return value.element().get_array().value_unsafe().size(); }
    template <class Visit>
    static bool everyElement(const Value& value, Visit&& visit) {
        simdjson::dom::array array = value.element().get_array().value_unsafe();
        for (auto element : array)
            if (!visit(Value{element})) return false;
        return true;
    }
};

}  // namespace tilio
