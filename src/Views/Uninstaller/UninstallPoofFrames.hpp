#pragma once

#include <QImage>
#include <vector>

namespace tilio {

// The five frames of the poof: a puff of smoke that bursts out of the icon's
// place and thins away, drawn by code (square, `side` pixels).
struct UninstallPoofFrames {
    static std::vector<QImage> make(int side);
};

}  // namespace tilio
