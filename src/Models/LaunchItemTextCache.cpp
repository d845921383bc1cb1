#include "Models/LaunchItemTextCache.hpp"

#include "Platform/TextServices.hpp"

namespace tilio {

void LaunchItemTextCache::clear() {
    entries_.clear();
    preparer_.reset();
    terms_ = SearchTermGroup();
    unusedTerms_ = 0;
    ++generation_;
}

void LaunchItemTextCache::beginPass() {
    auto locale = TextServices::currentLocale();
    if (locale != locale_) {
        clear();
        locale_ = std::move(locale);
    }
    if (unusedTerms_ > 4096 && unusedTerms_ > terms_.size() / 2) compactTerms();
    preparer_.reset();
    ++pass_;
    usedThisPass_ = 0;
}

void LaunchItemTextCache::endPass() {
    preparer_.reset();
    if (entries_.size() <= 2 * usedThisPass_ + 64) return;
    std::erase_if(entries_, [&](const auto& pair) {
        if (pair.second.lastPass_ == pass_) return false;
        if (pair.second.hasTerms_) unusedTerms_ += pair.second.termCount();
        return true;
    });
    ++generation_;
}

void LaunchItemTextCache::compactTerms() {
    SearchTermGroup compacted;
    compacted.reserve(terms_.characterCount(), terms_.size() - unusedTerms_);
    for (auto& [id, entry] : entries_) {
        if (!entry.hasTerms_) {
            entry.ranges_ = {};
            continue;
        }
        for (auto* range : {&entry.ranges_.primary, &entry.ranges_.localized, &entry.ranges_.metadata})
            range->first = static_cast<std::uint32_t>(compacted.append(terms_, range->first, range->count));
    }
    compacted.shrinkToFit();
    preparer_.reset();
    terms_ = std::move(compacted);
    unusedTerms_ = 0;
    ++generation_;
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

template <typename Visit>
void LaunchItemTextCache::Entry::forEachText(Visit visit) const {
    if (customDisplayName_) visit(*customDisplayName_);
    visit(displayName_);
    if (bundleName_) visit(*bundleName_);
    if (localizedDisplayNames_)
        for (const auto& name : *localizedDisplayNames_) visit(name);
    if (bundleIdentifier_) visit(*bundleIdentifier_);
}

void LaunchItemTextCache::Entry::prepareTerms(SearchTermPreparer& preparer, SearchTermGroup& group) {
    std::vector<std::string_view> texts;
    const auto addGroup = [&](TermRange& range) {
        range.first = static_cast<std::uint32_t>(group.size());
        preparer.append(group, texts);
        range.count = static_cast<std::uint32_t>(group.size()) - range.first;
        range.mask = group.mask(range.first, range.count);
        range.leads = group.leadMask(range.first, range.count);
        texts.clear();
    };
    if (customDisplayName_) texts.push_back(*customDisplayName_);
    texts.push_back(displayName_);
    if (bundleName_) texts.push_back(*bundleName_);
    addGroup(ranges_.primary);
    if (localizedDisplayNames_)
        for (const auto& name : *localizedDisplayNames_) texts.push_back(name);
    addGroup(ranges_.localized);
    if (bundleIdentifier_) texts.push_back(*bundleIdentifier_);
    addGroup(ranges_.metadata);
    hasTerms_ = true;
}

void LaunchItemTextCache::Entry::prepareSortKey(const std::string& shown, std::string_view locale) {
    sortKey_ = locale.empty() ? TextServices::localizedStandardSortKey(shown)
                              : TextServices::localizedStandardSortKey(shown, locale);
    hasSortKey_ = true;
}

LaunchItemTextCache::Entry& LaunchItemTextCache::prepared(const LaunchItem& item) {
    auto& e = entry(item);
    if (!e.matches(item)) {
        if (e.hasTerms_) unusedTerms_ += e.termCount();
        e.copyTexts(item);
        if (!preparer_) preparer_ = std::make_unique<SearchTermPreparer>(locale());
        e.prepareTerms(*preparer_, terms_);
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

const std::string& LaunchItemTextCache::Entry::sortKey() {
    if (!hasSortKey_) prepareSortKey(customDisplayName_ ? *customDisplayName_ : displayName_);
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
    // Room for all terms at once: a block that grows is copied, and its new memory is touched again.
    std::size_t bytes = 0, texts = 0;
    for (const auto& [id, entry] : entries_)
        entry.forEachText([&](const std::string& text) {
            bytes += text.size();
            ++texts;
        });
    terms_.reserve(bytes + bytes / 2, texts + bytes / 4);
    // The sort keys stay and the preparer's memo does not: made first, they lie together, below
    // the memory the memo frees, instead of keeping each page of it resident.
    for (auto& [id, entry] : entries_)
        entry.prepareSortKey(entry.customDisplayName_ ? *entry.customDisplayName_ : entry.displayName_, locale_);
    SearchTermPreparer preparer(locale_);
    for (auto& [id, entry] : entries_) entry.prepareTerms(preparer, terms_);
    std::lock_guard lock(progress_->mutex);
    progress_->done = true;
    progress_->finished.notify_all();
}

void LaunchItemTextCache::adopt(Snapshot& snapshot) {
    auto entries = std::exchange(snapshot.entries_, {});
    auto terms = std::exchange(snapshot.terms_, {});
    if (snapshot.locale_ != locale() || TextServices::currentLocale() != locale_) return;
    std::uint32_t offset = 0;
    if (terms_.empty()) {
        preparer_.reset();
        terms_ = std::move(terms);
    }
    else
        offset = static_cast<std::uint32_t>(terms_.append(terms));
    for (auto& [id, prepared] : entries) {
        if (!prepared.hasTerms_) continue;
        auto [it, inserted] = entries_.try_emplace(id);
        auto& current = it->second;
        if (!inserted && current.hasTerms_ && current.hasSortKey_) {  // made here meanwhile
            unusedTerms_ += prepared.termCount();
            continue;
        }
        if (!inserted) {
            if (current.hasTerms_) unusedTerms_ += current.termCount();
            ++generation_;
        }
        const auto lastPass = current.lastPass_;
        current = std::move(prepared);
        current.lastPass_ = lastPass;
        for (auto* range : {&current.ranges_.primary, &current.ranges_.localized, &current.ranges_.metadata})
            range->first += offset;
    }
}

}  // namespace tilio
