/*
 * Moves the tag index header between its fields and consecutive 32-bit words at the stream's
 * current position, in the same order both ways.
 */
#include "map/map_index_header.h"

namespace H1 {

void Map_Index_Header::read(platform::BinaryStream& stream, bool longForm) {
    stream.setLittleEndian(true);
    index_magic = stream.readInt32();
    BaseTag = stream.readUInt32();
    unknown2 = stream.readInt32();
    tagcount = stream.readInt32();
    vert_count = stream.readInt32();
    vert_offset = stream.readInt32();
    ind_count = stream.readInt32();
    ind_offset = stream.readInt32();
    // The short form leaves this field as it was, and footer then sits at byte 32 instead of 36.
    if (longForm) ModelRawDataSize = stream.readInt32();
    footer = stream.readInt32();
}

void Map_Index_Header::write(platform::BinaryStream& stream, bool longForm) const {
    stream.writeInt32(index_magic);
    stream.writeUInt32(BaseTag);
    stream.writeInt32(unknown2);
    stream.writeInt32(tagcount);
    stream.writeInt32(vert_count);
    stream.writeInt32(vert_offset);
    stream.writeInt32(ind_count);
    stream.writeInt32(ind_offset);
    if (longForm) stream.writeInt32(ModelRawDataSize);
    stream.writeInt32(footer);
}

}  // namespace H1
