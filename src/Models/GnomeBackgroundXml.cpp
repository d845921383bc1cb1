#include "Models/GnomeBackgroundXml.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

#include "Models/PictureSizeChoice.hpp"
#include "Platform/Text/Utf8.hpp"

namespace tilio {

namespace {

// Only the four XML whitespace characters count; unlike std::isspace it does not depend on the
// locale, and it never treats a vertical tab or form feed as space.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Returns a view into the same text, so the result is valid only as long as that text is.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Text with the predefined entities and character references decoded; none
// when it refers to anything else.
std::optional<std::string> decoded(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        if (raw[i] != '&') {
            out += raw[i++];
            continue;
        }
        // A reference runs from '&' to the next ';'. A bare '&' with no ';' after it, or with more
        // than 16 characters before the ';', makes the whole text invalid.
        const std::size_t end = raw.find(';', i);
        if (end == std::string_view::npos || end - i > 16) return std::nullopt;
        const std::string_view name = raw.substr(i + 1, end - i - 1);
        i = end + 1;
        static constexpr std::pair<std::string_view, char> named[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        bool known = false;
        // All five names are compared; at most one can match.
        for (const auto& [entity, character] : named)
            if (name == entity) {
                out += character;
                known = true;
            }
        if (known) continue;
        // Anything else must be a numeric reference such as "&#65;" or "&#x41;"; an undeclared
        // name like "&nbsp;" is refused.
        if (name.size() < 2 || name[0] != '#') return std::nullopt;
        // Only a lowercase 'x' marks hex. In "&#X41;" the digits are "X41", which from_chars
        // rejects.
        const bool hex = name[1] == 'x';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        std::uint32_t code = 0;
        const auto [last, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        // The digits must be non-empty, fit in 32 bits and fill the name exactly. "&#12a;" stops
        // at 'a' and is refused.
        if (digits.empty() || error != std::errc() || last != digits.data() + digits.size()) return std::nullopt;
        // NUL, values above U+10FFFF and the surrogate range U+D800 to U+DFFF cannot be written as
        // UTF-8 characters, so they are refused.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
        appendUtf8(out, char32_t(code));
    }
    return out;
}

// The name points into the scanned text; attribute values are decoded into owned strings.
struct Tag {
    std::string_view name;
    std::vector<std::pair<std::string_view, std::string>> attributes;
    bool closing = false;      // </name>
    bool selfClosing = false;  // <name/>

    // Reads the first attribute with this key. Its trimmed value must be a whole decimal int: "
    // 1920 " gives 1920, while "1920px" and an out-of-range value give none.
    std::optional<int> number(std::string_view attribute) const {
        for (const auto& [key, value] : attributes) {
            if (key != attribute) continue;
            const std::string_view digits = trimmed(value);
            int number = 0;
            const auto [last, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
            if (error != std::errc() || last != digits.data() + digits.size()) return std::nullopt;
            return number;
        }
        return std::nullopt;
    }
};

// The pieces of an XML text in order: character data (decoded; CDATA as it
// stands) and tags. Comments, processing instructions and a DOCTYPE are passed over.
class Scanner {
public:
    // text and tag say which out-parameter of next was filled; end means the input is used up;
    // error means the text is malformed.
    enum class Piece { text, tag, end, error };

    explicit Scanner(std::string_view text) : text_(text) {}

    // Loops only past constructs it skips, so each call yields at most one text or tag piece.
    Piece next(std::string& text, Tag& tag) {
        for (;;) {
            if (at_ >= text_.size()) return Piece::end;
            const std::string_view rest = text_.substr(at_);
            if (rest.front() != '<') {
                // find gives npos when no '<' follows; min then clamps the length, so the rest of
                // the text becomes one piece.
                const std::size_t length = std::min(rest.find('<'), rest.size());
                auto value = decoded(rest.substr(0, length));
                if (!value) return Piece::error;
                text = std::move(*value);
                at_ += length;
                return Piece::text;
            }
            if (rest.starts_with("<![CDATA[")) {
                const std::size_t end = rest.find("]]>");
                if (end == std::string_view::npos) return Piece::error;
                // CDATA content is taken as it stands, with no entity decoding; 9 is the length of
                // "<![CDATA[".
                text = rest.substr(9, end - 9);
                at_ += end + 3;
                return Piece::text;
            }
            if (rest.starts_with("<!--")) {
                if (!skipPast(4, "-->")) return Piece::error;
            } else if (rest.starts_with("<?")) {
                if (!skipPast(2, "?>")) return Piece::error;
            } else if (rest.starts_with("<!DOCTYPE")) {
                if (!skipDoctype()) return Piece::error;
            } else if (rest.starts_with("<!")) {
                return Piece::error;
            } else {
                return readTag(tag) ? Piece::tag : Piece::error;
            }
        }
    }

private:
    // The search starts `offset` bytes past the '<', so the opener's own characters cannot end it:
    // in "<!-->" the "-->" at the third character is not accepted.
    bool skipPast(std::size_t offset, std::string_view terminator) {
        const std::size_t end = text_.find(terminator, at_ + offset);
        if (end == std::string_view::npos) return false;
        at_ = end + terminator.size();
        return true;
    }

    // Up to its closing ">", over quoted text, comments and the internal subset in brackets.
    bool skipDoctype() {
        // Counts '[' and ']' so that a '>' inside the internal subset does not end the DOCTYPE;
        // scanning starts just after "<!DOCTYPE".
        int brackets = 0;
        std::size_t i = at_ + 9;
        while (i < text_.size()) {
            const char c = text_[i];
            if (text_.substr(i).starts_with("<!--")) {
                const std::size_t end = text_.find("-->", i + 4);
                if (end == std::string_view::npos) return false;
                i = end + 3;
            } else if (c == '"' || c == '\'') {
                // A quoted literal is skipped to its matching quote, so brackets and '>' inside it
                // are ignored.
                const std::size_t end = text_.find(c, i + 1);
                if (end == std::string_view::npos) return false;
                i = end + 1;
            } else if (c == '[') {
                ++brackets, ++i;
            } else if (c == ']') {
                // A ']' with no open '[' makes the document invalid.
                if (--brackets < 0) return false;
                ++i;
            } else if (c == '>' && brackets == 0) {
                at_ = i + 1;
                return true;
            } else {
                ++i;
            }
        }
        // Reaching the end without a closing '>' at bracket depth zero is an error.
        return false;
    }

    static bool endsName(char c) { return isSpace(c) || c == '/' || c == '>' || c == '=' || c == '<'; }

    bool readTag(Tag& tag) {
        // Resetting the tag first keeps the attributes and flags of an earlier tag from carrying
        // over.
        tag = {};
        std::size_t i = at_ + 1;
        const std::size_t size = text_.size();
        if (i < size && text_[i] == '/') tag.closing = true, ++i;
        std::size_t start = i;
        while (i < size && !endsName(text_[i])) ++i;
        // An empty name, as in "<>" or "< a>", is refused.
        if (i == start) return false;
        tag.name = text_.substr(start, i - start);
        for (;;) {
            while (i < size && isSpace(text_[i])) ++i;
            if (i >= size) return false;
            if (text_[i] == '>') {
                at_ = i + 1;
                return true;
            }
            if (text_[i] == '/') {
                // "/>" is allowed only on an opening tag; a '/' not directly followed by '>' is
                // refused.
                if (tag.closing || i + 1 >= size || text_[i + 1] != '>') return false;
                tag.selfClosing = true;
                at_ = i + 2;
                return true;
            }
            // A closing tag may hold nothing but whitespace after its name.
            if (tag.closing) return false;
            start = i;
            while (i < size && !endsName(text_[i])) ++i;
            if (i == start) return false;
            const std::string_view name = text_.substr(start, i - start);
            while (i < size && isSpace(text_[i])) ++i;
            if (i >= size || text_[i] != '=') return false;
            ++i;
            while (i < size && isSpace(text_[i])) ++i;
            // Attribute values must be quoted. The value ends at the next quote of the same kind,
            // so the other kind may appear inside it.
            if (i >= size || (text_[i] != '"' && text_[i] != '\'')) return false;
            const std::size_t end = text_.find(text_[i], i + 1);
            if (end == std::string_view::npos) return false;
            auto value = decoded(text_.substr(i + 1, end - i - 1));
            if (!value) return false;
            tag.attributes.emplace_back(name, std::move(*value));
            i = end + 1;
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// Follows the elements down from <background> and keeps what the first
// <static><file> or <transition><from> holds.
class FirstPicture {
public:
    FirstPicture(int screenWidth, int screenHeight) : screenWidth_(screenWidth), screenHeight_(screenHeight) {}

    std::optional<std::string> picture;

    // False when the document cannot be such a file.
    bool open(const Tag& tag) {
        // Refuses a new element once maxDepth elements are open, so open_ never holds more than 32
        // names.
        if (open_.size() >= std::size_t(GnomeBackgroundXml::maxDepth)) return false;
        // The first element must be <background>, and no second root may follow it.
        if (open_.empty() && (rootSeen_ || tag.name != "background")) return false;
        rootSeen_ = true;
        open_.push_back(tag.name);
        // Depth 3 means background, then static or transition, then file or from. reading_ must be
        // nothing, so entries nested inside one being read are not started. If an entry yields no
        // path, reading resets and a later entry is tried.
        if (open_.size() == 3 && reading_ == Reading::nothing &&
            ((open_[1] == "static" && tag.name == "file") || (open_[1] == "transition" && tag.name == "from"))) {
            reading_ = Reading::file;
            // Clears what an earlier entry left behind when it yielded no picture.
            fileText_.clear();
            sizes_.clear();
        } else if (open_.size() == 4 && reading_ == Reading::file && tag.name == "size") {
            reading_ = Reading::size;
            sizeText_.clear();
            // A missing or non-integer width or height reads as 0.
            sizeWidth_ = tag.number("width").value_or(0);
            sizeHeight_ = tag.number("height").value_or(0);
        }
        return true;
    }

    bool close(std::string_view name) {
        // A closing tag must match the innermost open element; a mismatch makes the document
        // invalid.
        if (open_.empty() || open_.back() != name) return false;
        open_.pop_back();
        // After the pop, depth 3 means a <size> inside the file has just closed; a size entry with
        // an empty path is dropped.
        if (reading_ == Reading::size && open_.size() == 3) {
            if (auto path = trimmed(sizeText_); !path.empty())
                sizes_.push_back({sizeWidth_, sizeHeight_, std::string(path)});
            reading_ = Reading::file;
        } else if (reading_ == Reading::file && open_.size() == 2) {
            reading_ = Reading::nothing;
            // Size entries take precedence over the file's own text, and the index closest returns
            // picks among them.
            if (!sizes_.empty()) {
                if (auto best = PictureSizeChoice::closest(sizes_, screenWidth_, screenHeight_))
                    picture = sizes_[*best].path;
            } else if (auto path = trimmed(fileText_); !path.empty()) {
                picture = std::string(path);
            }
        }
        return true;
    }

    void characters(std::string_view text) {
        // Only text directly inside the file at depth 3, or directly inside its size at depth 4,
        // is collected. Text in other nested elements is ignored.
        if (reading_ == Reading::file && open_.size() == 3) fileText_ += text;
        if (reading_ == Reading::size && open_.size() == 4) sizeText_ += text;
    }

    bool rootClosed() const { return rootSeen_ && open_.empty(); }

private:
    enum class Reading { nothing, file, size };

    int screenWidth_, screenHeight_;
    // Views into the XML text; they stay valid for the duration of the firstPicture call.
    std::vector<std::string_view> open_;
    bool rootSeen_ = false;
    Reading reading_ = Reading::nothing;
    std::string fileText_;  // the content of the <file> or <from> being read
    std::string sizeText_;  // the content of its <size> entry being read
    int sizeWidth_ = 0, sizeHeight_ = 0;
    std::vector<PictureSizeChoice::Candidate> sizes_;
};

}  // namespace

std::optional<std::string> GnomeBackgroundXml::firstPicture(std::string_view xml, int screenWidth, int screenHeight) {
    // Text over maxBytes (1 MiB) is refused before any scanning.
    if (xml.size() > maxBytes) return std::nullopt;
    // A leading UTF-8 byte order mark is skipped.
    if (xml.starts_with("\xEF\xBB\xBF")) xml.remove_prefix(3);
    Scanner scanner(xml);
    FirstPicture reader(screenWidth, screenHeight);
    std::string text;
    Tag tag;
    for (;;) {
        switch (scanner.next(text, tag)) {
            case Scanner::Piece::end:
            // Reaching the end before a picture is found, or before the root closes, gives none,
            // just as malformed text does.
            case Scanner::Piece::error: return std::nullopt;
            case Scanner::Piece::text: reader.characters(text); continue;
            case Scanner::Piece::tag: break;
        }
        if (!(tag.closing ? reader.close(tag.name) : reader.open(tag))) return std::nullopt;
        if (tag.selfClosing && !reader.close(tag.name)) return std::nullopt;
        // Returns as soon as a picture is known; text after it is never scanned, so a malformed
        // tail does not matter.
        if (reader.picture) return reader.picture;
        if (reader.rootClosed()) return std::nullopt;
    }
}

}  // namespace tilio
