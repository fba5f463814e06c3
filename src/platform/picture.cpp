/*
 * Keeps a picture as one row-major block of opaque 32-bit values; reads outside it give black and
 * writes outside it do nothing, so callers need not clip.
 */
#include "platform/picture.h"

namespace platform {

Picture::Picture(int32_t width, int32_t height)
    : width_(width > 0 ? width : 0),
      height_(height > 0 ? height : 0),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), Color().value()) {}

PicturePtr Picture::create(int32_t width, int32_t height) { return std::make_shared<Picture>(width, height); }

void Picture::setPixel(int32_t x, int32_t y, Color color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // Widened before multiplying, so the index is not computed in int32_t: with width 10, (3, 2)
    // is element 23.
    pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = color.value();
}

Color Picture::pixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color();
    return Color::fromValue(pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)]);
}

void Picture::setMask(PicturePtr mask) {
    // A picture holding a shared pointer to itself would never be freed.
    if (mask.get() == this) return;
    mask_ = std::move(mask);
}

}  // namespace platform
