#include "Models/TilioBackupPreferences.hpp"

#include <nlohmann/json.hpp>

#include "Models/JsonFields.hpp"

namespace tilio {

namespace {

bool readDouble(JsonFields& fields, const nlohmann::json& object, const char* key, double& out) {
    const nlohmann::json* value = fields.required(key);
    if (!value) return false;
    if (!value->is_number()) return fields.fail(std::string("the value of \"") + key + "\" is not a number");
    out = value->get<double>();
    return true;
}

// Absent and null read as "no value"; any other non-Boolean is an error.
bool readOptionalBool(JsonFields& fields, const nlohmann::json& object, const char* key, std::optional<bool>& out) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_boolean()) return fields.fail(std::string("the value of \"") + key + "\" is not true or false");
    out = it->get<bool>();
    return true;
}

}  // namespace

nlohmann::json TilioBackupPreferences::toJson() const {
    nlohmann::json object = nlohmann::json::object();
    object["showMenuBarIcon"] = showMenuBarIcon;
    object["f4HotKeyEnabled"] = f4HotKeyEnabled;
    object["debugLoggingEnabled"] = debugLoggingEnabled;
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

Result<TilioBackupPreferences> TilioBackupPreferences::fromJson(const nlohmann::json& object) {
    if (!object.is_object()) return Result<TilioBackupPreferences>::failure("\"preferences\" is not an object");
    JsonFields fields(object);
    TilioBackupPreferences p;
    std::optional<bool> f4, legacy, debug;
    // The legacy key is read only when the current one says nothing.
    bool ok = fields.boolean("showMenuBarIcon", p.showMenuBarIcon) &&
              readOptionalBool(fields, object, "f4HotKeyEnabled", f4) &&
              (f4 || readOptionalBool(fields, object, "hotKeyEnabled", legacy)) &&
              readOptionalBool(fields, object, "debugLoggingEnabled", debug);
    if (ok) {
        p.f4HotKeyEnabled = f4 ? *f4 : legacy.value_or(true);
        p.debugLoggingEnabled = debug.value_or(false);
        auto shortcut = object.find("showLaunchPanelShortcut");
        if (shortcut != object.end() && !shortcut->is_null()) {
            if (!shortcut->is_object()) {
                ok = fields.fail("\"showLaunchPanelShortcut\" is not an object");
            } else {
                JsonFields inner(*shortcut);
                TilioBackupShortcut value;
                if (inner.integer("carbonKeyCode", value.carbonKeyCode) &&
                    inner.integer("carbonModifiers", value.carbonModifiers))
                    p.showLaunchPanelShortcut = value;
                else
                    ok = fields.fail("in \"showLaunchPanelShortcut\": " + inner.error());
            }
        }
    }
    ok = ok && fields.string("hotCorner", p.hotCorner) && fields.string("dockIcon", p.dockIcon) &&
         fields.boolean("showMenuBarInLaunchPanel", p.showMenuBarInLaunchPanel) &&
         fields.string("launchSort", p.launchSort) && fields.string("backgroundStyle", p.backgroundStyle) &&
         readDouble(fields, object, "wallpaperBlur", p.wallpaperBlur) &&
         readDouble(fields, object, "wallpaperDarken", p.wallpaperDarken) &&
         readDouble(fields, object, "imageBlur", p.imageBlur) &&
         readDouble(fields, object, "imageDarken", p.imageDarken) &&
         readDouble(fields, object, "glassStrength", p.glassStrength) &&
         fields.string("solidPreset", p.solidPreset) && fields.string("solidCustomColor", p.solidCustomColor);
    if (!ok) return Result<TilioBackupPreferences>::failure("in \"preferences\": " + fields.error());
    return p;
}

}  // namespace tilio
