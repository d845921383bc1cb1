#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "Platform/Input/HotKeyRegistrar.hpp"
#include "Platform/Input/KeyboardShortcut.hpp"
#include "Platform/NotificationCenter.hpp"

namespace tilio {

class UserDefaults;

// Named global shortcuts. Each name has a default; the user's choice (or its
// absence, once cleared) is kept in the settings under defaultsKey(name).
// A name with a key-up handler is registered with the hot-key registrar under
// its current shortcut, also when the setting changes behind the registry's
// back (a backup import, say). Each shortcut is tried once: one that another
// program holds stays refused until the name gets another shortcut or is
// recorded again. Main thread only.
class KeyboardShortcutRegistry {
public:
    KeyboardShortcutRegistry(HotKeyRegistrar* registrar, UserDefaults& defaults);
    ~KeyboardShortcutRegistry();
    KeyboardShortcutRegistry(const KeyboardShortcutRegistry&) = delete;
    KeyboardShortcutRegistry& operator=(const KeyboardShortcutRegistry&) = delete;

    void declare(const std::string& name, std::optional<KeyboardShortcut> defaultShortcut);

    // The stored shortcut, else the default; nullopt once cleared.
    std::optional<KeyboardShortcut> shortcut(const std::string& name) const;
    // nullopt clears the shortcut (the default does not come back).
    void setShortcut(const std::string& name, std::optional<KeyboardShortcut> shortcut);
    void resetToDefault(const std::string& name);
    // The user recorded `shortcut` (nullopt: cleared): stores it like setShortcut
    // and tries it at once, also when it is the one stored, as the program that
    // held it may have let it go.
    void record(const std::string& name, std::optional<KeyboardShortcut> shortcut);

    // Runs `handler` on the main queue each time the shortcut's key is
    // released; replaces an earlier handler of the name.
    void onKeyUp(const std::string& name, std::function<void()> handler);
    // Whether the name's shortcut is registered right now (false while
    // another program holds the key, or when there is no shortcut).
    bool isRegistered(const std::string& name) const;
    // Whether the name's shortcut was refused when last registered (another
    // program holds the combination); false without a shortcut or global keys.
    bool isRefused(const std::string& name) const;

    // Posted (the registry as object) when a name's registration or refusal changes.
    static constexpr const char* registrationDidChangeNotification = "TilioKeyboardShortcutRegistrationDidChange";

    static std::string defaultsKey(const std::string& name) { return "Tilio.shortcut." + name; }

    // The program's registry; null until the platform layer makes one.
    static KeyboardShortcutRegistry* shared();
    static void setShared(KeyboardShortcutRegistry* registry);

private:
    struct Entry {
        std::optional<KeyboardShortcut> defaultShortcut;
        std::function<void()> handler;
        std::optional<HotKeyRegistrar::HotKeyID> registration;
        std::optional<KeyboardShortcut> bound;
        bool refused = false;
    };
    // Registers the current shortcut, posting when the outcome differs from before.
    void bind(const std::string& name, Entry& entry);
    void attemptBinding(const std::string& name, Entry& entry);
    void unbind(Entry& entry);

    HotKeyRegistrar* registrar_;
    UserDefaults& defaults_;
    std::map<std::string, Entry> entries_;
    std::optional<std::string> recording_;  // the name record() is storing
    ObserverToken defaultsObserver_;
};

}  // namespace tilio
