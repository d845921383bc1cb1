/*
 * Tracks which item is being renamed inline. requestCommit bumps a counter that the field can
 * observe, and the field's commit or cancel ends the session.
 */
#include "Views/ContentView/Core/GridInlineRename.hpp"

#include "Platform/Text/TextServices.hpp"

namespace tilio {

void GridInlineRename::begin(const Uuid& itemID) {
    // Starting a new rename drops any earlier one without calling onRenameEnded.
    finish();
    itemID_ = itemID;
}

void GridInlineRename::requestCommit() {
    if (itemID_) ++commitRequestID_;
}

void GridInlineRename::fieldCommitted(std::string_view text) {
    if (!itemID_) return;
    const Uuid id = *itemID_;
    const std::string name = TextServices::trimmed(text);
    // Cleared before the callbacks run, so they see no rename in progress. A name that is empty
    // after trimming ends the rename without renaming.
    finish();
    if (onRenameEnded) onRenameEnded();
    if (!name.empty() && onRenameItem) onRenameItem(id, name);
}

void GridInlineRename::fieldCancelled() {
    if (!itemID_) return;
    finish();
    if (onRenameEnded) onRenameEnded();
}

void GridInlineRename::finish() { itemID_.reset(); }

}  // namespace tilio
