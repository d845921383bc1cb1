/*
 * Keeps named global shortcuts in the user settings and keeps the hot-key registrar in step with
 * them. declare() gives a name its default, and shortcut() reads the stored value or falls back to
 * that default. setShortcut(), record() and resetToDefault() only write the settings. The
 * settings-change observer then re-binds each name that has a handler, when its shortcut differs
 * from the one last bound or when record() is writing it. bind() wraps attemptBinding(), which
 * unbinds, registers anew and marks a refusal on failure, and bind() posts
 * registrationDidChangeNotification only when the registered or refused state flips.
 */
#include "Platform/Input/KeyboardShortcutRegistry.hpp"

#include "Platform/Logger.hpp"
#include "Platform/UserDefaults.hpp"

namespace tilio {

namespace {
// Set by setShared(); the destructor clears it only when it still points at the registry being
// destroyed.
KeyboardShortcutRegistry* gSharedRegistry = nullptr;
}

KeyboardShortcutRegistry* KeyboardShortcutRegistry::shared() { return gSharedRegistry; }
void KeyboardShortcutRegistry::setShared(KeyboardShortcutRegistry* registry) { gSharedRegistry = registry; }

KeyboardShortcutRegistry::KeyboardShortcutRegistry(HotKeyRegistrar* registrar, UserDefaults& defaults)
    : registrar_(registrar), defaults_(defaults) {
    // The observer captures this; the destructor resets it first, before any entry is unbound.
    defaultsObserver_ = NotificationCenter::defaultCenter().addObserver(
        UserDefaults::didChangeNotification, &defaults_, [this](const Notification&) {
            // Only a changed or recorded shortcut is registered again: other settings change all the time.
            for (auto& [name, entry] : entries_) {
                // A name that record() is writing is re-bound even when its shortcut equals
                // entry.bound, so a refused shortcut gets another try; the flag is cleared at the
                // first match.
                const bool recorded = recording_ == name;
                if (recorded) recording_.reset();
                // Entries without a handler are only declared and are never registered. An
                // unchanged shortcut is not retried: if Cmd-K was refused and Cmd-K is stored
                // again, the refusal stays.
                if (entry.handler && (recorded || shortcut(name) != entry.bound)) bind(name, entry);
            }
        });
}

KeyboardShortcutRegistry::~KeyboardShortcutRegistry() {
    defaultsObserver_.reset();
    for (auto& [name, entry] : entries_) unbind(entry);
    if (gSharedRegistry == this) gSharedRegistry = nullptr;
}

void KeyboardShortcutRegistry::declare(const std::string& name, std::optional<KeyboardShortcut> defaultShortcut) {
    // Creates the entry when absent and leaves any handler and registration as they are; nothing
    // is re-bound here, so a new default counts from the next bind.
    entries_[name].defaultShortcut = defaultShortcut;
}

std::optional<KeyboardShortcut> KeyboardShortcutRegistry::shortcut(const std::string& name) const {
    // A stored key wins over the default, even when it decodes to nullopt.
    if (auto stored = defaults_.object(defaultsKey(name))) {
        // A stored value that is not a shortcut (an empty dictionary) means "cleared".
        return KeyboardShortcut::fromPlist(*stored);
    }
    auto entry = entries_.find(name);
    // An undeclared name without a stored value has no shortcut.
    return entry == entries_.end() ? std::nullopt : entry->second.defaultShortcut;
}

void KeyboardShortcutRegistry::setShortcut(const std::string& name, std::optional<KeyboardShortcut> shortcut) {
    // Clearing stores an empty dictionary rather than removing the key, so shortcut() gives
    // nullopt instead of the default; only resetToDefault() removes the key.
    defaults_.set(defaultsKey(name), shortcut ? shortcut->toPlist() : PlistValue(PlistDictionary{}));
}

void KeyboardShortcutRegistry::record(const std::string& name, std::optional<KeyboardShortcut> shortcut) {
    // Marks the name for the observer during the write, then unmarks it so later writes are
    // compared as usual.
    recording_ = name;
    setShortcut(name, shortcut);
    recording_.reset();
}

void KeyboardShortcutRegistry::resetToDefault(const std::string& name) { defaults_.remove(defaultsKey(name)); }

void KeyboardShortcutRegistry::onKeyUp(const std::string& name, std::function<void()> handler) {
    // operator[] creates an entry for an undeclared name, with no default.
    Entry& entry = entries_[name];
    entry.handler = std::move(handler);
    bind(name, entry);
}

bool KeyboardShortcutRegistry::isRegistered(const std::string& name) const {
    auto entry = entries_.find(name);
    return entry != entries_.end() && entry->second.registration.has_value();
}

bool KeyboardShortcutRegistry::isRefused(const std::string& name) const {
    auto entry = entries_.find(name);
    return entry != entries_.end() && entry->second.refused;
}

void KeyboardShortcutRegistry::unbind(Entry& entry) {
    if (entry.registration && registrar_) registrar_->unregisterHotKey(*entry.registration);
    entry.registration.reset();
    entry.bound.reset();
    entry.refused = false;
}

void KeyboardShortcutRegistry::bind(const std::string& name, Entry& entry) {
    const bool wasRegistered = entry.registration.has_value(), wasRefused = entry.refused;
    attemptBinding(name, entry);
    // Posts only on a flip: a refusal followed by another refused shortcut posts nothing.
    if (entry.registration.has_value() != wasRegistered || entry.refused != wasRefused)
        NotificationCenter::defaultCenter().post(registrationDidChangeNotification, this);
}

void KeyboardShortcutRegistry::attemptBinding(const std::string& name, Entry& entry) {
    // unbind() also clears refused, so the flag reflects only this attempt.
    unbind(entry);
    auto current = shortcut(name);
    // bound is recorded before the checks below, so a shortcut that fails or cannot be tried is
    // not retried by the observer until it changes.
    entry.bound = current;
    // With no shortcut, no registrar or an unavailable registrar, the entry stays unregistered and
    // not refused.
    if (!current || !registrar_ || !registrar_->isAvailable()) return;
    HotKeyRegistrar::Handlers handlers;
    // Looks the entry up by name at release time, so a handler replaced by onKeyUp() is the one
    // that runs.
    handlers.released = [this, name] {
        auto found = entries_.find(name);
        if (found != entries_.end() && found->second.handler) found->second.handler();
    };
    auto registration = registrar_->registerHotKey(current->carbonKeyCode, current->carbonModifiers, handlers);
    if (!registration) {
        Logger::shared().error("Activation", "Failed to register keyboard shortcut " + name +
                                                 ": status=" + std::to_string(registration.error().code));
        entry.refused = true;
        return;
    }
    entry.registration = registration.value();
}

}  // namespace tilio
