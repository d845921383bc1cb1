#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Platform/Result.hpp"

namespace tilio {

struct PlistValue;
using PlistArray = std::vector<PlistValue>;
using PlistDictionary = std::map<std::string, PlistValue>;
using PlistData = std::vector<std::uint8_t>;

// Seconds since 2001-01-01 00:00:00 UTC, the property-list epoch. Files keep
// whole seconds (XML) or microseconds (binary), from 1933 to 2069.
struct PlistDate {
    double secondsSinceReferenceDate = 0;
    bool operator==(const PlistDate&) const = default;
};

// One property-list value. Absent values are std::monostate. Integers are
// std::int64_t; only values above INT64_MAX are held as std::uint64_t.
// Strings are always valid UTF-8 after parsing.
struct PlistValue {
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, PlistDate, PlistData,
                                 PlistArray, PlistDictionary, std::uint64_t>;
    Storage value;

    PlistValue() = default;
    PlistValue(bool v) : value(v) {}
    PlistValue(int v) : value(static_cast<std::int64_t>(v)) {}
    PlistValue(std::int64_t v) : value(v) {}
    PlistValue(std::uint64_t v)
        : value(v <= static_cast<std::uint64_t>(INT64_MAX) ? Storage(static_cast<std::int64_t>(v)) : Storage(v)) {}
    PlistValue(double v) : value(v) {}
    PlistValue(const char* v) : value(std::string(v)) {}
    PlistValue(std::string v) : value(std::move(v)) {}
    PlistValue(PlistDate v) : value(v) {}
    PlistValue(PlistData v) : value(std::move(v)) {}
    PlistValue(PlistArray v) : value(std::move(v)) {}
    PlistValue(PlistDictionary v) : value(std::move(v)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(value); }
    template <typename T>
    const T* get() const { return std::get_if<T>(&value); }
    template <typename T>
    T* get() { return std::get_if<T>(&value); }

    // Looks up a key when this is a dictionary.
    const PlistValue* find(const std::string& key) const;
    std::optional<std::string> stringFor(const std::string& key) const;

    // Integers compare by value whichever alternative holds them.
    bool operator==(const PlistValue& other) const;
};

// Reading and writing property lists (XML and binary) through libplist.
// Parsing never throws: damaged, truncated, cyclic, too deeply nested or
// explosively shared input gives an error. A UID (keyed archives) reads as
// the dictionary {"CF$UID": n}.
class PropertyList {
public:
    static constexpr std::size_t defaultMaxBytes = 8 * 1024 * 1024;
    static constexpr int maxDepth = 512;
    // Objects a binary list may expand to when shared objects are counted at every use.
    static constexpr std::size_t maxObjects = 1'000'000;

    // Parses XML (UTF-8, with or without a byte-order mark) or binary property-list bytes.
    static Result<PlistValue> parse(std::span<const std::uint8_t> bytes);
    static Result<PlistValue> parse(std::string_view bytes);
    // Reads and parses a file, refusing files larger than `maxBytes`.
    static Result<PlistValue> readFile(const std::filesystem::path& path, std::size_t maxBytes = defaultMaxBytes);
    // Absent values are left out of arrays and dictionaries; an absent root gives empty output.
    static std::string toXml(const PlistValue& value);
    static std::vector<std::uint8_t> toBinary(const PlistValue& value);
};

}  // namespace tilio
