#pragma once

#include "Platform/Images/Image.hpp"

namespace tilio {

// Saturation, contrast and brightness as one colour matrix: saturation mixes
// with the luma, contrast scales about mid grey, brightness is added.
struct ColorControls {
    double saturation = 1;
    double contrast = 1;
    double brightness = 0;
    bool isIdentity() const { return saturation == 1 && contrast == 1 && brightness == 0; }
    bool operator==(const ColorControls&) const = default;
};

// Blur and colour stages on `Image`, pure and safe on any thread. Edges are
// extended, so a blurred opaque picture stays opaque to its borders.
class ImageFilter {
public:
    static Image colorControlled(const Image& image, ColorControls controls);
    // Gaussian blur whose radius is twice the standard deviation, made of
    // three box passes each way.
    static Image blurred(const Image& image, double radius);
    // Area average over factor × factor blocks (the last row and column take what is left).
    static Image downsampled(const Image& image, int factor);
    // The factor `filtered` shrinks by before blurring: a wide blur hides the lost detail.
    static int reductionFactor(double radius);
    // Colour controls then blur, computed on the picture reduced by `factor`
    // (0: `reductionFactor(radius)`): the result is smaller and is meant to be
    // drawn stretched over the source's place.
    static Image filtered(const Image& image, double radius, ColorControls controls, int factor = 0);
};

}  // namespace tilio
