/*
 * Keeps, for each launch item id, a packed copy of the item's texts, its search terms as three
 * runs in one shared SearchTermGroup, and its name sort key, and rebuilds them only when the
 * item's texts change. Passes bracket each use: beginPass() starts over on a locale change and
 * compacts the shared group when dead terms dominate, entry() stamps each touched entry with the
 * pass, and endPass() erases untouched entries once they far outnumber used ones. Terms of
 * replaced or erased entries stay in the group, counted in unusedTerms_, until compaction copies
 * the live runs out. A Snapshot prepares its own entries separately, and adopt() merges them,
 * shifting their ranges by where their terms land.
 */
#include "Models/LaunchItemTextCache.hpp"

#include "Platform/Text/TextServices.hpp"

namespace tilio {

void LaunchItemTextCache::clear() {
    entries_.clear();
    // The preparer remembers where terms were placed in the group being filled, so it must go
    // whenever terms_ is replaced.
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
    // Compacts only when more than 4096 terms are dead and they are over half the group: 5000 dead
    // of 8000 compacts, 5000 of 12000 does not.
    if (unusedTerms_ > 4096 && unusedTerms_ > terms_.size() / 2) compactTerms();
    // prepared() makes a new preparer on first need, so its memo lives for one pass at most.
    preparer_.reset();
    ++pass_;
    usedThisPass_ = 0;
}

void LaunchItemTextCache::endPass() {
    preparer_.reset();
    // Erases only when entries exceed twice the used ones plus 64: with 100 used, only above 264
    // entries.
    if (entries_.size() <= 2 * usedThisPass_ + 64) return;
    std::erase_if(entries_, [&](const auto& pair) {
        if (pair.second.lastPass_ == pass_) return false;
        // The erased entry's terms stay in terms_ and are only counted here, for compactTerms().
        if (pair.second.hasTerms_) unusedTerms_ += pair.second.termCount();
        return true;
    });
    ++generation_;
}

void LaunchItemTextCache::compactTerms() {
    SearchTermGroup compacted;
    // The character reservation counts dead terms' characters too, so it is an upper bound.
    compacted.reserve(terms_.characterCount(), terms_.size() - unusedTerms_);
    for (auto& [id, entry] : entries_) {
        if (!entry.hasTerms_) {
            entry.ranges_ = {};
            continue;
        }
        const auto start = entry.termsStart();
        // An entry's terms are copied as one block from termsStart(), so each range keeps its
        // offset inside it: start 120, moved 40, a range at 125 becomes 45.
        const auto moved = static_cast<std::uint32_t>(compacted.append(terms_, start, entry.termCount()));
        for (auto* range : {&entry.ranges_.primary, &entry.ranges_.localized, &entry.ranges_.metadata})
            range->first = range->first - start + moved;
    }
    compacted.shrinkToFit();
    // The old group is about to be freed, so placements the preparer remembers in it are dropped.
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
    // operator[] inserts a default entry for an unseen id; usedThisPass_ counts each entry once
    // per pass.
    auto& found = entries_[item.id];
    if (found.lastPass_ != pass_) {
        found.lastPass_ = pass_;
        ++usedThisPass_;
    }
    return found;
}

namespace {

// An entry's texts in one string: a byte telling which optional texts the
// item has, then the display name, the custom name, the bundle name, the
// bundle identifier, the number of localised names and each of them; each
// text as its length plus one and its bytes, or as 0 alone when it equals
// the display name. Lengths take 7 bits a byte, the high bit saying more follow.
enum PackedText : unsigned char {
    withCustomName = 1,
    withBundleName = 2,
    withBundleIdentifier = 4,
    withLocalizedNames = 8,
};

void putLength(std::string& out, std::size_t length) {
    // Low 7 bits first: 300 is written as 0xAC then 0x02.
    for (; length >= 0x80; length >>= 7) out.push_back(static_cast<char>((length & 0x7F) | 0x80));
    out.push_back(static_cast<char>(length));
}

std::string packedTexts(const LaunchItem& item) {
    // An estimate: 16 bytes for the flags and counts, plus each text and two bytes for its length.
    std::size_t bytes = 16 + item.displayName.size();
    const auto reserve = [&](const std::string& text) { bytes += text.size() + 2; };
    if (item.customDisplayName) reserve(*item.customDisplayName);
    if (item.bundleName) reserve(*item.bundleName);
    if (item.bundleIdentifier) reserve(*item.bundleIdentifier);
    if (item.localizedDisplayNames)
        for (const auto& name : *item.localizedDisplayNames) reserve(name);
    std::string packed;
    packed.reserve(bytes);
    packed.push_back(static_cast<char>((item.customDisplayName ? withCustomName : 0) |
                                       (item.bundleName ? withBundleName : 0) |
                                       (item.bundleIdentifier ? withBundleIdentifier : 0) |
                                       (item.localizedDisplayNames ? withLocalizedNames : 0)));
    // Lengths are stored plus one, so 0 can mean "same as the display name"; the display name
    // itself is always stored in full.
    const auto put = [&](const std::string& text, bool mayShare) {
        if (mayShare && text == item.displayName) {
            putLength(packed, 0);
            return;
        }
        putLength(packed, text.size() + 1);
        packed += text;
    };
    put(item.displayName, false);
    if (item.customDisplayName) put(*item.customDisplayName, true);
    if (item.bundleName) put(*item.bundleName, true);
    if (item.bundleIdentifier) put(*item.bundleIdentifier, true);
    if (item.localizedDisplayNames) {
        // The localised count is stored as is, not plus one.
        putLength(packed, item.localizedDisplayNames->size());
        for (const auto& name : *item.localizedDisplayNames) put(name, true);
    }
    packed.shrink_to_fit();
    return packed;
}

// Views of the texts packedTexts() wrote; the localised names are read one by one.
class UnpackedTexts {
public:
    explicit UnpackedTexts(std::string_view packed) : packed_(packed) {
        // An empty string leaves every view empty and flags 0, so no optional text is read.
        if (packed_.empty()) return;
        flags = static_cast<unsigned char>(packed_[0]);
        position_ = 1;
        display = text();
        if (flags & withCustomName) customName = text();
        if (flags & withBundleName) bundleName = text();
        if (flags & withBundleIdentifier) bundleIdentifier = text();
        if (flags & withLocalizedNames) localizedCount = length();
    }

