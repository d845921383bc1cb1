#pragma once

#include <QImage>

#include "Platform/Images/Image.hpp"

namespace tilio {

// Between the core's Image and QImage.
class QtImage {
public:
    // A QImage over the Image's pixels, without a copy; valid while `image` lives.
    static QImage wrap(const Image& image);
    // Copies any QImage into an Image (premultiplied ARGB); a null QImage gives a null Image.
    static Image fromQImage(const QImage& image);
    // The pixels of a premultiplied ARGB image that owns them (not one made over
    // someone else's buffer), shared without a copy; any other image is copied.
    static Image adopt(QImage&& image);
    // A transparent premultiplied ARGB image of `pixels`; a large one on huge pages of its
    // own, which fault in a few steps instead of one per 4 KiB and go back to the system
    // with the image.
    static QImage blank(QSize pixels);
};

}  // namespace tilio
