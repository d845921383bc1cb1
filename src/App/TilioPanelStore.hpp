#pragma once

#include <functional>

namespace tilio {

// What the panel controller asks of the launcher store.
class TilioPanelStore {
public:
    virtual ~TilioPanelStore() = default;
    // Reads the cached layout file at once when nothing is loaded yet.
    virtual void prepareCachedApplicationsForPresentation() = 0;
    virtual void markPreparingForInitialPresentation() = 0;
    // The first time: loads the layout and rescans in the background. `done` runs on the main queue.
    virtual void prepareForPresentation(std::function<void()> done) = 0;
    virtual void refreshApplications(std::function<void()> done) = 0;
    // Closes the open folder (its identifier becomes none).
    virtual void closeOpenFolder() = 0;
    // Increments the search-focus counter, which the panel's content follows.
    virtual void requestSearchFocus() = 0;
};

}  // namespace tilio
