#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Uuid.hpp"

namespace tilio {

// The grid's side of an inline rename: at most one open, and the order in
// which its end reaches the panel. A committed non-empty name reports the end
// first and the name second; an empty name, a cancel and every other end
// (another rename, the window losing key, a rebuild) report only the end or nothing.
class GridInlineRename {
public:
    std::function<void()> onRenameEnded;
    std::function<void(const Uuid&, const std::string&)> onRenameItem;

    // Ends an open rename without a report, then opens one for the item.
    void begin(const Uuid& itemID);
    // A press outside the field: the field is asked to commit its text.
    void requestCommit();
    // The field's reports.
    void fieldCommitted(std::string_view text);
    void fieldCancelled();
    // Ends without a report; the typed text is dropped.
    void finish();

    const std::optional<Uuid>& itemID() const { return itemID_; }
    bool isOpen() const { return itemID_.has_value(); }
    int commitRequestID() const { return commitRequestID_; }

private:
    std::optional<Uuid> itemID_;
    int commitRequestID_ = 0;
};

}  // namespace tilio
