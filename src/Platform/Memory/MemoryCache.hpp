#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace tilio {

// An evicting cache of values by key, bounded by the number of entries and
// by the sum of the costs given with them (0 means no bound). When a bound
// is passed, the least recently used entries go first; an entry that alone
// costs more than the cost bound is not kept. Safe to use from any thread.
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class MemoryCache {
public:
    MemoryCache(std::size_t countLimit, std::size_t totalCostLimit = 0)
        : countLimit_(countLimit), totalCostLimit_(totalCostLimit) {}

    std::optional<Value> get(const Key& key) {
        std::lock_guard lock(mutex_);
        auto it = index_.find(key);
        if (it == index_.end()) return std::nullopt;
        order_.splice(order_.begin(), order_, it->second);
        return it->second->value;
    }

    void put(const Key& key, Value value, std::size_t cost = 0) {
        std::lock_guard lock(mutex_);
        eraseLocked(key);
        if (totalCostLimit_ && cost > totalCostLimit_) return;
        order_.push_front(Entry{key, std::move(value), cost});
        index_.emplace(key, order_.begin());
        totalCost_ += cost;
        while ((countLimit_ && order_.size() > countLimit_) || (totalCostLimit_ && totalCost_ > totalCostLimit_))
            eraseLocked(order_.back().key);
    }

    void remove(const Key& key) {
        std::lock_guard lock(mutex_);
        eraseLocked(key);
    }

    void clear() {
        std::lock_guard lock(mutex_);
        index_.clear();
        order_.clear();
        totalCost_ = 0;
    }

    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return order_.size();
    }
    std::size_t totalCost() const {
        std::lock_guard lock(mutex_);
        return totalCost_;
    }
    std::size_t countLimit() const { return countLimit_; }
    // Calls `visit` with every value kept, most recently used first; it must not use this cache.
    template <typename Visit>
    void forEach(Visit&& visit) const {
        std::lock_guard lock(mutex_);
        for (const auto& entry : order_) visit(entry.value);
    }
    std::size_t totalCostLimit() const { return totalCostLimit_; }

private:
    struct Entry {
        Key key;
        Value value;
        std::size_t cost;
    };

    void eraseLocked(const Key& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return;
        totalCost_ -= it->second->cost;
        order_.erase(it->second);
        index_.erase(it);
    }

    const std::size_t countLimit_;
    const std::size_t totalCostLimit_;
    mutable std::mutex mutex_;
    std::list<Entry> order_;  // most recently used first
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
    std::size_t totalCost_ = 0;
};

}  // namespace tilio
