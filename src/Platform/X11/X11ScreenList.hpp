#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Platform/ScreenList.hpp"
#include "Platform/X11/X11Connection.hpp"

namespace tilio {

// The monitors of the X screen (RandR when the server has it, else the root
// window as one screen), primary first, turned into global coordinates:
// origin at the primary monitor's bottom-left corner, y growing upwards.
// The layout is read again at most every two seconds.
class X11ScreenList final : public ScreenList {
public:
    struct PixelRect {
        int x, y, width, height;
    };

    explicit X11ScreenList(std::shared_ptr<X11Connection> connection);

    std::vector<ScreenRect> screens() const override;
    // Root-window pixels to global coordinates.
    ScreenPoint toGlobal(int x, int y) const;

    static std::vector<ScreenRect> toGlobal(const std::vector<PixelRect>& monitors);
    static ScreenPoint toGlobal(int x, int y, const std::vector<PixelRect>& monitors);

private:
    std::vector<PixelRect> monitors() const;
    std::vector<PixelRect> readMonitors() const;

    std::shared_ptr<X11Connection> connection_;
    mutable std::mutex mutex_;
    mutable std::vector<PixelRect> cached_;
    mutable std::optional<double> readAt_;
};

}  // namespace tilio
