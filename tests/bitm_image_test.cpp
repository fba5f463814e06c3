/*
 * Checks the in-memory bitmap holders and the picture type under them. The tests compare pointers,
 * so they pin which object is held and not just equal contents. Pictures go in through
 * constructors or add_layers, and each resulting bitm_image is then inspected for its image, mask,
 * flag and child lists.
 */
#include <gtest/gtest.h>

#include <vector>

#include "bitmap/bitm_image.h"
#include "bitmap/cube_map.h"
#include "platform/picture.h"

namespace {

using platform::Picture;
using platform::PicturePtr;

// Picture k is k + 1 pixels wide and 1 high, so pictures(3) gives 1x1, 2x1 and 3x1, each a
// separate object.
std::vector<PicturePtr> pictures(int n) {
    std::vector<PicturePtr> v;
    for (int k = 0; k < n; ++k) v.push_back(Picture::create(k + 1, 1));
    return v;
}

TEST(BitmImage, NewObjectIsEmpty) {
    bitm_image b;
    EXPECT_EQ(b.image, nullptr);
    EXPECT_EQ(b.mask, nullptr);
    EXPECT_EQ(b.composite, nullptr);
    EXPECT_FALSE(b.mask_flag);
    EXPECT_TRUE(b.mip_maps.empty());
    EXPECT_TRUE(b.layers.empty());
}

TEST(BitmImage, OnePictureForm) {
    PicturePtr p = Picture::create(2, 2);
    bitm_image b(p);
    EXPECT_EQ(b.image, p);
    EXPECT_EQ(b.composite, p);
    EXPECT_EQ(b.mask, nullptr);
    EXPECT_FALSE(b.mask_flag);
    EXPECT_EQ(p->mask(), nullptr);
}

TEST(BitmImage, TwoPictureFormAttachesTheMaskToTheImageItself) {
    PicturePtr image = Picture::create(2, 2), mask = Picture::create(2, 2);
    bitm_image b(image, mask);
    EXPECT_EQ(b.image, image);
    EXPECT_EQ(b.composite, image);  // the same object, not a copy
    EXPECT_EQ(b.mask, mask);
    EXPECT_TRUE(b.mask_flag);
    EXPECT_EQ(image->mask(), mask);  // seen by every holder of the image
    EXPECT_TRUE(b.mip_maps.empty());
    EXPECT_TRUE(b.layers.empty());
}

TEST(BitmImage, AddLayersReplacesAndBuildsFreshImages) {
    // The later call passes two pictures after three, so appending would show as 5 layers and
    // overwriting in place as 3.
    bitm_image b(Picture::create(1, 1));
    const std::vector<PicturePtr> first = pictures(3), masks = pictures(3), second = pictures(2);
    b.add_layers(first, masks);
    ASSERT_EQ(b.layers.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        const bitm_image& l = *b.layers[k];
        EXPECT_EQ(l.image, first[k]);
        EXPECT_EQ(l.mask, masks[k]);
        EXPECT_TRUE(l.mask_flag);
        EXPECT_TRUE(l.mip_maps.empty());
        EXPECT_TRUE(l.layers.empty());
    }
    b.add_layers(second);  // the second call's layers only
    ASSERT_EQ(b.layers.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(b.layers[k]->image, second[k]);
        EXPECT_EQ(b.layers[k]->mask, nullptr);
        EXPECT_FALSE(b.layers[k]->mask_flag);
    }
    b.add_layers({});
    EXPECT_TRUE(b.layers.empty());
    b.add_layers(second, masks);
    // The number of layers follows the pictures alone; masks without pictures create nothing.
    b.add_layers({}, masks);
    EXPECT_TRUE(b.layers.empty());
}

TEST(BitmImage, AddLayersWithTooFewMasksGivesUnmaskedLayers) {
    bitm_image b;
    // One mask for three pictures: layer 0 gets it, layers 1 and 2 are still built but without a
    // mask.
    const std::vector<PicturePtr> p = pictures(3), m = pictures(1);
    b.add_layers(p, m);
    ASSERT_EQ(b.layers.size(), 3u);
    EXPECT_TRUE(b.layers[0]->mask_flag);
    EXPECT_FALSE(b.layers[1]->mask_flag);
    EXPECT_EQ(b.layers[2]->image, p[2]);
    EXPECT_EQ(b.layers[2]->mask, nullptr);
}

TEST(CubeMap, KeepsTheGivenArrayItself) {
    auto faces = std::make_shared<bitm_image_array>();
    faces->push_back(std::make_shared<bitm_image>(Picture::create(1, 1)));
    cube_map c(faces);
    EXPECT_EQ(c.face, faces);
    // Pushing through the caller's pointer after construction shows up in c.face only if both
    // share one array.
    faces->push_back(std::make_shared<bitm_image>(Picture::create(1, 1)));
    EXPECT_EQ(c.face->size(), 2u);
    cube_map empty;
    // A default cube_map holds an empty array and not null, so its size can be asked for directly.
    ASSERT_NE(empty.face, nullptr);
    EXPECT_TRUE(empty.face->empty());
}

TEST(Picture, PixelsAndMask) {
    PicturePtr p = Picture::create(3, 2);
    EXPECT_EQ(p->pixels().size(), 6u);
    EXPECT_EQ(p->pixel(2, 1), platform::Color(0, 0, 0));
    p->setPixel(2, 1, platform::Color(1, 2, 3));
    EXPECT_EQ(p->pixel(2, 1), platform::Color(1, 2, 3));
    // Pixels are stored row by row: (2, 1) in a width of 3 is index 1 * 3 + 2 = 5. The top byte is
    // 0xFF, followed by the three colour values.
    EXPECT_EQ(p->pixels()[5], 0xFF010203u);
    p->setPixel(3, 0, platform::Color(9, 9, 9));  // outside: ignored
    p->setPixel(-1, 0, platform::Color(9, 9, 9));
    // Without a bounds check (3, 0) would land on index 3, which is pixel (0, 1).
    EXPECT_EQ(p->pixel(3, 0), platform::Color(0, 0, 0));
    p->setMask(p);  // never its own mask
    EXPECT_EQ(p->mask(), nullptr);
    // A negative width gives a picture with no pixels.
    EXPECT_EQ(Picture::create(-4, 5)->pixels().size(), 0u);
}

}  // namespace
