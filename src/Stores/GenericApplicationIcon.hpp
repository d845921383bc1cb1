#pragma once

#include "Platform/Images/RgbaImage.hpp"

namespace tilio {

// The icon of an application that brings none of its own: a grey-blue
// rounded square holding a white two-by-two grid of rounded squares, drawn
// anti-aliased at any size.
RgbaImage drawGenericApplicationIcon(int pixels);

}  // namespace tilio
