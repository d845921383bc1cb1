#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Models/LaunchItem.hpp"
#include "Models/LaunchItemSearch.hpp"

namespace tilio {

// Normalised search terms and name sort keys of items, kept between
// keystrokes. Each use checks the entry against the item's current texts and
// rebuilds it when they differ, and a change of locale drops everything, so
// a cached entry gives exactly what computing it anew would give.
//
// The terms of every entry sit in one shared group, so that scoring a layout
// reads them in order; an entry holds where its terms are. Terms an entry no
// longer uses stay in place until the group is compacted, which changes
// generation().
//
// Entries can also be made away from the cache (on a background thread, from
// a copy of the items' texts) and adopted later; see Snapshot.
class LaunchItemTextCache {
public:
    // A run of terms in the shared group.
    struct TermRange {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        std::uint64_t mask = 0;  // union of the terms' character masks
        std::uint64_t leads = 0;  // SearchTermGroup::leadMask of the terms
    };
    // The primary, localised and metadata terms of an item.
    struct TermRanges {
        TermRange primary, localized, metadata;
    };

    // What is kept for one item. References stay valid until the entry is
    // dropped by endPass(), clear() or a change of locale.
    class Entry {
    public:
        // Where the terms are in the shared group.
        const TermRanges& ranges() const { return ranges_; }
        // Sort key of the item's shown name (custom name when set, else display name).
        const std::string& nameSortKey(const LaunchItem& item);
        // The same for the texts the entry was made from.
        const std::string& sortKey();
        // Whether the terms were made from the item's current texts.
        bool matches(const LaunchItem& item) const;

    private:
        friend class LaunchItemTextCache;
        void copyTexts(const LaunchItem& item);
        bool sameShownName(const LaunchItem& item) const;
        void prepareTerms(SearchTermPreparer& preparer, SearchTermGroup& group);
        // `locale` empty: the current one.
        void prepareSortKey(std::string_view locale = {});
        // The entry's terms lie together in the shared group, primary first and
        // metadata last; the primary and localised ranges overlap on the terms they share.
        std::uint32_t termsStart() const { return ranges_.primary.first; }
        std::uint32_t termCount() const {
            return ranges_.metadata.first + ranges_.metadata.count - ranges_.primary.first;
        }

        std::uint64_t lastPass_ = 0;
        bool hasTerms_ = false;
        bool hasSortKey_ = false;
        TermRanges ranges_;
        std::string texts_;    // the item's searched texts, packed (see LaunchItemTextCache.cpp)
        std::string sortKey_;  // of the custom name when set, else of the display name
    };

    // The texts of items copied on the main thread, prepared anywhere
    // (prepare() touches nothing but the snapshot), then given to adopt().
    class Snapshot {
    public:
        // Prepares the entries once: the first caller does it, a caller that
        // comes while another thread does it waits until it is done.
        void prepare();
        bool empty() const { return entries_.empty(); }
        std::size_t size() const { return entries_.size(); }

    private:
        friend class LaunchItemTextCache;
        void prepareOnce();
        std::string locale_;
        std::vector<std::pair<Uuid, Entry>> entries_;
        SearchTermGroup terms_;  // the entries' ranges point here until adopted
        std::unique_ptr<std::once_flag> prepared_ = std::make_unique<std::once_flag>();
    };

    // Call once before a batch of lookups; drops everything when the locale
    // changed, and compacts the shared terms when most are unused.
    void beginPass();
    // Drops entries not used since the last beginPass() when they outnumber the used ones.
    void endPass();

    // The item's entry with its search terms up to date.
    Entry& prepared(const LaunchItem& item);
    const std::string& nameSortKey(const LaunchItem& item) { return entry(item).nameSortKey(item); }
    // Every entry's terms.
    const SearchTermGroup& terms() const { return terms_; }

    // Copies of the texts of those of `items` whose entries are missing or out of date.
    template <typename Items>
    Snapshot snapshotOfUnprepared(const Items& items);
    // Takes the prepared snapshot's entries in place of missing or out-of-date
    // ones, leaving it empty; nothing when the locale changed since it was taken.
    void adopt(Snapshot& snapshot);

    std::size_t size() const { return entries_.size(); }
    void clear();
    // Changes whenever entries were dropped or replaced, or terms moved: what
    // was read from entries before (references, ranges) may no longer hold.
    std::uint64_t generation() const { return generation_; }
    // How many times an entry's terms were prepared on the caller's thread.
    std::uint64_t preparations() const { return preparations_; }

private:
    Entry& entry(const LaunchItem& item);
    const std::string& locale();
    void compactTerms();

    std::unordered_map<Uuid, Entry> entries_;
    SearchTermGroup terms_;
    // Entries prepared in one pass share the words they have in common. Dropped
    // at each pass's ends and whenever terms_ is rebuilt, as it points into it.
    std::unique_ptr<SearchTermPreparer> preparer_;
    std::size_t unusedTerms_ = 0;
    std::string locale_;
    std::uint64_t pass_ = 1;
    std::size_t usedThisPass_ = 0;
    std::uint64_t generation_ = 0;
    std::uint64_t preparations_ = 0;
};

template <typename Items>
LaunchItemTextCache::Snapshot LaunchItemTextCache::snapshotOfUnprepared(const Items& items) {
    Snapshot snapshot;
    snapshot.locale_ = locale();
    for (const LaunchItem& item : items) {
        if (auto found = entries_.find(item.id); found != entries_.end() && found->second.matches(item) &&
                                                 found->second.hasSortKey_)
            continue;
        Entry entry;
        entry.copyTexts(item);
        snapshot.entries_.emplace_back(item.id, std::move(entry));
    }
    return snapshot;
}

}  // namespace tilio
