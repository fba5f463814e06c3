// The 2D image reader: level 0, then mip levels 1 to num_mipmaps, back to back
// from the record's offset.
#include "bitmap/bitmap_level_frame.h"
#include "platform/cooperative_thread.h"

void bitmap_class_RW::read_2D(const bitm_image_info& stored) {
    // A copy: the sizes and counts stay those the data were checked against.
    const bitm_image_info record = stored;
    std::optional<bitmap_frame::Frame> frame = bitmap_frame::open(*this, record, bitmap_frame::Kind::Flat);
    if (!frame) return;
    platform::BinaryStream& stream = *frame->stream;
    bitm_imagePtr level0 = bitmap_frame::wrap(bitmap_frame::decode(*this, *frame->format, record.width, record.height, stream));
    for (int32_t i = 1; i <= record.num_mipmaps; ++i) {
        const int32_t w = bitmap_frame::mip_size(record.width, i), h = bitmap_frame::mip_size(record.height, i);
        level0->mip_maps.push_back(bitmap_frame::wrap(bitmap_frame::decode(*this, *frame->format, w, h, stream)));
        platform::yield();
    }
    images.push_back(level0);
}
