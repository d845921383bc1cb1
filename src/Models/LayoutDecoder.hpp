/*
 * Decodes layout JSON into LaunchItem, LaunchPage and TilioData, reading it only through the
 * Access type's static functions and BasicJsonFields built on them. item, page and document each
 * create an empty record, let a private decode overload or list fill it, and turn a false return
 * into a failed Result carrying the message. list walks an array and decodes each element straight
 * into a new slot at the end of the output vector, choosing the decode overload by the vector's
 * record type. Decoding stops at the first failure, and that failure's message is the one
 * reported.
 */
#pragma once

#include <string>

#include "Models/JsonFields.hpp"
#include "Models/LaunchItem.hpp"
#include "Models/LaunchPage.hpp"
#include "Models/TilioData.hpp"
#include "Platform/Result.hpp"

namespace tilio {

// The layout's decoding rules, once, for any JSON library an Access type
// describes: the layout file is read through a fast parser, backups and
// callers holding an nlohmann document through nlohmann.
template <class Access>
struct LayoutDecoder {
    using Value = typename Access::Value;

    static Result<LaunchItem> item(Value object, JsonDateEncoding dates) {
        LaunchItem item;
        std::string error;
        // On failure the partly filled item is discarded; only the message is returned.
        if (!decode(object, dates, item, error)) return Result<LaunchItem>::failure(std::move(error));
        return item;
    }

    static Result<LaunchPage> page(Value object, JsonDateEncoding dates) {
        LaunchPage page;
        std::string error;
        if (!decode(object, dates, page, error)) return Result<LaunchPage>::failure(std::move(error));
        return page;
    }

    static Result<TilioData> document(Value object, JsonDateEncoding dates) {
        // The object check comes first because BasicJsonFields is built from
        // Access::object(object).
        if (!Access::isObject(object)) return Result<TilioData>::failure("the document is not a JSON object");
        BasicJsonFields<Access> fields(Access::object(object));
        TilioData data;
        std::string error;
        // Only "pages" is read from the document; any other member is not looked at.
        if (!list(fields, "pages", dates, data.pages, error)) return Result<TilioData>::failure(std::move(error));
        return data;
    }

private:
    // Decoded in place, into `item` as it lies in its page's list.
    static bool decode(Value object, JsonDateEncoding dates, LaunchItem& item, std::string& error) {
        if (!Access::isObject(object)) {
            error = "an item is not an object";
            return false;
        }
        BasicJsonFields<Access> fields(Access::object(object));
        std::string kindText;
        // The chain of && stops at the first field that fails, so the reported error belongs to
        // that field and later fields are not read.
        bool ok = fields.uuid("id", item.id) && fields.string("kind", kindText);
        if (ok) {
            // An unknown kind is reported through fields.fail, so it surfaces through
            // fields.error() like any field error.
            if (auto kind = launchItemKindFromRaw(kindText))
                item.kind = *kind;
            else
                ok = fields.fail("\"kind\" is not one of application, folder, file, url");
        }
        ok = ok && fields.string("displayName", item.displayName) && fields.string("subtitle", item.subtitle) &&
             fields.url("url", item.url) && fields.string("bundleIdentifier", item.bundleIdentifier) &&
             fields.string("bundleName", item.bundleName) &&
             fields.strings("localizedDisplayNames", item.localizedDisplayNames) &&
             fields.string("applicationCategory", item.applicationCategory) &&
             fields.string("version", item.version) && fields.string("customDisplayName", item.customDisplayName) &&
             fields.string("sourcePath", item.sourcePath) && fields.boolean("isHidden", item.isHidden) &&
             fields.integer("sortIndex", item.sortIndex) && fields.date("addedAt", dates, item.addedAt) &&
             fields.date("lastOpenedAt", dates, item.lastOpenedAt) && fields.integer("openCount", item.openCount) &&
             fields.uuid("parentID", item.parentID);
        std::optional<std::string> exactPath;
        ok = ok && fields.string("sourcePathURL", exactPath);
        // When sourcePathURL is present and Url::filePath yields a path, that path replaces the
        // sourcePath read above; otherwise sourcePath stays as read.
        if (ok && exactPath)
            if (auto path = Url::filePath(*exactPath)) item.sourcePath = path->string();
        if (!ok) error = fields.error();
        return ok;
    }

    static bool decode(Value object, JsonDateEncoding dates, LaunchPage& page, std::string& error) {
        if (!Access::isObject(object)) {
            error = "a page is not an object";
            return false;
        }
        BasicJsonFields<Access> fields(Access::object(object));
        // id and sortIndex are read before the items, so a page missing either fails without
        // decoding any item.
        if (!fields.uuid("id", page.id) || !fields.integer("sortIndex", page.sortIndex)) {
            error = fields.error();
            return false;
        }
        return list(fields, "items", dates, page.items, error);
    }

    // Decodes the required array member `key` element by element, each into
    // its place at the end of `out`; the error names the first element that failed.
    template <class Record>
    static bool list(BasicJsonFields<Access>& fields, std::string_view key, JsonDateEncoding dates,
                     std::vector<Record>& out, std::string& error) {
        Value array = fields.required(key);
        // A falsy Value means the member was absent; fields then holds the message.
        if (!array) {
            error = fields.error();
            return false;
        }
        if (!Access::isArray(array)) {
            error = "\"" + std::string(key) + "\" is not an array";
            return false;
        }
        // Reserving the array's size keeps emplace_back from reallocating while elements are
        // decoded.
        out.reserve(Access::size(array));
        return Access::everyElement(array, [&](Value element) {
            std::string why;
            if (decode(element, dates, out.emplace_back(), why)) return true;
            // Popping the failed element leaves out holding only fully decoded records, and makes
            // out.size() that element's index: items 0 and 1 decoded, item 2 fails, giving
            // "items[2]: ...". Nested failures chain, as in "pages[0]: items[2]: ...".
            out.pop_back();
            error = std::string(key) + "[" + std::to_string(out.size()) + "]: " + why;
            return false;
        });
    }
};

}  // namespace tilio
