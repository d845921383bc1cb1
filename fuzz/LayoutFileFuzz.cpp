#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Models/TilioData.hpp"

// Any bytes as a layout file, in both date forms. The fast reader must agree
// with nlohmann's reading on every input: the same layout or the same error.
// Whatever decodes must write out and read back to the same layout, and write
// the same bytes again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (auto dates : {tilio::JsonDateEncoding::secondsSinceReferenceDate, tilio::JsonDateEncoding::iso8601}) {
        auto decoded = tilio::TilioData::decode(bytes, dates);
        auto reference = tilio::TilioData::decodeSlowly(bytes, dates);
        if (decoded.ok() != reference.ok()) std::abort();
        if (!decoded) {
            if (decoded.error().message != reference.error().message) std::abort();
            continue;
        }
        if (!(*decoded == *reference)) std::abort();
        for (const auto& page : decoded->pages) (void)page.rootItems();
        const std::string written = decoded->encode(dates);
        auto again = tilio::TilioData::decode(written, dates);
        if (!again) std::abort();
        // Text that was not UTF-8 cannot have decoded, so the layout survives unchanged.
        if (!(*again == *decoded)) std::abort();
        if (again->encode(dates) != written) std::abort();
    }
    return 0;
}
