#pragma once
// The bitmap raw-data reference reader over a tag's expanded meta block: lists
// the image records and rewrites one record in the block in place.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/binary_stream.h"
#include "platform/memory_block.h"
#include "rawdata/bitm_image_info.h"

// The 108-byte bitmap header at position 0 of the block (read only).
class bitm_header_EX {
public:
    static constexpr int32_t element_size = 108;

    std::vector<int32_t> unknown;
    int32_t unknown23 = 0;
    int32_t unknown25 = 0;
    int32_t translation_to_first = 0;
    int32_t image_count = 0;
    int32_t image_translation = 0;  // block offset of the first image record

    void read(platform::BinaryStream& stream, int32_t magic, int32_t offset);
};

using bitm_header_EXPtr = std::shared_ptr<bitm_header_EX>;

class bitmap_class_EX {
public:
    // data: the tag's expanded meta bytes (the caller's buffer, kept as data_ref);
    // offset: the tag's meta offset in its map; magic: the magic it was expanded
    // with. Makes an empty header; reads nothing.
    bitmap_class_EX(platform::MemoryBlockPtr data, int32_t offset, int32_t magic);

    bitm_header_EXPtr header;
    std::vector<bitm_image_infoPtr> image_info;
    int32_t magic = 0;
    platform::MemoryBlockPtr data_ref;
    int32_t offset = 0;

    // Re-reads header and rebuilds image_info. Stops listing (and ok() turns
    // false) when there is no block or the header or record array lies outside it.
    void read();

    // As bitmap_class_RW::update_offset. Both forms also return false, writing
    // nothing, when the record does not lie wholly within the bytes written
    // (plain form: data_ref; stream form: the caller's stream).
    bool update_offset(int32_t image, int32_t new_offset, bool internal);
    bool update_offset(platform::BinaryStream& stream, int32_t image, int32_t new_offset, bool internal);

    bool ok() const { return ok_; }

private:
    bool ok_ = true;
};

using bitmap_class_EXPtr = std::shared_ptr<bitmap_class_EX>;
