/*
 * Forwards each call of the panel controller's store interface to the owned launcher store, one
 * call for each method. Closing the open folder is done by setting the store's open folder
 * identifier to none. The moved-in store must not be null, because every method dereferences it
 * without a check.
 */
#pragma once

#include <memory>

#include "App/TilioPanelStore.hpp"
#include "Stores/TilioStore.hpp"

namespace tilio {

// The launcher store as the panel controller sees it; owns the store.
class TilioStorePanelAdapter final : public TilioPanelStore {
public:
    explicit TilioStorePanelAdapter(std::unique_ptr<TilioStore> store) : store_(std::move(store)) {}

    TilioStore& store() { return *store_; }

    void prepareCachedApplicationsForPresentation() override { store_->prepareCachedApplicationsForPresentation(); }
    void markPreparingForInitialPresentation() override { store_->markPreparingForInitialPresentation(); }
    void prepareForPresentation(std::function<void()> done) override { store_->prepareForPresentation(std::move(done)); }
    void refreshApplications(std::function<void()> done) override { store_->refreshApplications(std::move(done)); }
    void closeOpenFolder() override { store_->setOpenFolderID(std::nullopt); }
    void requestSearchFocus() override { store_->requestSearchFocus(); }

private:
    std::unique_ptr<TilioStore> store_;
};

}  // namespace tilio
