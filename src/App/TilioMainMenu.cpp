/*
 * Builds the main menu bar as two top-level items, the application menu and Edit, each pointing at
 * a shared submenu. Titles come from the localisation lookup at build time, except the application
 * menu's fixed title. Settings and Quit call the caller's functions through per-item actions. The
 * editing items carry a standard action name instead of a closure.
 */
#include "App/TilioMainMenu.hpp"

#include "Support/TilioL10n.hpp"

namespace tilio {

namespace {
// Builds an item whose title is the localised string for key. The key equivalent and modifiers are
// stored unchanged.
MenuItem item(const char* key, std::string keyEquivalent, std::uint32_t modifiers) {
    MenuItem entry;
    entry.title = TilioL10n::localizedString(key);
    entry.keyEquivalent = std::move(keyEquivalent);
    entry.modifiers = modifiers;
    return entry;
}

// Same as item(), plus the named standard action. None of these items sets its own action closure.
MenuItem editing(const char* key, std::string keyEquivalent, std::uint32_t modifiers, std::string standardAction) {
    MenuItem entry = item(key, std::move(keyEquivalent), modifiers);
    entry.standardAction = std::move(standardAction);
    return entry;
}
}  // namespace

Menu TilioMainMenu::make(std::function<void()> openSettings, std::function<void()> quit) {
    using M = MenuItem;
    auto app = std::make_shared<Menu>();
    // This title is literal, not localised, and the top-level item below copies it.
    app->title = "Tilio";
    MenuItem settings = item("Settings...", ",", M::command);
    // Each lambda holds its own copy of the caller's function, so the menu stays valid after
    // make() returns.
    settings.action = [openSettings](const MenuItem&) { openSettings(); };
    MenuItem quitItem = item("Quit Tilio", "q", M::command);
    quitItem.action = [quit](const MenuItem&) { quit(); };
    app->items = {settings, M::separator(), quitItem};

    auto edit = std::make_shared<Menu>();
    edit->title = TilioL10n::localizedString("Edit");
    // Redo pairs an upper-case "Z" with the shift flag. Delete has no key equivalent and no
    // modifiers.
    edit->items = {editing("Undo", "z", M::command, "undo:"),
                   editing("Redo", "Z", M::command | M::shift, "redo:"),
                   M::separator(),
                   editing("Cut", "x", M::command, "cut:"),
                   editing("Copy", "c", M::command, "copy:"),
                   editing("Paste", "v", M::command, "paste:"),
                   editing("Delete", "", 0, "delete:"),
                   M::separator(),
                   editing("Select All", "a", M::command, "selectAll:")};

    // The top-level menu has no title of its own. Its items only carry titles and the shared
    // submenus.
    Menu main;
    MenuItem appItem;
    appItem.title = app->title;
    appItem.submenu = app;
    MenuItem editItem;
    editItem.title = edit->title;
    editItem.submenu = edit;
    main.items = {appItem, editItem};
    return main;
}

}  // namespace tilio
