/*
 * Sets up a picture with its optional mask, and rebuilds its layers from lists of pictures,
 * yielding after each one.
 */
#include "bitmap/bitm_image.h"

#include "platform/cooperative_thread.h"

bitm_image::bitm_image(platform::PicturePtr picture) : image(picture), composite(std::move(picture)) {}

bitm_image::bitm_image(platform::PicturePtr image_, platform::PicturePtr mask_)
    : image(image_), mask(std::move(mask_)), composite(std::move(image_)), mask_flag(true) {
    // The mask goes on through composite because image_ has been moved from by now; image points
    // to the same picture.
    if (composite) composite->setMask(mask);
}

void bitm_image::add_layers(const std::vector<platform::PicturePtr>& pictures,
                            const std::vector<platform::PicturePtr>& masks) {
    layers.clear();
    layers.reserve(pictures.size());
    for (size_t j = 0; j < pictures.size(); ++j) {
        // With three pictures and two masks, the third layer keeps mask_flag false.
        if (j < masks.size())
            layers.push_back(std::make_shared<bitm_image>(pictures[j], masks[j]));
        else
            layers.push_back(std::make_shared<bitm_image>(pictures[j]));
        // At each yield, layers holds only the entries made so far.
        platform::yield();
    }
}

void bitm_image::add_layers(const std::vector<platform::PicturePtr>& pictures) {
    layers.clear();
    layers.reserve(pictures.size());
    for (const platform::PicturePtr& picture : pictures) {
        layers.push_back(std::make_shared<bitm_image>(picture));
        platform::yield();
    }
}
