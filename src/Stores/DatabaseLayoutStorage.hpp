/*
 * Adapts a shared TilioDatabase to the LayoutStorage interface by forwarding each page load and
 * save to it.
 */
#pragma once

#include <memory>

#include "Services/TilioDatabase.hpp"
#include "Stores/LayoutStorage.hpp"

namespace tilio {

// The layout file as the store's storage.
class DatabaseLayoutStorage final : public LayoutStorage {
public:
    explicit DatabaseLayoutStorage(std::shared_ptr<const TilioDatabase> database) : database_(std::move(database)) {}

    std::vector<LaunchPage> loadPages() override { return database_->loadPages(); }
    // The database's Status is dropped here; callers that need to learn of a failed write use
    // trySavePages.
    void savePages(const std::vector<LaunchPage>& pages) override { (void)database_->savePages(pages); }
    Status trySavePages(const std::vector<LaunchPage>& pages) override { return database_->savePages(pages); }

    const TilioDatabase& database() const { return *database_; }

private:
    std::shared_ptr<const TilioDatabase> database_;
};

}  // namespace tilio
