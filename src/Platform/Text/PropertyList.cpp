/*
 * Reads and writes property lists through libplist, converting between its node tree and
 * PlistValue. Parsing first removes a UTF-8 byte order mark and refuses empty input or input whose
 * length does not fit in 32 bits. Before libplist parses, binary input is walked by
 * BinaryGraphCheck, and any other input has its XML container nesting counted. Reader then
 * converts the tree recursively, keeping the first error it meets. Writing goes the other way
 * through toNode, with special construction for dates and for unsigned values above INT64_MAX.
 */
#include "Platform/Text/PropertyList.hpp"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Text/Utf8.hpp"

namespace tilio {

namespace {

// Selects binary parsing. Its size is also the lowest offset a binary object may have.
constexpr std::string_view binaryMagic = "bplist00";
constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";

// Owns a whole libplist tree, so it is freed on every return path once conversion ends.
struct NodeDeleter {
    void operator()(void* node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// For buffers libplist hands back to be released with free: the dictionary iterator and each key.
struct MallocDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Malloced = std::unique_ptr<T, MallocDeleter>;

// `text` with every malformed UTF-8 sequence (a bad lead byte and the
// continuation bytes after it) replaced by one U+FFFD.
std::string validUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t length = utf8SequenceLength(text, i)) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        out.append("\xEF\xBF\xBD");
        // The continuation bytes after a refused sequence are swallowed. For example, E2 82
        // followed by 'A' yields one U+FFFD and then "A", not two replacements.
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return out;
}

// Nesting depth of an XML list, counted on container tags; guards the
// parsers against stack exhaustion. Comments and CDATA may over-count, which
// only refuses pathological files.
bool xmlNestingWithin(std::string_view xml, int limit) {
    int depth = 0;
    for (std::size_t i = xml.find('<'); i != std::string_view::npos; i = xml.find('<', i + 1)) {
        std::string_view rest = xml.substr(i + 1);
        bool closing = !rest.empty() && rest.front() == '/';
        if (closing) rest.remove_prefix(1);
        // Only array and dict tags count. A tag closed as "<array/>" is empty and adds no depth.
        std::size_t nameLength = rest.starts_with("array") ? 5 : rest.starts_with("dict") ? 4 : 0;
        if (nameLength == 0) continue;
        std::size_t end = rest.find('>');
        // An unterminated tag ends the scan with no objection; libplist's XML reader then judges
        // the text.
        if (end == std::string_view::npos) break;
        if (closing) {
            // Stray closing tags cannot drive the depth below zero.
            depth = std::max(0, depth - 1);
        } else if (rest[end - 1] != '/') {
            if (++depth > limit) return false;
        }
    }
    return true;
}

// Walks the object graph of a binary list without building it: refuses
// cycles, nesting beyond `maxDepth`, graphs whose shared objects would expand
// past `maxObjects`, and containers it cannot read. A list whose trailer it
// cannot read is left to libplist, which refuses it as well.
class BinaryGraphCheck {
public:
    explicit BinaryGraphCheck(std::string_view bytes) : bytes_(bytes) {}

