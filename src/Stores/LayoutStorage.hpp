#pragma once

#include <vector>

#include "Models/LaunchPage.hpp"

namespace tilio {

// Where the store keeps its layout. Called from the main thread and from
// background tasks, so implementations must not rely on the calling thread.
// Loads swallow every error (no pages); saves never report failure and never
// leave a half-written file.
class LayoutStorage {
public:
    virtual ~LayoutStorage() = default;
    virtual std::vector<LaunchPage> loadPages() = 0;
    virtual void savePages(const std::vector<LaunchPage>& pages) = 0;
};

}  // namespace tilio
