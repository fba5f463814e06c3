/*
 * Moves five words of a part between memory and fixed distances from the part's first byte. read
 * records that position and write returns to it, so a part must be read, or have pos set, before
 * it is written.
 */
#include "rawdata/mod2_part.h"

void mod2_part::read(platform::BinaryStream& stream) {
    stream.setLittleEndian(true);
    pos = static_cast<int32_t>(stream.position());
    const int64_t base = pos;
    stream.setPosition(base + 72);
    ind_count = static_cast<int32_t>(stream.readUInt32());
    ind_offset1 = static_cast<int32_t>(stream.readUInt32());
    ind_offset2 = static_cast<int32_t>(stream.readUInt32());
    stream.setPosition(base + 88);
    vert_count = static_cast<int32_t>(stream.readUInt32());
    stream.setPosition(base + 100);
    vert_offset = static_cast<int32_t>(stream.readUInt32());
    stream.setPosition(base + element_size);
}

// The 20 bytes go out in three runs, at +72, +88 and +100; seeking over the gaps leaves the
// element's other bytes as they are.
void mod2_part::write(platform::BinaryStream& stream) const {
    stream.setLittleEndian(true);
    const int64_t base = pos;
    stream.setPosition(base + 72);
    stream.writeUInt32(static_cast<uint32_t>(ind_count));
    stream.writeUInt32(static_cast<uint32_t>(ind_offset1));
    stream.writeUInt32(static_cast<uint32_t>(ind_offset2));
    stream.setPosition(base + 88);
    stream.writeUInt32(static_cast<uint32_t>(vert_count));
    stream.setPosition(base + 100);
    stream.writeUInt32(static_cast<uint32_t>(vert_offset));
    stream.setPosition(base + element_size);
}
