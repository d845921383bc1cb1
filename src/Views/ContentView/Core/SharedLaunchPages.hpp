#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "Models/LaunchItem.hpp"

namespace tilio {

// The pages the panel shows, one read-only snapshot that the panel, the grid
// and a tile drag hold together: copying one copies a pointer, and a change
// makes a new snapshot, never touching the one others see.
class SharedLaunchPages {
public:
    using Pages = std::vector<std::vector<LaunchItem>>;

    SharedLaunchPages() = default;
    SharedLaunchPages(Pages pages) : pages_(std::make_shared<const Pages>(std::move(pages))) {}
    SharedLaunchPages(std::initializer_list<std::vector<LaunchItem>> pages) : SharedLaunchPages(Pages(pages)) {}

    const Pages& get() const { return pages_ ? *pages_ : noPages(); }
    operator const Pages&() const { return get(); }

    std::size_t size() const { return get().size(); }
    bool empty() const { return get().empty(); }
    const std::vector<LaunchItem>& operator[](std::size_t page) const { return get()[page]; }
    const std::vector<LaunchItem>& front() const { return get().front(); }
    const std::vector<LaunchItem>& back() const { return get().back(); }
    Pages::const_iterator begin() const { return get().begin(); }
    Pages::const_iterator end() const { return get().end(); }

    // Replaces the snapshot with a changed copy of it.
    template <typename Change>
    void edit(Change&& change) {
        Pages copy = get();
        std::forward<Change>(change)(copy);
        pages_ = std::make_shared<const Pages>(std::move(copy));
    }

    friend bool operator==(const SharedLaunchPages& a, const SharedLaunchPages& b) {
        return a.pages_ == b.pages_ || a.get() == b.get();
    }
    friend bool operator==(const SharedLaunchPages& a, const Pages& b) { return a.get() == b; }

private:
    static const Pages& noPages() {
        static const Pages none;
        return none;
    }

    std::shared_ptr<const Pages> pages_;
};

}  // namespace tilio
