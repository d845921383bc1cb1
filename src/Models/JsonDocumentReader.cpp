#include "Models/JsonDocumentReader.hpp"

#include <cstdint>
#include <mutex>

#include "Platform/Memory/ScratchArena.hpp"

namespace tilio {

namespace {

// The parser's buffers (many times the text's size) are kept for the next
// document: allocating and touching them afresh costs more than the parse,
// and a backup import reads the backup and then the layout it wrote. A
// document larger than a layout file may be (only a backup can be) gets a
// parser of its own.
constexpr std::size_t keptParserBytes = 64 * 1024 * 1024;

struct KeptParser {
    std::mutex lock;
    simdjson::dom::parser parser;
};
KeptParser& keptParser() {
    static KeptParser kept;
    return kept;
}

// The sizes simdjson gives its three large buffers for a capacity (in bytes of text).
std::size_t roundUp64(std::size_t n) { return (n + 63) / 64 * 64; }
std::size_t capacityFor(std::size_t textBytes) {
    return std::max<std::size_t>(textBytes, simdjson::dom::MINIMAL_DOCUMENT_CAPACITY);
}
std::size_t structuralCount(std::size_t capacity) { return roundUp64(capacity) + 2 + 7; }
std::size_t tapeCount(std::size_t capacity) { return roundUp64(capacity + 3); }
std::size_t stringBytes(std::size_t capacity) { return roundUp64(5 * capacity / 3 + simdjson::SIMDJSON_PADDING); }

// A parser whose stage buffers, the memory a parse touches most, lie in an
// arena. simdjson allocates them itself, so once it has, they are swapped for
// arena blocks of the same sizes, and taken back out before the parser is
// destroyed. The capacity is set up front, so a parse never reallocates them.
class ArenaParser {
public:
    ArenaParser(ScratchArena& arena, std::size_t textBytes) {
        const std::size_t capacity = capacityFor(textBytes);
        if (parser_.allocate(capacity) != simdjson::SUCCESS || parser_.doc.allocate(capacity) != simdjson::SUCCESS)
            return;
        auto* strings = arena.allocate<std::uint8_t>(stringBytes(capacity));
        auto* structurals = arena.allocate<std::uint32_t>(structuralCount(capacity));
        auto* tape = arena.allocate<std::uint64_t>(tapeCount(capacity));
        if (!strings || !structurals || !tape) return;
        parser_.doc.string_buf.reset(strings);
        parser_.implementation->structural_indexes.reset(structurals);
        parser_.doc.tape.reset(tape);
        inArena_ = true;
    }
    ~ArenaParser() {
        if (!inArena_) return;
        (void)parser_.doc.string_buf.release();
        (void)parser_.implementation->structural_indexes.release();
        (void)parser_.doc.tape.release();
    }
    ArenaParser(const ArenaParser&) = delete;
    ArenaParser& operator=(const ArenaParser&) = delete;

    bool inArena() const { return inArena_; }
    simdjson::dom::parser& parser() { return parser_; }

private:
    simdjson::dom::parser parser_;
    bool inArena_ = false;
};

}  // namespace

std::size_t JsonDocumentReader::parserArenaBytes(std::size_t textBytes) {
    const std::size_t capacity = capacityFor(textBytes);
    return stringBytes(capacity) + structuralCount(capacity) * sizeof(std::uint32_t) +
           tapeCount(capacity) * sizeof(std::uint64_t) + 3 * 64;
}

void JsonDocumentReader::withParser(std::size_t bytes, ScratchArena* arena,
                                    const std::function<void(simdjson::dom::parser&)>& parse) {
    if (arena) {
        ArenaParser inArena(*arena, bytes);
        if (inArena.inArena()) return parse(inArena.parser());
    }
    KeptParser& kept = keptParser();
    std::unique_lock lock(kept.lock, std::try_to_lock);
    if (lock && bytes <= keptParserBytes) return parse(kept.parser);
    if (lock) lock.unlock();
    simdjson::dom::parser parser;
    parse(parser);
}

void JsonDocumentReader::releaseKeptParser() {
    KeptParser& kept = keptParser();
    std::unique_lock lock(kept.lock, std::try_to_lock);
    if (lock) kept.parser = simdjson::dom::parser();
}

}  // namespace tilio
