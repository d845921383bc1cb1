/*
 * Writes the settings a backup carries as a JSON object and reads them back, for either access
 * type, through BasicJsonFields, failing on the first key that is missing or has the wrong type.
 * Most keys are required. The hot-key flag, the debug flag and the shortcut may be absent or null,
 * and then they take defaults. The template is defined here and instantiated at the end for the
 * two access types.
 */
#include "Models/TilioBackupPreferences.hpp"

#include <nlohmann/json.hpp>

#include "Models/JsonFields.hpp"
#include "Models/SimdJsonAccess.hpp"

namespace tilio {

namespace {

template <class Access>
bool readDouble(BasicJsonFields<Access>& fields, const char* key, double& out) {
    auto value = fields.required(key);
    if (!value) return false;
    // Any JSON number is accepted and widened to double, so an integer 24 reads as 24.0.
    const JsonNumber number = Access::number(value);
    if (!number.isNumber()) return fields.fail(std::string("the value of \"") + key + "\" is not a number");
    out = number.asDouble();
    return true;
}

// Absent and null read as "no value"; any other non-Boolean is an error.
template <class Access>
bool readOptionalBool(BasicJsonFields<Access>& fields, const typename Access::Object& object, const char* key,
                      std::optional<bool>& out) {
    auto value = Access::find(object, key);
    // A missing key and null both return success with out left untouched, so the caller's empty
    // optional means no value.
    if (!value || Access::isNull(value)) return true;
    if (!Access::isBoolean(value))
        return fields.fail(std::string("the value of \"") + key + "\" is not true or false");
    out = Access::boolean(value);
    return true;
}

}  // namespace

nlohmann::json TilioBackupPreferences::toJson() const {
    nlohmann::json object = nlohmann::json::object();
    object["showMenuBarIcon"] = showMenuBarIcon;
    object["f4HotKeyEnabled"] = f4HotKeyEnabled;
    object["debugLoggingEnabled"] = debugLoggingEnabled;
    // The key is always written, as null when there is no shortcut, and fromJson reads that null
    // back as none.
    if (showLaunchPanelShortcut)
        object["showLaunchPanelShortcut"] = {{"carbonKeyCode", showLaunchPanelShortcut->carbonKeyCode},
                                             {"carbonModifiers", showLaunchPanelShortcut->carbonModifiers}};
    else
        object["showLaunchPanelShortcut"] = nullptr;
    object["hotCorner"] = hotCorner;
    object["dockIcon"] = dockIcon;
    object["showMenuBarInLaunchPanel"] = showMenuBarInLaunchPanel;
    object["launchSort"] = launchSort;
    object["backgroundStyle"] = backgroundStyle;
    object["wallpaperBlur"] = wallpaperBlur;
    object["wallpaperDarken"] = wallpaperDarken;
    object["imageBlur"] = imageBlur;
    object["imageDarken"] = imageDarken;
    object["glassStrength"] = glassStrength;
    object["solidPreset"] = solidPreset;
    object["solidCustomColor"] = solidCustomColor;
    return object;
}

template <class Access>
Result<TilioBackupPreferences> TilioBackupPreferences::fromJson(typename Access::Value value) {
    if (!Access::isObject(value)) return Result<TilioBackupPreferences>::failure("\"preferences\" is not an object");
    typename Access::Object object = Access::object(value);
    BasicJsonFields<Access> fields(object);
    TilioBackupPreferences p;
    std::optional<bool> f4, legacy, debug;
    // The legacy key is read only when the current one says nothing.
    bool ok = fields.boolean("showMenuBarIcon", p.showMenuBarIcon) &&
              readOptionalBool(fields, object, "f4HotKeyEnabled", f4) &&
              (f4 || readOptionalBool(fields, object, "hotKeyEnabled", legacy)) &&
              readOptionalBool(fields, object, "debugLoggingEnabled", debug);
    if (ok) {
        // With neither key present, the hot key stays on. A lone {"hotKeyEnabled": false} gives
        // false. When f4HotKeyEnabled is set, hotKeyEnabled is never read, even if it has the
        // wrong type.
        p.f4HotKeyEnabled = f4 ? *f4 : legacy.value_or(true);
        // Debug logging defaults to off when its key is absent or null.
        p.debugLoggingEnabled = debug.value_or(false);
        auto shortcut = Access::find(object, "showLaunchPanelShortcut");
        // A shortcut that is present but malformed fails the whole read instead of being dropped.
        if (shortcut && !Access::isNull(shortcut)) {
            if (!Access::isObject(shortcut)) {
                ok = fields.fail("\"showLaunchPanelShortcut\" is not an object");
            } else {
                BasicJsonFields<Access> inner(Access::object(shortcut));
                TilioBackupShortcut keys;
                if (inner.integer("carbonKeyCode", keys.carbonKeyCode) &&
                    inner.integer("carbonModifiers", keys.carbonModifiers))
                    p.showLaunchPanelShortcut = keys;
                else
                    ok = fields.fail("in \"showLaunchPanelShortcut\": " + inner.error());
            }
        }
    }
    // Joined to ok so that, after an earlier failure, no further field is read and the first error
    // is the one reported.
    ok = ok && fields.string("hotCorner", p.hotCorner) && fields.string("dockIcon", p.dockIcon) &&
         fields.boolean("showMenuBarInLaunchPanel", p.showMenuBarInLaunchPanel) &&
         fields.string("launchSort", p.launchSort) && fields.string("backgroundStyle", p.backgroundStyle) &&
         readDouble(fields, "wallpaperBlur", p.wallpaperBlur) &&
         readDouble(fields, "wallpaperDarken", p.wallpaperDarken) &&
         readDouble(fields, "imageBlur", p.imageBlur) && readDouble(fields, "imageDarken", p.imageDarken) &&
         readDouble(fields, "glassStrength", p.glassStrength) && fields.string("solidPreset", p.solidPreset) &&
         fields.string("solidCustomColor", p.solidCustomColor);
    // The message gains a prefix naming the group, and decodeDocument adds its own prefix in
    // front, giving "The backup could not be read: in "preferences": ...".
    if (!ok) return Result<TilioBackupPreferences>::failure("in \"preferences\": " + fields.error());
    return p;
}

// These explicit instantiations are needed because the template body exists only in this file.
template Result<TilioBackupPreferences> TilioBackupPreferences::fromJson<NlohmannJsonAccess>(
    NlohmannJsonAccess::Value);
template Result<TilioBackupPreferences> TilioBackupPreferences::fromJson<SimdJsonAccess>(SimdJsonAccess::Value);

}  // namespace tilio
