// The decoders of the uncompressed pixel formats: row by row from the top,
// each row left to right, one stored value per pixel.
#include <vector>

#include "bitmap/pixel_formats.h"
#include "bitmap/decoded_pictures.h"
#include "platform/cooperative_thread.h"
#include "rawdata/bitmap_class_rw.h"

using platform::BinaryStream;
using platform::Picture;
using platform::PicturePtr;
using PicturePair = bitmap_class_RW::PicturePair;

using decoded_pictures::atLeastOne;

namespace {

// Builds the stored value with its lowest byte first, whatever the byte order of the machine: the
// bytes 0x34 0x12 give 0x1234 for Bytes = 2. The rows arrive as raw bytes, so the order is settled
// here. Bytes may be at most 4, the width of the result.
template <int Bytes>
uint32_t load(const uint8_t* p) {
    uint32_t v = 0;
    for (int k = Bytes - 1; k >= 0; --k) v = (v << 8) | p[k];
    return v;
}

// Calls set(x, y, value) for every pixel of a w x h level, reading one row at a
// time. Yields after every pixel and after every row.
template <int Bytes, class Set>
void walk(int32_t w, int32_t h, BinaryStream& stream, Set&& set) {
    if (w <= 0 || h <= 0) return;
    // One buffer serves every row. The size is worked out in size_t, so a large width times Bytes
    // does not overflow 32 bits.
    std::vector<uint8_t> row(static_cast<size_t>(w) * Bytes);
    for (int32_t y = 0; y < h; ++y) {
        // Rows are taken as packed, with no padding between them. After the last row the stream
        // stands just past this level, where the readers expect the next level, slice or face to
        // begin.
        stream.readInto(row.data(), static_cast<int64_t>(row.size()));
        for (int32_t x = 0; x < w; ++x) {
            set(x, y, load<Bytes>(row.data() + static_cast<size_t>(x) * Bytes));
            platform::yield();
        }
        platform::yield();
    }
}

// One picture of the colours `texel` gives.
template <int Bytes, class Texel>
PicturePtr single(int32_t width, int32_t height, BinaryStream& stream, Texel&& texel) {
    // A small image's later mip sizes reach 0 and are raised to 1 here, so such a level still
    // consumes its bytes: a 2 x 0 level is read as 2 x 1.
    const int32_t w = atLeastOne(width), h = atLeastOne(height);
    PicturePtr image = Picture::create(w, h);
    // Only the texel's colour is kept. A format whose alpha matters has to go through pair, or its
    // mask is lost.
    walk<Bytes>(w, h, stream, [&](int32_t x, int32_t y, uint32_t v) { image->setPixel(x, y, texel(v).color); });
    return image;
}

// The mask (element 0) and the image (element 1) of the texels `texel` gives.
template <int Bytes, class Texel>
PicturePair pair(int32_t width, int32_t height, BinaryStream& stream, Texel&& texel) {
    const int32_t w = atLeastOne(width), h = atLeastOne(height);
    decoded_pictures::TexelPair pictures(w, h);
    walk<Bytes>(w, h, stream, [&](int32_t x, int32_t y, uint32_t v) { pictures.set(x, y, texel(v)); });
    // The order matters to bitmap_frame::decode, which takes element 1 as the image and element 0
    // as the mask.
    return pictures.pictures();
}

// Adapts the 8-bit conversion to the 32-bit value walk hands over; the cast loses nothing, as
// load<1> gives at most 255.
pixel_formats::Texel grey8(uint32_t v) { return pixel_formats::grey8(static_cast<uint8_t>(v)); }

}  // namespace

PicturePtr bitmap_class_RW::read_A8(int32_t width, int32_t height, BinaryStream& stream) const {
    return single<1>(width, height, stream, grey8);
}

PicturePtr bitmap_class_RW::read_Y8(int32_t width, int32_t height, BinaryStream& stream) const {
    return single<1>(width, height, stream, grey8);
}

// The stored byte is turned into grey directly; no palette is looked up.
PicturePtr bitmap_class_RW::read_P8(int32_t width, int32_t height, BinaryStream& stream) const {
    return single<1>(width, height, stream, grey8);
}

// One stored byte per pixel supplies both pictures of the pair.
PicturePair bitmap_class_RW::read_AY8(int32_t width, int32_t height, BinaryStream& stream) const {
    return pair<1>(width, height, stream, [](uint32_t v) { return pixel_formats::ay8(static_cast<uint8_t>(v)); });
}

PicturePair bitmap_class_RW::read_A8Y8(int32_t width, int32_t height, BinaryStream& stream) const {
    return pair<2>(width, height, stream, [](uint32_t v) { return pixel_formats::a8y8(static_cast<uint16_t>(v)); });
}

PicturePtr bitmap_class_RW::read_R5G6B5(int32_t width, int32_t height, BinaryStream& stream) const {
    return single<2>(width, height, stream,
                     [](uint32_t v) { return pixel_formats::r5g6b5(static_cast<uint16_t>(v)); });
}

PicturePair bitmap_class_RW::read_A1R5G5B5(int32_t width, int32_t height, BinaryStream& stream) const {
    return pair<2>(width, height, stream,
                   [](uint32_t v) { return pixel_formats::a1r5g5b5(static_cast<uint16_t>(v)); });
}

PicturePair bitmap_class_RW::read_A4R4G4B4(int32_t width, int32_t height, BinaryStream& stream) const {
    return pair<2>(width, height, stream,
                   [](uint32_t v) { return pixel_formats::a4r4g4b4(static_cast<uint16_t>(v)); });
}

// The conversion is passed without a cast because a four-byte value already fills the uint32_t.
PicturePtr bitmap_class_RW::read_X8R8G8B8(int32_t width, int32_t height, BinaryStream& stream) const {
    return single<4>(width, height, stream, pixel_formats::x8r8g8b8);
}

PicturePair bitmap_class_RW::read_A8R8G8B8(int32_t width, int32_t height, BinaryStream& stream) const {
    return pair<4>(width, height, stream, pixel_formats::a8r8g8b8);
}

platform::Color bitmap_class_RW::uint16_to_color(uint16_t value) const { return pixel_formats::uint16_to_color(value); }
