#pragma once
// What the pixel decoders share: the size rule of a level and the picture
// pair (mask and image) that formats with alpha decode into.
#include <cstdint>

#include "bitmap/pixel_formats.h"
#include "platform/picture.h"
#include "rawdata/bitmap_class_rw.h"

namespace decoded_pictures {

// A size of 0 decodes as 1.
inline int32_t atLeastOne(int32_t size) { return size == 0 ? 1 : size; }

// A w x h mask and image filled texel by texel: the texel's colour goes to the
// image, its alpha as a grey level to the mask.
class TexelPair {
public:
    TexelPair(int32_t w, int32_t h) : mask_(platform::Picture::create(w, h)), image_(platform::Picture::create(w, h)) {}

    void set(int32_t x, int32_t y, const pixel_formats::Texel& texel) {
        image_->setPixel(x, y, texel.color);
        mask_->setPixel(x, y, platform::Color::grey(texel.alpha));
    }

    // The mask (element 0) and the image (element 1).
    bitmap_class_RW::PicturePair pictures() const { return {mask_, image_}; }

private:
    platform::PicturePtr mask_;
    platform::PicturePtr image_;
};

}  // namespace decoded_pictures
