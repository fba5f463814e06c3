#pragma once
// The reading steps both bitmap readers share.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/binary_stream.h"
#include "platform/cooperative_thread.h"
#include "rawdata/bitm_image_info.h"
#include "rawdata/raw_range.h"

namespace rawdata_detail {

// The 22 opaque words and the five words after them; the two pointers come
// back untranslated.
template <class Header>
void read_bitm_header(platform::BinaryStream& stream, Header& header, uint32_t& firstPointer,
                      uint32_t& imagePointer) {
    stream.setLittleEndian(true);
    header.unknown.clear();
    header.unknown.reserve(22);
    for (int k = 0; k < 22; ++k) {
        header.unknown.push_back(stream.readInt32());
        platform::yield();
    }
    firstPointer = stream.readUInt32();
    header.unknown23 = stream.readInt32();
    header.image_count = stream.readInt32();
    imagePointer = stream.readUInt32();
    header.unknown25 = stream.readInt32();
}

// The change update_offset makes to a record: the new offset, and bit 0x100
// set exactly when the pixels lie outside the map file.
inline void set_image_place(bitm_image_info& record, int32_t new_offset, bool internal) {
    record.offset = new_offset;
    const bool external = (record.flags & bitm_image_info::external_flag) != 0;
    if (external == internal) record.flags = static_cast<int16_t>(record.flags ^ bitm_image_info::external_flag);
}

// Reads `count` records back to back from `start`; false (nothing listed)
// when count > 0 and they do not lie within the stream.
inline bool read_bitm_images(platform::BinaryStream& stream, std::vector<bitm_image_infoPtr>& list, int32_t start,
                             int32_t count) {
    stream.setPosition(start);
    if (count <= 0) return true;
    if (!array_fits(start, count, bitm_image_info::element_size, stream.length())) return false;
    list.reserve(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        auto record = std::make_shared<bitm_image_info>();
        record->read(stream);
        list.push_back(record);
        platform::yield();
    }
    return true;
}

}  // namespace rawdata_detail
