#pragma once
// The bitmap raw-data reference reader over a map file: lists a bitmap tag's
// image records and rewrites one record in place. The image decoding and DDS
// operations over this class live with the bitmap subsystem.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/binary_stream.h"
#include "platform/folder_item.h"
#include "rawdata/bitm_image_info.h"

class bitm_image;  // decoded images (bitmap subsystem)
class cube_map;

// The 108-byte bitmap header at the tag's meta offset (read only).
class bitm_header_RW {
public:
    static constexpr int32_t element_size = 108;

    std::vector<int32_t> unknown;  // the 22 opaque words at +0
    int32_t unknown23 = 0;
    int32_t unknown25 = 0;
    int32_t offset_to_first = 0;
    int32_t image_count = 0;
    int32_t image_offset = 0;  // file offset of the first image record

    void read(platform::BinaryStream& stream, int32_t magic);
};

using bitm_header_RWPtr = std::shared_ptr<bitm_header_RW>;

class bitmap_class_RW {
public:
    // bitmaps_f: the shared bitmaps file (for the decoders); f: the map file;
    // offset: the tag's meta offset in f; magic: the map's magic. Makes an empty
    // header; reads nothing.
    bitmap_class_RW(platform::FolderItemPtr bitmaps_f, platform::FolderItemPtr f, int32_t offset, int32_t magic);

    platform::FolderItemPtr bitmaps_f;
    bitm_header_RWPtr header;
    std::vector<bitm_image_infoPtr> image_info;
    std::vector<std::shared_ptr<bitm_image>> images;
    int32_t magic = 0;
    platform::FolderItemPtr f;
    int32_t offset = 0;
    std::vector<std::shared_ptr<cube_map>> cube_images;

    // Re-reads header (the same object) and rebuilds image_info; empties images,
    // keeps cube_images. Stops listing (and ok() turns false) when the file
    // cannot be opened or the header or record array lies outside it.
    void read();

    // Sets the record's offset; bit 0x100 of flags ends up set exactly when
    // internal is false; rewrites the whole 48-byte record. False when the index
    // is out of range, nothing written.
    // Plain form: through a writable stream of its own on f; also false (nothing
    // changed) when f cannot be opened for writing or the write fails.
    bool update_offset(int32_t image, int32_t new_offset, bool internal);
    // Stream form: through the caller's stream, left at the record's position + 48.
    bool update_offset(platform::BinaryStream& stream, int32_t image, int32_t new_offset, bool internal);

    bool ok() const { return ok_; }

private:
    bool ok_ = true;
};

using bitmap_class_RWPtr = std::shared_ptr<bitmap_class_RW>;
