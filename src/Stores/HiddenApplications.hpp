#pragma once

#include <optional>
#include <vector>

#include "Models/LaunchPage.hpp"

namespace tilio {

// The hidden applications of a layout and the edits that hide and restore
// them. Two items are the same application when both are applications with
// the same bundle identifier, else the same source path.
namespace HiddenApplications {

// Hidden application items of every page (folder members included): pages in
// list order, items in stored order, then a stable sort by shown name with
// the platform's standard comparison.
std::vector<LaunchItem> list(const std::vector<LaunchPage>& pages);

// Shows a hidden item again where it stands; false when it is not there or not hidden.
bool unhide(std::vector<LaunchPage>& pages, const Uuid& itemID);

// Hides the first item of that application where it stands and refreshes its
// descriptive fields from `scanned` (names, URL, identifiers, category,
// version, path). None when the layout lacks the application; otherwise
// whether anything changed.
std::optional<bool> hideExisting(std::vector<LaunchPage>& pages, const LaunchItem& scanned);

// Appends the application hidden, after the last root item of the first page
// (by sort index) that has room for one more visible item, else on a new last
// page; a layout without pages gets one.
void addHidden(std::vector<LaunchPage>& pages, LaunchItem item);

// hideExisting, else addHidden; whether the layout changed.
bool hide(std::vector<LaunchPage>& pages, const LaunchItem& scanned);

}  // namespace HiddenApplications

}  // namespace tilio
