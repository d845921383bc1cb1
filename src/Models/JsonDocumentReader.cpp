#include "Models/JsonDocumentReader.hpp"

#include <mutex>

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

}  // namespace

void JsonDocumentReader::withParser(std::size_t bytes, const std::function<void(simdjson::dom::parser&)>& parse) {
    KeptParser& kept = keptParser();
    std::unique_lock lock(kept.lock, std::try_to_lock);
    if (lock && bytes <= keptParserBytes) return parse(kept.parser);
    if (lock) lock.unlock();
    simdjson::dom::parser parser;
    parse(parser);
}

}  // namespace tilio
