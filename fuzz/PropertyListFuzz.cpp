/*
 * Parses any bytes as a property list; on success writes it as binary, parses that again, and
 * writes it as XML, checking only that nothing crashes.
 */
#include <cstddef>
#include <cstdint>
#include <span>

#include "Platform/Text/PropertyList.hpp"

// Any bytes: parse, and write back whatever parsed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parsed = tilio::PropertyList::parse(std::span<const std::uint8_t>(data, size));
    if (parsed.ok()) {
        auto binary = tilio::PropertyList::toBinary(*parsed);
        auto again = tilio::PropertyList::parse(binary);
        (void)again;
        (void)tilio::PropertyList::toXml(*parsed);
    }
    return 0;
}