    std::optional<std::string> problem() {
        // Too short to hold the magic and the 32-byte trailer; libplist is left to refuse it.
        if (bytes_.size() < binaryMagic.size() + 32) return std::nullopt;
        std::size_t trailer = bytes_.size() - 32;
        // Trailer fields are read as big-endian integers at fixed offsets: offset width, reference
        // width, object count, top object and offset table position.
        offsetSize_ = byteAt(trailer + 6);
        refSize_ = byteAt(trailer + 7);
        std::uint64_t count = readInt(trailer + 8, 8);
        std::uint64_t top = readInt(trailer + 16, 8);
        offsetTable_ = readInt(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return std::nullopt;
        if (count == 0 || top >= count || offsetTable_ > trailer) return std::nullopt;
        // Every entry of the offset table lies before the trailer, so later table reads stay
        // inside the bytes. Dividing instead of multiplying avoids overflow.
        if (count > (trailer - offsetTable_) / offsetSize_) return std::nullopt;
        count_ = count;
        return walk(top);
    }

private:
    enum class Mark : std::uint8_t { unseen, open, done };

    std::uint8_t byteAt(std::size_t i) const { return static_cast<std::uint8_t>(bytes_[i]); }
    std::uint64_t readInt(std::size_t at, std::size_t size) const {
        std::uint64_t v = 0;
        for (std::size_t k = 0; k < size; ++k) v = (v << 8) | byteAt(at + k);
        return v;
    }

    // Children of object `index`, or nullopt when the object is not a
    // container. A container it cannot read sets `problem_`.
    std::optional<std::vector<std::uint64_t>> children(std::uint64_t index) const {
        // Callers only pass indexes below count_, so this read stays within the offset table.
        std::uint64_t offset = readInt(offsetTable_ + index * offsetSize_, offsetSize_);
        if (offset < binaryMagic.size() || offset >= offsetTable_) {
            problem_ = "the binary property list is damaged";
            return std::nullopt;
        }
        std::uint8_t marker = byteAt(offset);
        std::uint8_t type = marker >> 4;
        // Array, set and dictionary markers; every other object is a leaf.
        if (type != 0xA && type != 0xC && type != 0xD) return std::nullopt;
        auto length = readLength(offset);
        if (!length) {
            problem_ = "the binary property list is damaged";
            return std::nullopt;
        }
        auto [n, at] = *length;
        // A dictionary holds n key references followed by n value references.
        std::uint64_t refs = type == 0xD ? n * 2 : n;
        // Keeping n under the table position also keeps n * 2 from overflowing. The second test
        // keeps every reference inside the object area and caps what reserve allocates.
        if (n > offsetTable_ || refs > (offsetTable_ - at) / refSize_) {
            problem_ = "the binary property list is damaged";
            return std::nullopt;
        }
        std::vector<std::uint64_t> result;
        result.reserve(static_cast<std::size_t>(refs));
        for (std::uint64_t k = 0; k < refs; ++k) result.push_back(readInt(at + k * refSize_, refSize_));
        if (type == 0xD)
            for (std::uint64_t k = 0; k < n && !problem_; ++k) checkKey(result[static_cast<std::size_t>(k)]);
        return result;
    }

    // The element count after an object's marker and where its contents start.
    std::optional<std::pair<std::uint64_t, std::size_t>> readLength(std::size_t offset) const {
        std::uint64_t n = byteAt(offset) & 0x0F;
        std::size_t at = offset + 1;
        // A low nibble of 0xF means the count follows as an integer object. Its marker is 0x1X
        // with 2^X bytes, X at most 3. For example 0xAF 0x11 0x01 0x00 is an array of 256 elements
        // whose references start four bytes after the marker.
        if (n != 0x0F) return std::pair{n, at};
        if (at >= offsetTable_) return std::nullopt;
        std::uint8_t intMarker = byteAt(at);
        if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3) return std::nullopt;
        std::size_t size = std::size_t{1} << (intMarker & 0x0F);
        if (at + 1 + size > offsetTable_) return std::nullopt;
        return std::pair{readInt(at + 1, size), at + 1 + size};
    }

    // libplist aborts the process on a UTF-16 key holding a NUL character.
    void checkKey(std::uint64_t index) const {
        // Keys that are out of range, damaged or not UTF-16 strings (type 0x6) are skipped here.
        // The walk or libplist deals with them.
        if (index >= count_) return;
        std::uint64_t offset = readInt(offsetTable_ + index * offsetSize_, offsetSize_);
        if (offset < binaryMagic.size() || offset >= offsetTable_) return;
        if ((byteAt(offset) >> 4) != 0x6) return;
        auto length = readLength(offset);
        if (!length || length->first > (offsetTable_ - length->second) / 2) {
            problem_ = "the binary property list has a damaged key";
            return;
        }
        auto [units, at] = *length;
        // Each two-byte unit is tested for zero in both bytes.
        for (std::uint64_t u = 0; u < units; ++u) {
            if (byteAt(at + 2 * u) == 0 && byteAt(at + 2 * u + 1) == 0) {
                problem_ = "the binary property list has a key with a NUL character";
                return;
            }
        }
    }

