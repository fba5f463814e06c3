// Decoding a bitmap tag's image records by their type into images (2D, 3D)
// and cube_images (cube maps).
#include <algorithm>

#include "bitmap/bitm_image.h"
#include "bitmap/bitmap_level_frame.h"
#include "bitmap/cube_map.h"
#include "platform/cooperative_thread.h"
#include "rawdata/bitmap_class_rw.h"

namespace {

void dispatch(bitmap_class_RW& reader, const bitm_image_info& record) {
    switch (record.type) {
        case 0: reader.read_2D(record); break;
        case 1: reader.read_3D(record); break;
        case 2: reader.read_cube_maps(record); break;
        default: break;
    }
}

// The bytes of its file a record decodes: its whole chain; 0 for a record of
// an unknown type or format, which decodes nothing.
int64_t decoded_bytes(const bitm_image_info& record, int64_t limit) {
    const pixel_formats::Format* format = pixel_formats::find(record.format);
    if (format == nullptr || record.type < 0 || record.type > 2) return 0;
    const auto kind = record.type == 1   ? bitmap_frame::Kind::Volume
                      : record.type == 2 ? bitmap_frame::Kind::Cube
                                         : bitmap_frame::Kind::Flat;
    return bitmap_frame::record_bytes(*format, record, kind, limit);
}

int64_t length_of(const platform::FolderItemPtr& file) { return file ? std::max<int64_t>(file->length(), 0) : 0; }

}  // namespace

void bitmap_class_RW::read_bitmaps() {
    images.clear();
    cube_images.clear();
    if (image_info.empty()) return;
    // What the records may still decode of each file: together no more bytes
    // than it holds, as the images of a real tag never share bytes.
    const bool one_file = f && bitmaps_f && bitmaps_f->samePath(*f);
    int64_t map_left = length_of(f);
    int64_t shared_left = one_file ? 0 : length_of(bitmaps_f);
    for (size_t i = 0; i < image_info.size(); ++i) {
        const bitm_image_infoPtr record = image_info[i];  // held across the reader's yields
        if (record) {
            const bool shared = (record->flags & bitm_image_info::external_flag) != 0 && !one_file;
            int64_t& left = shared ? shared_left : map_left;
            const int64_t bytes = decoded_bytes(*record, left);
            const size_t before = images.size() + cube_images.size();
            if (bytes <= left) dispatch(*this, *record);
            if (images.size() + cube_images.size() > before) left -= bytes;
        }
        platform::yield();
    }
}

void bitmap_class_RW::read_bitmap(int32_t index) {
    images.clear();
    cube_images.clear();
    if (index < 0 || index >= static_cast<int64_t>(image_info.size())) return;
    const bitm_image_infoPtr record = image_info[static_cast<size_t>(index)];
    if (record) dispatch(*this, *record);
}
