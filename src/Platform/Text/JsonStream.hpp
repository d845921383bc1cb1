#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tilio {

// Streams JSON text into a string in the form JsonWriter writes: pretty-printed
// with two-space indentation and "key" : value, "/" escaped as "\/", doubles in
// the shortest form that reads back exactly, pretty empty containers on two
// lines ("[\n\n]"). The caller emits each object's keys in ascending byte order.
class JsonStream {
public:
    struct Options {
        bool prettyPrinted = true;
        bool escapeSlashes = true;
    };

    explicit JsonStream(std::string& out);
    JsonStream(std::string& out, Options options) : out_(out), options_(options) {}

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    void key(std::string_view name);
    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    void value(double number);
    void value(std::int64_t number);
    void value(std::uint64_t number);
    void value(bool flag);
    void null();
    template <typename T>
    void member(std::string_view name, const T& v) {
        key(name);
        value(v);
    }

    // Invalid UTF-8 is written as U+FFFD (file names on Linux may hold any bytes).
    static void appendString(std::string& out, std::string_view text, bool escapeSlashes = true);
    // A non-finite number is written as null.
    static void appendNumber(std::string& out, double number);

private:
    void separate();
    void beforeValue();
    void open(char bracket);
    void close(char bracket);

    std::string& out_;
    Options options_;
    int depth_ = 0;
    bool first_ = true;
    bool afterKey_ = false;
};

}  // namespace tilio
