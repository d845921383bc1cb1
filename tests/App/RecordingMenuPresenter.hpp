#pragma once

#include <string>
#include <vector>

#include "Platform/MenuPresenter.hpp"

namespace tilio::testing {

// Keeps every menu it is asked to show, and can choose an item by title.
struct RecordingMenuPresenter : MenuPresenter {
    std::vector<Menu> shown;
    std::string choose;  // title of the item to pick while the menu is "open"

    void popUp(const Menu& menu, std::optional<Point>) override {
        shown.push_back(menu);
        for (const auto& item : menu.items)
            if (!choose.empty() && item.title == choose && item.action && item.enabled) item.action(item);
    }

    // "Title [key, modifiers, symbol, disabled]" per item, "—" for separators.
    static std::vector<std::string> describe(const Menu& menu) {
        std::vector<std::string> lines;
        for (const auto& item : menu.items) {
            if (item.isSeparator()) {
                lines.push_back("—");
                continue;
            }
            std::string line = item.title;
            if (!item.keyEquivalent.empty()) {
                line += " [";
                if (item.modifiers & MenuItem::command) line += "cmd+";
                if (item.modifiers & MenuItem::shift) line += "shift+";
                line += item.keyEquivalent + "]";
            }
            if (!item.symbolName.empty()) line += " (" + item.symbolName + ")";
            if (!item.enabled) line += " disabled";
            lines.push_back(line);
        }
        return lines;
    }
};

}  // namespace tilio::testing
