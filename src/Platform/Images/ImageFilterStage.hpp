#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "Platform/Images/ImageFilter.hpp"
#include "Platform/Scheduling/Scheduler.hpp"

namespace tilio {

// Runs `ImageFilter::filtered` as utility-priority background work and keeps
// the last few results by input picture (its pixel storage), radius and
// colour controls. Main thread only; results arrive on the main queue.
class ImageFilterStage {
public:
    struct Request {
        Image source;
        double radius = 0;
        ColorControls controls;
        int reduction = 0;  // the factor `ImageFilter::filtered` shrinks by (0: its own choice)
    };

    // A null scheduler means the process scheduler of the moment of each call.
    explicit ImageFilterStage(Scheduler* scheduler = nullptr, std::size_t capacity = 6);

    // A finished result for the request, without work.
    std::optional<Image> cached(const Request& request) const;
    std::size_t resultsKept() const { return state_->entries.size(); }
    // Filters off the main thread (or answers from the cache) and calls `done`
    // on the main queue, in the order the work finishes: a caller that may
    // have overlapping requests tags them and keeps the newest.
    void filter(Request request, std::function<void(Image)> done);
    // Forgets the results for pictures nobody but the stage holds any more: nobody can ask for
    // them again, and each would keep its picture.
    void releaseUnheld();
    // The number of background runs started (tests and benchmarks).
    std::uint64_t runs() const { return state_->runs; }

private:
    struct Entry {
        Request request;
        Image result;
    };
    static bool same(const Request& a, const Request& b);

    struct State {
        std::size_t capacity;
        std::deque<Entry> entries;  // most recent first
        std::uint64_t runs = 0;
    };

    Scheduler* scheduler_;
    std::shared_ptr<State> state_;  // work still running when the stage goes away finds it gone
};

}  // namespace tilio
