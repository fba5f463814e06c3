// Decoding a bitmap tag's image records by their type into images (2D, 3D)
// and cube_images (cube maps).
#include "bitmap/bitm_image.h"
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

}  // namespace

void bitmap_class_RW::read_bitmaps() {
    images.clear();
    cube_images.clear();
    for (size_t i = 0; i < image_info.size(); ++i) {
        const bitm_image_infoPtr record = image_info[i];  // held across the reader's yields
        if (record) dispatch(*this, *record);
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
