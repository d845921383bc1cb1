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
        if (!Access::isObject(object)) return Result<LaunchItem>::failure("an item is not an object");
        BasicJsonFields<Access> fields(Access::object(object));
        LaunchItem item;
        std::string kindText;
        bool ok = fields.uuid("id", item.id) && fields.string("kind", kindText);
        if (ok) {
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
        if (!ok) return Result<LaunchItem>::failure(fields.error());
        return item;
    }

    static Result<LaunchPage> page(Value object, JsonDateEncoding dates) {
        if (!Access::isObject(object)) return Result<LaunchPage>::failure("a page is not an object");
        BasicJsonFields<Access> fields(Access::object(object));
        LaunchPage page;
        if (!fields.uuid("id", page.id) || !fields.integer("sortIndex", page.sortIndex))
            return Result<LaunchPage>::failure(fields.error());
        std::string error;
        bool ok = list(fields, "items", page.items, error, [&](Value element) { return item(element, dates); });
        if (!ok) return Result<LaunchPage>::failure(std::move(error));
        return page;
    }

    static Result<TilioData> document(Value object, JsonDateEncoding dates) {
        if (!Access::isObject(object)) return Result<TilioData>::failure("the document is not a JSON object");
        BasicJsonFields<Access> fields(Access::object(object));
        TilioData data;
        std::string error;
        bool ok = list(fields, "pages", data.pages, error, [&](Value element) { return page(element, dates); });
        if (!ok) return Result<TilioData>::failure(std::move(error));
        return data;
    }

private:
    // Decodes the required array member `key` element by element; the error
    // names the first element that failed.
    template <class Record, class Decode>
    static bool list(BasicJsonFields<Access>& fields, std::string_view key, std::vector<Record>& out,
                     std::string& error, Decode&& decode) {
        Value array = fields.required(key);
        if (!array) {
            error = fields.error();
            return false;
        }
        if (!Access::isArray(array)) {
            error = "\"" + std::string(key) + "\" is not an array";
            return false;
        }
        out.reserve(Access::size(array));
        return Access::everyElement(array, [&](Value element) {
            auto record = decode(element);
            if (!record) {
                error = std::string(key) + "[" + std::to_string(out.size()) + "]: " + record.error().message;
                return false;
            }
            out.push_back(std::move(record).value());
            return true;
        });
    }
};

}  // namespace tilio
