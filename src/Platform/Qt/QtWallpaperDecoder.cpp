/*
 * Turns an image file, or the pixmap the X root window names as its background, into an Image no
 * larger than asked and in premultiplied ARGB32. decodeFile first reads the declared size and
 * format, then picks a route. SVG drawings are rendered to fill the requested box. Oversized PNGs
 * go to PngThumbnailDecoder first. Everything else is scaled while reading. decodeRootPixmap opens
 * its own X connection, follows a root-window property to a pixmap and copies its pixels. Both
 * routes end in boundedImage, which caps the size again and sets the pixel format.
 */
#include "Platform/Qt/QtWallpaperDecoder.hpp"

#include <xcb/xcb.h>

#include <QImageReader>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Platform/Qt/PngThumbnailDecoder.hpp"
#include "Platform/Qt/QtImage.hpp"

namespace tilio {

namespace {

// Only ever shrinks: 4000x3000 with a limit of 1000 becomes 1000x750, and a limit of 0 or less
// keeps the size. A null image comes back as it is, without conversion.
QImage boundedImage(QImage image, int maxPixelSize) {
    if (image.isNull()) return image;
    if (maxPixelSize > 0 && std::max(image.width(), image.height()) > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    // only_if_exists is 1, so a name the server does not know yet gives XCB_ATOM_NONE instead of
    // being created.
    auto cookie = xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

Image QtWallpaperDecoder::decodeFile(const std::string& path, int maxPixelSize) {
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(true);
    QSize size = reader.size();
    // A drawing is drawn at the size asked for, not at the small size it may declare.
    const QByteArray format = reader.format();
    // Upscales as well: a drawing declaring 16x16 with a limit of 512 is rendered at 512x512.
    if ((format == "svg" || format == "svgz") && size.isValid() && !size.isEmpty() && maxPixelSize > 0) {
        reader.setScaledSize(size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio));
        return QtImage::fromQImage(boundedImage(reader.read(), maxPixelSize));
    }
    // True only when the declared size is known and too big: 6000x4000 with a limit of 2000 reads
    // at 2000x1333.
    const bool reduced = size.isValid() && maxPixelSize > 0 && std::max(size.width(), size.height()) > maxPixelSize;
    // The toolkit reads a PNG whole before scaling it, and refuses a large one outright.
    if (reduced && reader.format() == "png")
        if (Image picture = PngThumbnailDecoder::decode(path, maxPixelSize); !picture.isNull()) return picture;
    // Also reached when the PNG decoder gives a null Image, so the reader then tries the PNG
    // itself.
    if (reduced) reader.setScaledSize(size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio));
    // When the size was unknown the reader returns full size, and boundedImage scales it here.
    return QtImage::fromQImage(boundedImage(reader.read(), maxPixelSize));
}

// Gives a null Image on any failure: no display, no property, a shallow pixmap or too little data.
Image QtWallpaperDecoder::decodeRootPixmap(int maxPixelSize) {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                           &xcb_disconnect);
    if (!connection || xcb_connection_has_error(connection.get())) return {};
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    if (!screen) return {};
    xcb_pixmap_t pixmap = XCB_NONE;
    // The first of the two properties holding at least one 32-bit value wins.
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        xcb_atom_t property = atom(connection.get(), name);
        if (property == XCB_ATOM_NONE) continue;
        auto cookie = xcb_get_property(connection.get(), 0, screen->root, property, XCB_ATOM_PIXMAP, 0, 1);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection.get(), cookie, nullptr), &std::free);
        if (reply && xcb_get_property_value_length(reply.get()) >= 4) {
            pixmap = *static_cast<xcb_pixmap_t*>(xcb_get_property_value(reply.get()));
            break;
        }
    }
    if (pixmap == XCB_NONE) return {};
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection.get(), xcb_get_geometry(connection.get(), pixmap), nullptr), &std::free);
    // Depths under 24 are refused because the stride below assumes four bytes a pixel.
    if (!geometry || geometry->width == 0 || geometry->height == 0 || geometry->depth < 24) return {};
    auto cookie = xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, geometry->width,
                                geometry->height, ~0u);
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(connection.get(), cookie, nullptr), &std::free);
    if (!reply) return {};
    const int length = xcb_get_image_data_length(reply.get());
    const int stride = geometry->width * 4;
    // A 1920x1080 pixmap needs at least 8294400 bytes.
    if (length < stride * geometry->height) return {};
    // Wraps the reply's buffer without copying it. copy() is needed because the reply is freed
    // when this function returns.
    QImage image(xcb_get_image_data(reply.get()), geometry->width, geometry->height, stride, QImage::Format_RGB32);
    return QtImage::fromQImage(boundedImage(image.copy(), maxPixelSize));
}

}  // namespace tilio
