/*
 * Holds the selected pane and notifies observers when it changes. Each observer is stored under a
 * fresh ID and removed when its token is released, which does nothing once the observer list is
 * gone.
 */
#include "Views/Settings/Core/SettingsState.hpp"

#include <algorithm>

namespace tilio {

void SettingsState::setSelection(std::optional<SettingsPane> pane) {
    if (pane == selection_) return;
    selection_ = pane;
    auto observers = *observers_;  // an observer may add or drop observers
    for (auto& [id, observer] : observers) (*observer)();
}

std::shared_ptr<void> SettingsState::observe(Observer observer) {
    const std::uint64_t id = nextID_++;
    observers_->emplace_back(id, std::make_shared<Observer>(std::move(observer)));
    std::weak_ptr<Observers> weak = observers_;
    // The token holds a null pointer with a custom deleter; the deleter still runs when the last
    // copy of the token goes away.
    return std::shared_ptr<void>(nullptr, [weak, id](void*) {
        if (auto observers = weak.lock())
            std::erase_if(*observers, [id](const auto& entry) { return entry.first == id; });
    });
}

}  // namespace tilio
