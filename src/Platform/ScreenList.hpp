#pragma once

#include <vector>

#include "Platform/ScreenRect.hpp"

namespace tilio {

// The screens of the session, the first being the one the global coordinates start on.
class ScreenList {
public:
    virtual ~ScreenList() = default;
    virtual std::vector<ScreenRect> screens() const = 0;
};

}  // namespace tilio
