#pragma once

#include <vector>

#include "Models/LaunchPage.hpp"
#include "Platform/Result.hpp"

namespace tilio {

// Where the store keeps its layout. Called from the main thread and from
// background tasks, so implementations must not rely on the calling thread.
// Loads swallow every error (no pages); saves never leave a half-written
// file, and trySavePages() tells whether the save worked.
class LayoutStorage {
public:
    virtual ~LayoutStorage() = default;
    virtual std::vector<LaunchPage> loadPages() = 0;
    virtual void savePages(const std::vector<LaunchPage>& pages) = 0;
    // A storage that can fail says so here.
    virtual Status trySavePages(const std::vector<LaunchPage>& pages) {
        savePages(pages);
        return Status::success();
    }
};

}  // namespace tilio
