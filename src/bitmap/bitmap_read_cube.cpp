// The cube map reader: six faces per level, the six faces of a level together
// (level 0 faces 0-5, then level 1 faces 0-5, ...), back to back from the
// record's offset.
#include "bitmap/bitmap_level_frame.h"
#include "bitmap/cube_map.h"
#include "platform/cooperative_thread.h"

namespace {
constexpr int32_t kFaces = 6;
}

void bitmap_class_RW::read_cube_maps(const bitm_image_info& stored) {
    // A copy: the sizes and counts stay those the data were checked against.
    const bitm_image_info record = stored;
    std::optional<bitmap_frame::Frame> frame = bitmap_frame::open(*this, record, bitmap_frame::Kind::Cube);
    if (!frame) return;
    const pixel_formats::Format& format = *frame->format;
    platform::BinaryStream& stream = *frame->stream;
    auto faces = std::make_shared<bitm_image_array>();
    faces->reserve(kFaces);
    for (int32_t k = 0; k < kFaces; ++k) {
        faces->push_back(bitmap_frame::wrap(bitmap_frame::decode(*this, format, record.width, record.height, stream)));
        platform::yield();
    }
    for (int32_t i = 1; i <= record.num_mipmaps; ++i) {
        const int32_t w = bitmap_frame::mip_size(record.width, i), h = bitmap_frame::mip_size(record.height, i);
        for (int32_t j = 0; j < kFaces; ++j) {
            (*faces)[static_cast<size_t>(j)]->mip_maps.push_back(
                bitmap_frame::wrap(bitmap_frame::decode(*this, format, w, h, stream)));
            platform::yield();
        }
        platform::yield();
    }
    cube_images.push_back(std::make_shared<cube_map>(faces));
}