    std::optional<std::string> walk(std::uint64_t top) {
        struct Frame {
            std::uint64_t index;
            std::vector<std::uint64_t> children;
            std::size_t next = 0;
            std::uint64_t total = 1;
        };
        // open marks objects on the current path, so meeting one again is a cycle. done marks
        // objects already counted, so each container is read once. expanded holds how many objects
        // a done object turns into once libplist copies shared references out into a tree.
        std::vector<Mark> marks(static_cast<std::size_t>(count_), Mark::unseen);
        std::vector<std::uint64_t> expanded(static_cast<std::size_t>(count_), 1);
        // An explicit stack instead of recursion, so a deep graph cannot exhaust the call stack
        // here.
        std::vector<Frame> stack;
        auto enter = [&](std::uint64_t index) -> std::optional<std::string> {
            if (index >= count_) return std::nullopt;  // keys and bad references: leaves here
            if (marks[index] == Mark::open) return std::string("the binary property list refers to itself");
            if (marks[index] == Mark::done) return std::nullopt;
            auto kids = children(index);
            if (problem_) return *problem_;
            // Leaves and empty containers are done at once. Their expanded count stays 1.
            if (!kids || kids->empty()) {
                marks[index] = Mark::done;
                return std::nullopt;
            }
            if (static_cast<int>(stack.size()) >= PropertyList::maxDepth)
                return std::string("the property list is nested too deeply");
            marks[index] = Mark::open;
            // frame.next is not advanced when a child is entered. It is advanced only when that
            // child's frame pops, or on the next pass once enter has marked the child done.
            stack.push_back(Frame{index, std::move(*kids)});
            return std::nullopt;
        };
        if (auto p = enter(top)) return p;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next < frame.children.size()) {
                std::uint64_t child = frame.children[frame.next];
                if (child < count_ && marks[child] == Mark::done) {
                    // A shared object adds its full expansion each time it is referenced. For
                    // example, if A refers twice to B and B holds three leaves, B totals 4 and A
                    // totals 1 + 4 + 4 = 9.
                    frame.total += expanded[child];
                    ++frame.next;
                } else if (child >= count_) {
                    // References past the object count are counted as one object and left to
                    // libplist.
                    frame.total += 1;
                    ++frame.next;
                } else if (auto p = enter(child)) {
                    return p;
                }
            } else {
                std::uint64_t total = frame.total;
                marks[frame.index] = Mark::done;
                expanded[frame.index] = total;
                stack.pop_back();
                // The top object is finished, and within the limits.
                if (stack.empty()) break;
                stack.back().total += total;
                ++stack.back().next;
            }
            // The innermost running total is checked after every step, so an oversized expansion
            // is refused before the walk ends.
            if (stack.back().total > PropertyList::maxObjects)
                return std::string("the binary property list expands to too many objects");
        }
        return std::nullopt;
    }

    std::string_view bytes_;
    std::size_t offsetSize_ = 0;
    std::size_t refSize_ = 0;
    std::uint64_t offsetTable_ = 0;
    std::uint64_t count_ = 0;
    // Mutable so the const readers can record a damaged container. enter stops the walk as soon as
    // it is set.
    mutable std::optional<std::string> problem_;
};

// libplist keeps integers as 64 bits plus a width: 8-byte values are signed,
// 16-byte ones unsigned. The width is not public, so a value with the top bit
// set is told apart by how libplist itself prints it.
bool printsNegative(plist_t node) {
    char* xml = nullptr;
    std::uint32_t length = 0;
    // If libplist gives back no text, the value is treated as not negative.
    plist_to_xml(node, &xml, &length);
    if (!xml) return false;
    bool negative = std::string_view(xml, length).find("<integer>-") != std::string_view::npos;
    plist_to_xml_free(xml);
    return negative;
}

class Reader {
public:
    std::optional<std::string> error;

