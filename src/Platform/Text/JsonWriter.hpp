#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tilio {

// Writes JSON the way the platform's encoder does for our files: optionally
// pretty-printed with two-space indentation and "key" : value, keys in
// ascending byte order of their UTF-8 text, "/" escaped as "\/", doubles in
// the shortest form that reads back exactly. Pretty-printed empty containers
// keep their two line breaks ("[\n\n]"). Output never ends with a line break.
// Invalid UTF-8 in a string is written as U+FFFD; a non-finite double as null.
// JsonStream writes the same text without building a document first.
class JsonWriter {
public:
    struct Options {
        bool prettyPrinted = true;
        bool sortedKeys = true;  // always the case: objects keep their members in key order
        bool escapeSlashes = true;
    };
    static std::string write(const nlohmann::json& value, Options options);
    static std::string write(const nlohmann::json& value) { return write(value, Options{}); }
};

}  // namespace tilio
