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

LaunchItemTextCache::Entry& LaunchItemTextCache::prepared(const LaunchItem& item) {
    auto& e = entry(item);
    if (!e.matches(item)) {
        e.customDisplayName_ = item.customDisplayName;
        e.displayName_ = item.displayName;
        e.bundleName_ = item.bundleName;
        e.localizedDisplayNames_ = item.localizedDisplayNames;
        e.bundleIdentifier_ = item.bundleIdentifier;
        if (locale_.empty()) locale_ = TextServices::currentLocale();
        e.terms_.primary = prepareSearchTerms(primaryNameSearchTerms(item), locale_);
        e.terms_.localized = prepareSearchTerms(localizedNameSearchTerms(item), locale_);
        e.terms_.metadata = prepareSearchTerms(metadataSearchTerms(item), locale_);
        e.hasTerms_ = true;
    }
    return e;
}

const std::string& LaunchItemTextCache::Entry::nameSortKey(const LaunchItem& item) {
    const auto& shown = item.customDisplayName ? *item.customDisplayName : item.displayName;
    if (!hasSortKey_ || shownName_ != shown) {
        shownName_ = shown;
        sortKey_ = TextServices::localizedStandardSortKey(shown);
        hasSortKey_ = true;
    }
    return sortKey_;
}

}  // namespace tilio
