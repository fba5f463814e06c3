// The decoders of the block-compressed formats: ceil(w / 4) x ceil(h / 4)
// blocks, row by row; texel (x, y) of block (bx, by) is pixel (4bx + x, 4by + y)
// and is set only when it lies inside the picture.
#include <array>

#include "bitmap/dxt_blocks.h"
#include "bitmap/decoded_pictures.h"
#include "platform/cooperative_thread.h"
#include "rawdata/bitmap_class_rw.h"

using platform::BinaryStream;
using platform::Picture;
using platform::PicturePtr;
using PicturePair = bitmap_class_RW::PicturePair;

using decoded_pictures::atLeastOne;

namespace {

// Reads every block of a w x h level (BlockBytes each) and hands its texels to
// set(px, py, texel). Yields after every pixel, texel row and block.
template <size_t BlockBytes, class Decode, class Set>
void walk(int32_t w, int32_t h, BinaryStream& stream, Decode&& decode, Set&& set) {
    if (w <= 0 || h <= 0) return;
    const int64_t bw = (int64_t{w} + 3) / 4, bh = (int64_t{h} + 3) / 4;
    std::array<uint8_t, BlockBytes> block{};
    for (int64_t by = 0; by < bh; ++by) {
        for (int64_t bx = 0; bx < bw; ++bx) {
            stream.readInto(block.data(), BlockBytes);
            const dxt::BlockTexels texels = decode(std::span<const uint8_t, BlockBytes>(block));
            for (int32_t y = 0; y < 4; ++y) {
                for (int32_t x = 0; x < 4; ++x) {
                    const int64_t px = 4 * bx + x, py = 4 * by + y;
                    if (px < w && py < h) {
                        set(static_cast<int32_t>(px), static_cast<int32_t>(py), texels[static_cast<size_t>(4 * y + x)]);
                        platform::yield();
                    }
                }
                platform::yield();
            }
            platform::yield();
        }
    }
}

template <size_t BlockBytes, class Decode>
PicturePair pair(int32_t width, int32_t height, BinaryStream& stream, Decode&& decode) {
    const int32_t w = atLeastOne(width), h = atLeastOne(height);
    decoded_pictures::TexelPair pictures(w, h);
    walk<BlockBytes>(w, h, stream, decode,
                     [&](int32_t x, int32_t y, const pixel_formats::Texel& t) { pictures.set(x, y, t); });
    return pictures.pictures();
}

}  // namespace

// The three-colour mode's transparency is not kept: index 3 there is a black
// pixel of the one picture made.
PicturePtr bitmap_class_RW::read_DXT1(int32_t width, int32_t height, BinaryStream& stream) const {
    const int32_t w = atLeastOne(width), h = atLeastOne(height);
    PicturePtr image = Picture::create(w, h);
    walk<8>(w, h, stream, dxt::decode_dxt1_block,
            [&](int32_t x, int32_t y, const pixel_formats::Texel& t) { image->setPixel(x, y, t.color); });
    return image;
}

PicturePair bitmap_class_RW::read_DXT2_3(int32_t width, int32_t height, BinaryStream& stream) const {
    return pair<16>(width, height, stream, [](std::span<const uint8_t, 16> block) {
        for (int row = 0; row < 4; ++row) platform::yield();  // one per alpha row
        return dxt::decode_dxt3_block(block);
    });
}

PicturePair bitmap_class_RW::read_DXT4_5(int32_t width, int32_t height, BinaryStream& stream) const {
    return pair<16>(width, height, stream, dxt::decode_dxt5_block);
}

platform::Color bitmap_class_RW::gradient_colors(platform::Color a, platform::Color b) const {
    return dxt::gradient_colors(a, b);
}

platform::Color bitmap_class_RW::gradient_colors_half(platform::Color a, platform::Color b) const {
    return dxt::gradient_colors_half(a, b);
}
