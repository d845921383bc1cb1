/*
 * Reads the monitor layout of the X display and converts root-window pixels to global coordinates,
 * with the primary monitor as origin. monitors() keeps a cached copy under a mutex. It reads the
 * server again through readMonitors when the cache is missing, empty or two seconds old. Both
 * public conversions run on that copy through the static toGlobal overloads.
 */
#include "Platform/X11/X11ScreenList.hpp"

#include <cstdlib>

#ifdef TILIO_HAVE_XCB_RANDR
#include <xcb/randr.h>
#endif

#include "Platform/Scheduling/Scheduler.hpp"

namespace tilio {

namespace {

struct FreeDeleter {
    // xcb replies are allocated with malloc and must be freed; Reply ties that to scope.
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

constexpr double refreshInterval = 2.0;

}  // namespace

X11ScreenList::X11ScreenList(std::shared_ptr<X11Connection> connection) : connection_(std::move(connection)) {}

std::vector<ScreenRect> X11ScreenList::toGlobal(const std::vector<PixelRect>& monitors) {
    std::vector<ScreenRect> result;
    if (monitors.empty()) return result;
    const PixelRect& primary = monitors.front();
    // Example: primary {0,0,1920,1080} and a monitor {1920,0,1280,1024} give originY 1080, so the
    // second monitor sits at x 1920, y 1080 - 1024 = 56.
    const int originY = primary.y + primary.height;
    for (const PixelRect& m : monitors)
        result.push_back({static_cast<double>(m.x - primary.x), static_cast<double>(originY - (m.y + m.height)),
                          static_cast<double>(m.width), static_cast<double>(m.height)});
    return result;
}

ScreenPoint X11ScreenList::toGlobal(int x, int y, const std::vector<PixelRect>& monitors) {
    // With no monitors, y is only negated. Otherwise root pixel (100, 200) on the primary above
    // becomes (100, 880).
    if (monitors.empty()) return {static_cast<double>(x), static_cast<double>(-y)};
    const PixelRect& primary = monitors.front();
    return {static_cast<double>(x - primary.x), static_cast<double>(primary.y + primary.height - y)};
}

std::vector<ScreenRect> X11ScreenList::screens() const { return toGlobal(monitors()); }

ScreenPoint X11ScreenList::toGlobal(int x, int y) const { return toGlobal(x, y, monitors()); }

std::vector<X11ScreenList::PixelRect> X11ScreenList::monitors() const {
    if (!connection_) return {};
    const double now = connection_->scheduler().clock().now();
    std::lock_guard guard(mutex_);
    // An empty cache is read again on every call, so a failed read does not stick for two seconds.
    if (!readAt_ || now - *readAt_ >= refreshInterval || cached_.empty()) {
        cached_ = readMonitors();
        readAt_ = now;
    }
    return cached_;
}

std::vector<X11ScreenList::PixelRect> X11ScreenList::readMonitors() const {
    xcb_connection_t* c = connection_->connection();
    std::vector<PixelRect> result;
#ifdef TILIO_HAVE_XCB_RANDR
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (randr && randr->present) {
        Reply<xcb_randr_get_monitors_reply_t> reply(
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, connection_->root(), 1), nullptr));
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                PixelRect rect{it.data->x, it.data->y, it.data->width, it.data->height};
                if (rect.width <= 0 || rect.height <= 0) continue;
                // The primary goes first because both conversions take the first entry as the
                // origin.
                if (it.data->primary) result.insert(result.begin(), rect);
                else result.push_back(rect);
            }
        }
    }
#endif
    if (result.empty()) {
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, connection_->root()), nullptr));
        // Without RandR or usable monitors, the root window's size stands for one screen at 0,0.
        if (geometry) result.push_back({0, 0, geometry->width, geometry->height});
    }
    return result;
}

}  // namespace tilio
