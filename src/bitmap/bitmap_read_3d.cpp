// The 3D image reader: every level is a stack of depth slices (max(1,
// floor(depth / 2^i)) at level i); slice 1 of a level is its bitm_image, the
// further slices its layers. Levels back to back from the record's offset,
// each level's slices together.
#include <cmath>
#include <vector>

#include "bitmap/bitmap_level_frame.h"
#include "platform/cooperative_thread.h"

namespace {

// Decodes the further slices of one level while keep(k) holds and hands them to
// the level image's add_layers.
template <class Keep>
void read_layers(const bitmap_class_RW& reader, const pixel_formats::Format& format, int32_t w, int32_t h,
                 platform::BinaryStream& stream, bitm_image& level, Keep&& keep) {
    std::vector<platform::PicturePtr> pictures, masks;
    for (int32_t k = 2; keep(k); ++k) {
        bitmap_frame::Level slice = bitmap_frame::decode(reader, format, w, h, stream);
        pictures.push_back(std::move(slice.image));
        if (format.pair) masks.push_back(std::move(slice.mask));
        platform::yield();
    }
    if (format.pair)
        level.add_layers(pictures, masks);
    else
        level.add_layers(pictures);
}

}  // namespace

void bitmap_class_RW::read_3D(const bitm_image_info& stored) {
    // A copy: the sizes and counts stay those the data were checked against.
    const bitm_image_info record = stored;
    std::optional<bitmap_frame::Frame> frame = bitmap_frame::open(*this, record, bitmap_frame::Kind::Volume);
    if (!frame) return;
    const pixel_formats::Format& format = *frame->format;
    platform::BinaryStream& stream = *frame->stream;
    bitm_imagePtr level0 = bitmap_frame::wrap(bitmap_frame::decode(*this, format, record.width, record.height, stream));
    read_layers(*this, format, record.width, record.height, stream, *level0,
                [&](int32_t k) { return k <= record.depth; });
    for (int32_t i = 1; i <= record.num_mipmaps; ++i) {
        const int32_t w = bitmap_frame::mip_size(record.width, i), h = bitmap_frame::mip_size(record.height, i);
        bitm_imagePtr mip = bitmap_frame::wrap(bitmap_frame::decode(*this, format, w, h, stream));
        read_layers(*this, format, w, h, stream, *mip, [&](int32_t k) {
            return static_cast<double>(k) <= std::ldexp(static_cast<double>(record.depth), -i);
        });
        level0->mip_maps.push_back(mip);
        platform::yield();
    }
    images.push_back(level0);
}
