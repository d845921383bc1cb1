#pragma once

#include <functional>

namespace tilio {

// Kept threads for drawing work that the calling thread waits for: pictures
// of a page of tiles, bands of a large blend.
class PainterThreads {
public:
    // Hands the indexes 0..count-1 out to `work` on the kept threads and on
    // the calling thread at once. `work` receives the first index it took and
    // `take`, which gives the next one or -1 when none is left; an index
    // counts as done when its taker asks for the next or returns. Returns once
    // every index is done, never waiting for a thread that has not started.
    // At most `threads` threads take part, the calling thread among them; 0: all.
    static void run(int count, const std::function<void(int first, const std::function<int()>& take)>& work,
                    int threads = 0);
    // The kept threads and the calling thread: how many indexes can be worked on at once.
    static int threadCount();
};

}  // namespace tilio
