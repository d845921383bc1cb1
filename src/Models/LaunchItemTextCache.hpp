#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Models/LaunchItem.hpp"
#include "Models/LaunchItemSearch.hpp"

namespace tilio {

// Normalised search terms and name sort keys of items, kept between
// keystrokes. Each use checks the entry against the item's current texts and
// rebuilds it when they differ, and a change of locale drops everything, so
// a cached entry gives exactly what computing it anew would give.
class LaunchItemTextCache {
public:
    struct SearchTerms {
        SearchTermGroup primary;
        SearchTermGroup localized;
        SearchTermGroup metadata;
    };

    // What is kept for one item. References stay valid until the entry is
    // dropped by endPass(), clear() or a change of locale.
    class Entry {
    public:
        const SearchTerms& terms() const { return terms_; }
        // Sort key of the item's shown name (custom name when set, else display name).
        const std::string& nameSortKey(const LaunchItem& item);

    private:
        friend class LaunchItemTextCache;
        bool matches(const LaunchItem& item) const;

        std::uint64_t lastPass_ = 0;
        bool hasTerms_ = false;
        std::optional<std::string> customDisplayName_;
        std::string displayName_;
        std::optional<std::string> bundleName_;
        std::optional<std::vector<std::string>> localizedDisplayNames_;
        std::optional<std::string> bundleIdentifier_;
        SearchTerms terms_;
        bool hasSortKey_ = false;
        std::string shownName_;
        std::string sortKey_;
    };

    // Call once before a batch of lookups; drops everything when the locale changed.
    void beginPass();
    // Drops entries not used since the last beginPass() when they outnumber the used ones.
    void endPass();

    // The item's entry with its search terms up to date.
    Entry& prepared(const LaunchItem& item);
    const SearchTerms& searchTerms(const LaunchItem& item) { return prepared(item).terms(); }
    const std::string& nameSortKey(const LaunchItem& item) { return entry(item).nameSortKey(item); }

    std::size_t size() const { return entries_.size(); }
    void clear() {
        entries_.clear();
        ++clears_;
    }
    // Changes whenever every entry was dropped at once.
    std::uint64_t clearCount() const { return clears_; }

private:
    Entry& entry(const LaunchItem& item);

    std::unordered_map<Uuid, Entry> entries_;
    std::string locale_;
    std::uint64_t pass_ = 1;
    std::size_t usedThisPass_ = 0;
    std::uint64_t clears_ = 0;
};

}  // namespace tilio
