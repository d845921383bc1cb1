#include "Models/LaunchItemTextCache.hpp"

#include "Platform/TextServices.hpp"

namespace tilio {

void LaunchItemTextCache::beginPass() {
    auto locale = TextServices::currentLocale();
    if (locale != locale_) {
        clear();
        locale_ = std::move(locale);
    }
    ++pass_;
    usedThisPass_ = 0;
}

void LaunchItemTextCache::endPass() {
    if (entries_.size() <= 2 * usedThisPass_ + 64) return;
    std::erase_if(entries_, [&](const auto& pair) { return pair.second.lastPass_ != pass_; });
}

const std::string& LaunchItemTextCache::locale() {
    if (locale_.empty()) locale_ = TextServices::currentLocale();
    return locale_;
}

LaunchItemTextCache::Entry& LaunchItemTextCache::entry(const LaunchItem& item) {
    auto& found = entries_[item.id];
    if (found.lastPass_ != pass_) {
        found.lastPass_ = pass_;
        ++usedThisPass_;
    }
    return found;
}

bool LaunchItemTextCache::Entry::matches(const LaunchItem& item) const {
    return hasTerms_ && displayName_ == item.displayName && customDisplayName_ == item.customDisplayName &&
           bundleName_ == item.bundleName && localizedDisplayNames_ == item.localizedDisplayNames &&
           bundleIdentifier_ == item.bundleIdentifier;
}

void LaunchItemTextCache::Entry::copyTexts(const LaunchItem& item) {
    if (customDisplayName_ != item.customDisplayName || displayName_ != item.displayName) hasSortKey_ = false;
    customDisplayName_ = item.customDisplayName;
    displayName_ = item.displayName;
    bundleName_ = item.bundleName;
    localizedDisplayNames_ = item.localizedDisplayNames;
    bundleIdentifier_ = item.bundleIdentifier;
    hasTerms_ = false;
}

void LaunchItemTextCache::Entry::prepareTerms(SearchTermPreparer& preparer) {
    terms_ = SearchTermGroup();
    std::vector<std::string_view> texts;
    const auto addGroup = [&](TermRange& range) {
        range.first = static_cast<std::uint32_t>(terms_.size());
        preparer.append(terms_, texts);
        range.count = static_cast<std::uint32_t>(terms_.size()) - range.first;
        range.mask = terms_.mask(range.first, range.count);
        texts.clear();
    };
    if (customDisplayName_) texts.push_back(*customDisplayName_);
    texts.push_back(displayName_);
    if (bundleName_) texts.push_back(*bundleName_);
    addGroup(ranges_[0]);
    if (localizedDisplayNames_)
        for (const auto& name : *localizedDisplayNames_) texts.push_back(name);
    addGroup(ranges_[1]);
    if (bundleIdentifier_) texts.push_back(*bundleIdentifier_);
    addGroup(ranges_[2]);
    terms_.shrinkToFit();
    hasTerms_ = true;
}

void LaunchItemTextCache::Entry::prepareSortKey(const std::string& shown) {
    sortKey_ = TextServices::localizedStandardSortKey(shown);
    hasSortKey_ = true;
}

LaunchItemTextCache::Entry& LaunchItemTextCache::prepared(const LaunchItem& item) {
    auto& e = entry(item);
    if (!e.matches(item)) {
        e.copyTexts(item);
        SearchTermPreparer preparer(locale());
        e.prepareTerms(preparer);
        ++preparations_;
    }
    return e;
}

const std::string& LaunchItemTextCache::Entry::nameSortKey(const LaunchItem& item) {
    if (!hasSortKey_ || customDisplayName_ != item.customDisplayName || displayName_ != item.displayName) {
        // The stored texts follow the item; terms made from older texts are made again when next used.
        if (customDisplayName_ != item.customDisplayName || displayName_ != item.displayName) {
            customDisplayName_ = item.customDisplayName;
            displayName_ = item.displayName;
            hasTerms_ = false;
        }
        prepareSortKey(customDisplayName_ ? *customDisplayName_ : displayName_);
    }
    return sortKey_;
}

void LaunchItemTextCache::Snapshot::prepare() {
    {
        std::unique_lock lock(progress_->mutex);
        if (progress_->started) {
            progress_->finished.wait(lock, [&] { return progress_->done; });
            return;
        }
        progress_->started = true;
    }
    SearchTermPreparer preparer(locale_);
    for (auto& [id, entry] : entries_) {
        entry.prepareTerms(preparer);
        entry.prepareSortKey(entry.customDisplayName_ ? *entry.customDisplayName_ : entry.displayName_);
    }
    std::lock_guard lock(progress_->mutex);
    progress_->done = true;
    progress_->finished.notify_all();
}

void LaunchItemTextCache::adopt(Snapshot& snapshot) {
    auto entries = std::exchange(snapshot.entries_, {});
    if (snapshot.locale_ != locale() || TextServices::currentLocale() != locale_) return;
    for (auto& [id, prepared] : entries) {
        if (!prepared.hasTerms_) continue;
        auto [it, inserted] = entries_.try_emplace(id);
        auto& current = it->second;
        if (!inserted && current.hasTerms_ && current.hasSortKey_) continue;  // made here meanwhile
        const auto lastPass = current.lastPass_;
        current = std::move(prepared);
        current.lastPass_ = lastPass;
    }
}

}  // namespace tilio
