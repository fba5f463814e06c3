#pragma once
// One decoded picture of a bitmap image: a level of a 2D image, a level of a
// 3D image with its further depth slices, or one face of a cube map; with its
// optional mask, its mip levels and its layers.
#include <memory>
#include <vector>

#include "platform/picture.h"

class bitm_image;
using bitm_imagePtr = std::shared_ptr<bitm_image>;

class bitm_image {
public:
    // No pictures, no mask, empty mip_maps and layers.
    bitm_image() = default;
    // One picture: image and composite become it; mask stays unset.
    explicit bitm_image(platform::PicturePtr picture);
    // An image and its mask: composite is the image itself, with the mask
    // attached to it (a change seen by every holder of that picture).
    bitm_image(platform::PicturePtr image, platform::PicturePtr mask);

    platform::PicturePtr image;
    platform::PicturePtr mask;
    platform::PicturePtr composite;
    bool mask_flag = false;
    std::vector<bitm_imagePtr> mip_maps;  // level 1 first
    std::vector<bitm_imagePtr> layers;    // the further depth slices of a 3D level

    // Replaces layers with one new image per picture, in order, each made from
    // pictures[j] and masks[j]. A picture without a mask (masks shorter than
    // pictures) gives a layer of the one-picture form.
    void add_layers(const std::vector<platform::PicturePtr>& pictures,
                    const std::vector<platform::PicturePtr>& masks);
    // Replaces layers with one new one-picture image per picture, in order.
    void add_layers(const std::vector<platform::PicturePtr>& pictures);
};
