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
        std::vector<SearchCharacters> primary;
        std::vector<SearchCharacters> localized;
        std::vector<SearchCharacters> metadata;
    };

    // Call once before a batch of lookups; drops everything when the locale changed.
    void beginPass();
    // Drops entries not used since the last beginPass() when they outnumber the used ones.
    void endPass();

    const SearchTerms& searchTerms(const LaunchItem& item);
    // Sort key of the item's shown name (custom name when set, else display name).
    const std::string& nameSortKey(const LaunchItem& item);

    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    struct Entry {
        std::uint64_t lastPass = 0;
        bool hasTerms = false;
        std::optional<std::string> customDisplayName;
        std::string displayName;
        std::optional<std::string> bundleName;
        std::optional<std::vector<std::string>> localizedDisplayNames;
        std::optional<std::string> bundleIdentifier;
        SearchTerms terms;
        bool hasSortKey = false;
        std::string shownName;
        std::string sortKey;
    };
    Entry& entry(const LaunchItem& item);

    std::unordered_map<Uuid, Entry> entries_;
    std::string locale_;
    std::uint64_t pass_ = 1;
    std::size_t usedThisPass_ = 0;
};

}  // namespace tilio
