#include "Platform/Processes/ToolMessageLog.hpp"

#include "Platform/Text/TextServices.hpp"

namespace tilio {

std::string ToolMessageLog::quoted(std::string_view text) {
    // Trimming a long text only needs its start, and a little more to see where its blanks end.
    const bool longer = text.size() > maxQuotedBytes + 64;
    std::string said = TextServices::trimmed(longer ? text.substr(0, maxQuotedBytes + 64) : text);
    if (said.size() <= maxQuotedBytes && !longer) return said;
    if (said.size() <= maxQuotedBytes) return said + "…";
    std::size_t cut = maxQuotedBytes;
    while (cut > 0 && (static_cast<unsigned char>(said[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    return said.substr(0, cut) + "…";
}

}  // namespace tilio
