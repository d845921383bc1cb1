/*
 * Memoises and schedules `ImageFilter::filtered`. Each `filter` call first drops entries whose
 * source nobody else holds. It then answers from the deque, matching by pixel-storage identity and
 * parameters, or starts background work whose completion pushes the result at the front and trims
 * to capacity. The completion holds State only weakly: after the stage is gone no entry is stored,
 * but `done` still runs.
 */
#include "Platform/Images/ImageFilterStage.hpp"

#include <utility>

namespace tilio {

ImageFilterStage::ImageFilterStage(Scheduler* scheduler, std::size_t capacity)
    : scheduler_(scheduler), state_(std::make_shared<State>(State{capacity, {}, 0})) {}

bool ImageFilterStage::same(const Request& a, const Request& b) {
    return a.source.isSameAs(b.source) && a.radius == b.radius && a.controls == b.controls &&
           a.reduction == b.reduction;
}

std::optional<Image> ImageFilterStage::cached(const Request& request) const {
    for (const auto& entry : state_->entries)
        if (same(entry.request, request)) return entry.result;
    return std::nullopt;
}

void ImageFilterStage::releaseUnheld() {
    std::erase_if(state_->entries, [](const Entry& entry) {
        const Image& source = entry.request.source;
        // The entry's request always holds one reference to the source. A result that shares the
        // source's storage, because filtering changed nothing, holds a second. Anything above that
        // count is an outside holder.
        return source.sharedBy() <= (entry.result.isSameAs(source) ? 2 : 1);
    });
}

void ImageFilterStage::filter(Request request, std::function<void(Image)> done) {
    releaseUnheld();
    Scheduler& scheduler = scheduler_ ? *scheduler_ : Scheduler::main();
    if (auto hit = cached(request)) {
        // A hit is still posted, so `done` never runs inside `filter`.
        scheduler.post([done = std::move(done), image = *hit] { done(image); });
        return;
    }
    ++state_->runs;
    // The request is captured by value, which keeps the source pixels alive while the work runs.
    scheduler.background(
        TaskPriority::utility,
        [request] { return ImageFilter::filtered(request.source, request.radius, request.controls, request.reduction); },
        [weak = std::weak_ptr<State>(state_), request, done = std::move(done)](Image result) {
            if (auto state = weak.lock()) {
                state->entries.push_front(Entry{request, result});
                // Drops the oldest entry once the deque holds more than capacity.
                if (state->entries.size() > state->capacity) state->entries.pop_back();
            }
            done(std::move(result));
        });
}

}  // namespace tilio
