#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tilio {

// Writes JSON the way the platform's encoder does for our files: optionally
// pretty-printed with two-space indentation and "key" : value, keys sorted,
// "/" escaped as "\/", doubles in the shortest form that reads back exactly.
class JsonWriter {
public:
    struct Options {
        bool prettyPrinted = true;
        bool sortedKeys = true;
        bool escapeSlashes = true;
    };
    static std::string write(const nlohmann::json& value, Options options);
    static std::string write(const nlohmann::json& value) { return write(value, Options{}); }
};

}  // namespace tilio