    PlistValue convert(plist_t node, int depth) {
        // Once an error is recorded, every further call returns an empty value, and callers stop
        // looping.
        if (error) return {};
        if (depth > PropertyList::maxDepth) return fail("the property list is nested too deeply");
        switch (plist_get_node_type(node)) {
            case PLIST_BOOLEAN: {
                std::uint8_t b = 0;
                plist_get_bool_val(node, &b);
                return PlistValue(b != 0);
            }
            case PLIST_UINT: {
                std::uint64_t u = 0;
                plist_get_uint_val(node, &u);
                // An 8-byte value with the top bit set is a negative number held as its two's
                // complement. For example -1 arrives as 0xFFFFFFFFFFFFFFFF, prints as
                // "<integer>-1" and is returned as int64 -1. Values up to INT64_MAX always come
                // back as uint64.
                if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) && printsNegative(node))
                    return PlistValue(static_cast<std::int64_t>(u));
                return PlistValue(u);
            }
            case PLIST_REAL: {
                double d = 0;
                plist_get_real_val(node, &d);
                return PlistValue(d);
            }
            case PLIST_STRING: {
                // The copying getter asserts on embedded NUL characters; the pointer one does not.
                std::uint64_t length = 0;
                const char* text = plist_get_string_ptr(node, &length);
                return PlistValue(validUtf8(text ? std::string_view(text, length) : std::string_view()));
            }
            case PLIST_DATE: {
                std::int32_t seconds = 0, micro = 0;
                plist_get_date_val(node, &seconds, &micro);
                // libplist splits a negative time into a truncated second and a positive fraction.
                double fraction = std::abs(micro) / 1e6;
                // For example, -1.5 arrives as seconds -1 and micro 500000 and is rebuilt as -1 -
                // 0.5. Taking the absolute value also accepts a negative fraction.
                double value = seconds < 0 ? seconds - fraction : seconds + fraction;
                return PlistValue(PlistDate{value});
            }
            case PLIST_DATA: {
                std::uint64_t length = 0;
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(plist_get_data_ptr(node, &length));
                return PlistValue(bytes ? PlistData(bytes, bytes + length) : PlistData{});
            }
            case PLIST_UID: {
                std::uint64_t uid = 0;
                plist_get_uid_val(node, &uid);
                PlistDictionary reference;
                // A UID is represented as a one-entry dictionary under "CF$UID".
                reference.emplace("CF$UID", PlistValue(uid));
                return PlistValue(std::move(reference));
            }
            case PLIST_ARRAY: {
                PlistArray array;
                std::uint32_t size = plist_array_get_size(node);
                array.reserve(size);
                for (std::uint32_t i = 0; i < size && !error; ++i) {
                    plist_t item = plist_array_get_item(node, i);
                    if (!item) return fail("the property list has a damaged array");
                    array.push_back(convert(item, depth + 1));
                }
                return PlistValue(std::move(array));
            }
            case PLIST_DICT: {
                PlistDictionary dictionary;
                plist_dict_iter it = nullptr;
                plist_dict_new_iter(node, &it);
                // The iterator and each key are freed on every exit, including the early failure
                // returns.
                Malloced<void> ownedIterator(it);
                while (!error) {
                    char* key = nullptr;
                    plist_t item = nullptr;
                    plist_dict_next_item(node, it, &key, &item);
                    Malloced<char> ownedKey(key);
                    // No item means the iteration is finished.
                    if (!item) break;
                    if (!key) return fail("the property list has a dictionary entry without a key");
                    // Keys are repaired to valid UTF-8. If two keys repair to the same text, the
                    // later entry wins.
                    dictionary.insert_or_assign(validUtf8(key), convert(item, depth + 1));
                }
                return PlistValue(std::move(dictionary));
            }
            case PLIST_KEY:
            case PLIST_NONE:
                break;
        }
        return fail("the property list holds a value of no known type");
    }

private:
    // Keeps the first message only. Later failures on the way back up do not overwrite it.
    PlistValue fail(std::string message) {
        if (!error) error = std::move(message);
        return {};
    }
};

// Unsigned values above INT64_MAX can only be given their 16-byte width
// through the XML reader.
plist_t newUnsigned(std::uint64_t value) {
    // For example 2^63 becomes "<integer>9223372036854775808</integer>". If libplist cannot read
    // it, a plain uint node is used instead.
    std::string xml = "<plist><integer>" + std::to_string(value) + "</integer></plist>";
    plist_t node = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &node);
    return node ? node : plist_new_uint(value);
}

plist_t newDate(double seconds) {
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    // NaN becomes 0 and other values are clamped to the 32-bit seconds libplist stores. For
    // example 2.9999996 splits into 2 and a rounded 1000000 microseconds, which the next step
    // carries into 3 and 0. -1.5 becomes -1 and -500000.
    if (std::isnan(seconds)) seconds = 0;
    seconds = std::clamp(seconds, lowest, highest);
    double whole = std::trunc(seconds);
    auto micro = static_cast<std::int32_t>(std::lround((seconds - whole) * 1e6));
    if (micro >= 1000000 || micro <= -1000000) {
        whole += micro > 0 ? 1 : -1;
        micro = 0;
    }
    // The carry can push a clamped value one second past the 32-bit range, so it is clamped again.
    whole = std::clamp(whole, lowest, highest);
    return plist_new_date(static_cast<std::int32_t>(whole), micro);
}

// Builds the libplist tree; nullptr for an absent value.
plist_t toNode(const PlistValue& value) {
    struct Visitor {
        plist_t operator()(std::monostate) const { return nullptr; }
        plist_t operator()(bool b) const { return plist_new_bool(b ? 1 : 0); }
        // Negative values pass as their bit pattern into the signed 8-byte width. Reader's
        // PLIST_UINT case turns them back into negatives.
        plist_t operator()(std::int64_t i) const { return plist_new_uint(static_cast<std::uint64_t>(i)); }
        plist_t operator()(std::uint64_t u) const {
            return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                       ? newUnsigned(u)
                       : plist_new_uint(u);
        }
        plist_t operator()(double d) const { return plist_new_real(d); }
        plist_t operator()(const std::string& s) const { return plist_new_string(s.c_str()); }
        plist_t operator()(const PlistDate& d) const { return newDate(d.secondsSinceReferenceDate); }
        plist_t operator()(const PlistData& d) const {
            return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
        }
        plist_t operator()(const PlistArray& a) const {
            plist_t node = plist_new_array();
            for (const auto& item : a)
                if (plist_t child = toNode(item)) plist_array_append_item(node, child);
            return node;
        }
        plist_t operator()(const PlistDictionary& d) const {
            plist_t node = plist_new_dict();
            for (const auto& [key, item] : d)
                if (plist_t child = toNode(item)) plist_dict_set_item(node, key.c_str(), child);
            return node;
        }
    };
    return std::visit(Visitor{}, value.value);
}

