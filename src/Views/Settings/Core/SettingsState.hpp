#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Views/Settings/Core/SettingsPane.hpp"

namespace tilio {

// The selection shared by the settings window's sidebar and detail area.
// Starts at the general pane; assigning the value it holds notifies nobody,
// any other value notifies every observer. Tokens may outlive the state.
// Main thread only.
class SettingsState {
public:
    using Observer = std::function<void()>;

    std::optional<SettingsPane> selection() const { return selection_; }
    void setSelection(std::optional<SettingsPane> pane);

    // The observer stays registered while the returned token lives.
    [[nodiscard]] std::shared_ptr<void> observe(Observer observer);

private:
    std::optional<SettingsPane> selection_ = SettingsPane::general;
    using Observers = std::vector<std::pair<std::uint64_t, std::shared_ptr<Observer>>>;
    std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
    std::uint64_t nextID_ = 1;
};

}  // namespace tilio