    unsigned flags = 0;  // PackedText: which of the optional texts are there
    std::string_view display, customName, bundleName, bundleIdentifier;
    std::size_t localizedCount = 0;

    // The custom name when the item has one, else the display name.
    std::string_view shownName() const { return flags & withCustomName ? customName : display; }
    // The next localised name; call localizedCount times.
    std::string_view nextLocalizedName() { return text(); }

private:
    std::size_t length() {
        std::size_t value = 0;
        for (int shift = 0;; shift += 7) {
            const auto byte = static_cast<unsigned char>(packed_[position_++]);
            value |= std::size_t{byte & 0x7Fu} << shift;
            if (!(byte & 0x80)) return value;
        }
    }
    std::string_view text() {
        const auto stored = length();
        // 0 stands for the display name, which is always read first.
        if (stored == 0) return display;
        const auto view = packed_.substr(position_, stored - 1);
        position_ += stored - 1;
        return view;
    }

    std::string_view packed_;
    std::size_t position_ = 0;
};

bool sameText(const UnpackedTexts& kept, PackedText which, std::string_view keptText,
              const std::optional<std::string>& text) {
    // Equal only when the text is present on both sides or absent on both, and, if present,
    // identical.
    return bool(kept.flags & which) == text.has_value() && (!text || keptText == *text);
}

}  // namespace

bool LaunchItemTextCache::Entry::sameShownName(const LaunchItem& item) const {
    // Empty texts mean the entry was never filled.
    if (texts_.empty()) return false;
    const UnpackedTexts kept(texts_);
    return kept.display == item.displayName && sameText(kept, withCustomName, kept.customName, item.customDisplayName);
}

bool LaunchItemTextCache::Entry::matches(const LaunchItem& item) const {
    // An entry whose terms were dropped (copyTexts, nameSortKey) never matches, so prepared()
    // makes them again.
    if (!hasTerms_ || texts_.empty()) return false;
    UnpackedTexts kept(texts_);
    if (kept.display != item.displayName || !sameText(kept, withCustomName, kept.customName, item.customDisplayName) ||
        !sameText(kept, withBundleName, kept.bundleName, item.bundleName) ||
        !sameText(kept, withBundleIdentifier, kept.bundleIdentifier, item.bundleIdentifier))
        return false;
    const auto& localized = item.localizedDisplayNames;
    if (bool(kept.flags & withLocalizedNames) != localized.has_value()) return false;
    if (!localized) return true;
    if (kept.localizedCount != localized->size()) return false;
    // Localised names must agree in order; reordered names count as a change.
    for (const auto& name : *localized)
        if (kept.nextLocalizedName() != name) return false;
    return true;
}

void LaunchItemTextCache::Entry::copyTexts(const LaunchItem& item) {
    // The sort key depends only on the shown name, so it survives changes to other texts.
    if (!sameShownName(item)) hasSortKey_ = false;
    texts_ = packedTexts(item);
    hasTerms_ = false;
}

void LaunchItemTextCache::Entry::prepareTerms(SearchTermPreparer& preparer, SearchTermGroup& group) {
    std::vector<std::string_view> primary, localized, metadata;
    UnpackedTexts kept(texts_);
    // Primary texts go in the order custom name, display name, bundle name; the bundle identifier
    // is searched only as metadata.
    if (kept.flags & withCustomName) primary.push_back(kept.customName);
    primary.push_back(kept.display);
    if (kept.flags & withBundleName) primary.push_back(kept.bundleName);
    for (std::size_t i = 0; i < kept.localizedCount; ++i) localized.push_back(kept.nextLocalizedName());
    if (kept.flags & withBundleIdentifier) metadata.push_back(kept.bundleIdentifier);
    const auto runs = preparer.appendGroups(group, primary, localized, metadata);
    TermRange* ranges[] = {&ranges_.primary, &ranges_.localized, &ranges_.metadata};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        auto& range = *ranges[i];
        range.first = runs[i].first;
        range.count = runs[i].count;
        // Each run's mask and lead mask let mayMatch() rule out a whole run before any term is
        // read.
        range.mask = group.mask(range.first, range.count);
        range.leads = group.leadMask(range.first, range.count);
    }
    hasTerms_ = true;
}

