#pragma once

namespace tilio {

// The four arrow directions the search field hands to the keyboard selection.
enum class SearchSelectionMove { up, down, left, right };

}  // namespace tilio
