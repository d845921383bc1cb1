#include "Models/LaunchItemTextCache.hpp"

#include "Platform/TextServices.hpp"

namespace tilio {

void LaunchItemTextCache::beginPass() {
    auto locale = TextServices::currentLocale();
    if (locale != locale_) {
        entries_.clear();
        locale_ = std::move(locale);
    }
    ++pass_;
    usedThisPass_ = 0;
}

void LaunchItemTextCache::endPass() {
    if (entries_.size() <= 2 * usedThisPass_ + 64) return;
    std::erase_if(entries_, [&](const auto& pair) { return pair.second.lastPass != pass_; });
}

LaunchItemTextCache::Entry& LaunchItemTextCache::entry(const LaunchItem& item) {
    auto& found = entries_[item.id];
    if (found.lastPass != pass_) {
        found.lastPass = pass_;
        ++usedThisPass_;
    }
    return found;
}

const LaunchItemTextCache::SearchTerms& LaunchItemTextCache::searchTerms(const LaunchItem& item) {
    auto& e = entry(item);
    const bool current = e.hasTerms && e.displayName == item.displayName &&
                         e.customDisplayName == item.customDisplayName && e.bundleName == item.bundleName &&
                         e.localizedDisplayNames == item.localizedDisplayNames &&
                         e.bundleIdentifier == item.bundleIdentifier;
    if (!current) {
        e.customDisplayName = item.customDisplayName;
        e.displayName = item.displayName;
        e.bundleName = item.bundleName;
        e.localizedDisplayNames = item.localizedDisplayNames;
        e.bundleIdentifier = item.bundleIdentifier;
        e.terms.primary = prepareSearchTerms(primaryNameSearchTerms(item));
        e.terms.localized = prepareSearchTerms(localizedNameSearchTerms(item));
        e.terms.metadata = prepareSearchTerms(metadataSearchTerms(item));
        e.hasTerms = true;
    }
    return e.terms;
}

const std::string& LaunchItemTextCache::nameSortKey(const LaunchItem& item) {
    auto& e = entry(item);
    const auto& shown = item.customDisplayName ? *item.customDisplayName : item.displayName;
    if (!e.hasSortKey || e.shownName != shown) {
        e.shownName = shown;
        e.sortKey = TextServices::localizedStandardSortKey(shown);
        e.hasSortKey = true;
    }
    return e.sortKey;
}

}  // namespace tilio