void LaunchItemTextCache::Entry::prepareSortKey(std::string_view locale) {
    const auto shown = UnpackedTexts(texts_).shownName();
    // An empty locale takes the overload without one.
    sortKey_ = locale.empty() ? TextServices::localizedStandardSortKey(shown)
                              : TextServices::localizedStandardSortKey(shown, locale);
    hasSortKey_ = true;
}

LaunchItemTextCache::Entry& LaunchItemTextCache::prepared(const LaunchItem& item) {
    auto& e = entry(item);
    // On a text change the old terms become dead space in terms_ and new ones are appended; the
    // preparer is made once per pass, under the cache's locale.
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
    if (!sameShownName(item)) {
        // The stored texts follow the item; terms made from older texts are made again when next used.
        texts_ = packedTexts(item);
        hasTerms_ = false;
        hasSortKey_ = false;
    }
    if (!hasSortKey_) prepareSortKey();
    return sortKey_;
}

const std::string& LaunchItemTextCache::Entry::sortKey() {
    if (!hasSortKey_) prepareSortKey();
    return sortKey_;
}

void LaunchItemTextCache::Snapshot::prepare() {
    // call_once makes concurrent prepare() calls build once; later callers wait for the first.
    std::call_once(*prepared_, [this] { prepareOnce(); });
}

void LaunchItemTextCache::Snapshot::prepareOnce() {
    // Room for all terms at once: a block that grows is copied, and its new memory is touched again.
    std::size_t bytes = 0, texts = 0;
    for (const auto& [id, entry] : entries_) {
        UnpackedTexts kept(entry.texts_);
        const auto count = [&](std::string_view text) {
            bytes += text.size();
            ++texts;
        };
        count(kept.display);
        if (kept.flags & withCustomName) count(kept.customName);
        if (kept.flags & withBundleName) count(kept.bundleName);
        if (kept.flags & withBundleIdentifier) count(kept.bundleIdentifier);
        for (std::size_t i = 0; i < kept.localizedCount; ++i) count(kept.nextLocalizedName());
    }
    // Reserves one and a half times the text bytes for characters and one term per text plus one
    // per four bytes for tokens: 20000 bytes in 1000 texts reserve 30000 characters and 6000
    // terms.
    terms_.reserve(bytes + bytes / 2, texts + bytes / 4);
    // The sort keys stay and the preparer's memo does not: made first, they lie together, below
    // the memory the memo frees, instead of keeping each page of it resident.
    for (auto& [id, entry] : entries_) entry.prepareSortKey(locale_);
    SearchTermPreparer preparer(locale_);
    for (auto& [id, entry] : entries_) entry.prepareTerms(preparer, terms_);
}

void LaunchItemTextCache::adopt(Snapshot& snapshot) {
    // The snapshot is emptied first, so its data is dropped even when the locale check below
    // rejects it.
    auto entries = std::exchange(snapshot.entries_, {});
    auto terms = std::exchange(snapshot.terms_, {});
    if (snapshot.locale_ != locale() || TextServices::currentLocale() != locale_) return;
    std::uint32_t offset = 0;
    // An empty group takes the snapshot's whole, keeping ranges as they are; otherwise the terms
    // are appended and every range moves by the index of the first.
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
        // An entry already complete here wins; the snapshot's appended copy becomes dead space.
        if (!inserted && current.hasTerms_ && current.hasSortKey_) {  // made here meanwhile
            unusedTerms_ += prepared.termCount();
            continue;
        }
        if (!inserted) {
            // A partial entry here is replaced and its terms counted dead; generation_ tells users
            // that ranges they hold may have changed.
            if (current.hasTerms_) unusedTerms_ += current.termCount();
            ++generation_;
        }
        // Keeps this cache's pass stamp, so endPass() and usedThisPass_ see the entry as before.
        const auto lastPass = current.lastPass_;
        current = std::move(prepared);
        current.lastPass_ = lastPass;
        for (auto* range : {&current.ranges_.primary, &current.ranges_.localized, &current.ranges_.metadata})
            range->first += offset;
    }
}

}  // namespace tilio