// Integers as (negative, magnitude), so that both alternatives compare by value.
std::optional<std::pair<bool, std::uint64_t>> integerOf(const PlistValue& v) {
    if (auto* i = v.get<std::int64_t>())
        return std::pair{*i < 0, *i < 0 ? 0 - static_cast<std::uint64_t>(*i) : static_cast<std::uint64_t>(*i)};
    if (auto* u = v.get<std::uint64_t>()) return std::pair{false, *u};
    return std::nullopt;
}

}  // namespace

const PlistValue* PlistValue::find(const std::string& key) const {
    const auto* dictionary = get<PlistDictionary>();
    if (!dictionary) return nullptr;
    auto it = dictionary->find(key);
    return it == dictionary->end() ? nullptr : &it->second;
}

std::optional<std::string> PlistValue::stringFor(const std::string& key) const {
    const PlistValue* found = find(key);
    if (!found) return std::nullopt;
    if (const auto* s = found->get<std::string>()) return *s;
    return std::nullopt;
}

bool PlistValue::operator==(const PlistValue& other) const {
    auto a = integerOf(*this), b = integerOf(other);
    // If either side is an integer, both must be, and they are compared by sign and magnitude. So
    // uint64 5 equals int64 5, which Reader produces for the same number in different widths.
    if (a || b) return a && b && *a == *b;
    return value == other.value;
}

Result<PlistValue> PropertyList::parse(std::span<const std::uint8_t> bytes) {
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// GCC 12 at -O3 reports moving the finished value into the Result as a read
// of an uninitialised variant alternative; it is not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
Result<PlistValue> PropertyList::parse(std::string_view bytes) {
    using R = Result<PlistValue>;
    // The byte order mark is removed before the emptiness test, so a lone mark counts as empty.
    if (bytes.starts_with(utf8ByteOrderMark)) bytes.remove_prefix(utf8ByteOrderMark.size());
    if (bytes.empty()) return R::failure("the property list is empty");
    // libplist takes 32-bit lengths.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) return R::failure("the property list is too large");
    plist_t root = nullptr;
    // Anything not starting with the binary magic goes to the XML reader.
    if (bytes.starts_with(binaryMagic)) {
        if (auto problem = BinaryGraphCheck(bytes).problem()) return R::failure(*problem);
        plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
        if (!root) return R::failure("the binary property list is damaged or truncated");
    } else {
        if (!xmlNestingWithin(bytes, maxDepth)) return R::failure("the property list is nested too deeply");
        plist_from_xml(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
        if (!root) return R::failure("the property list is not valid XML or binary property-list data");
    }
    // Frees the tree once conversion ends, whether it succeeds or fails.
    Node owned(root);
    Reader reader;
    PlistValue value = reader.convert(root, 0);
    if (reader.error) return R::failure(*reader.error);
    return value;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

Result<PlistValue> PropertyList::readFile(const std::filesystem::path& path, std::size_t maxBytes) {
    auto bytes = AtomicFile::read(path, maxBytes);
    if (!bytes) return Result<PlistValue>::failure(bytes.error().message);
    auto parsed = parse(std::string_view(*bytes));
    // Read errors are passed on unchanged. Parse errors get the path in front of them.
    if (!parsed) return Result<PlistValue>::failure(path.string() + ": " + parsed.error().message);
    return parsed;
}

std::string PropertyList::toXml(const PlistValue& value) {
    Node root(toNode(value));
    // An absent value, or a tree libplist cannot print, yields an empty string.
    if (!root) return {};
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (!xml) return {};
    std::string result(xml, length);
    plist_to_xml_free(xml);
    return result;
}

std::vector<std::uint8_t> PropertyList::toBinary(const PlistValue& value) {
    Node root(toNode(value));
    // An absent value, or a tree libplist cannot encode, yields no bytes.
    if (!root) return {};
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root.get(), &bytes, &length);
    if (!bytes) return {};
    auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
    std::vector<std::uint8_t> result(begin, begin + length);
    plist_to_bin_free(bytes);
    return result;
}

}  // namespace tilio
