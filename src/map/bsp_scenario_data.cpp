/*
 * Moves one 32-byte record between a stream and the fields. Both directions use the same field
 * order, so a change to one needs the same change to the other.
 */
#include "map/bsp_scenario_data.h"

namespace H1 {

void bsp_scenario_data::read(platform::BinaryStream& stream, int32_t mapMagic) {
    stream.setLittleEndian(true);
    offset = stream.readInt32();
    size = stream.readInt32();
    magic = stream.readInt32();
    zero = stream.readInt32();
    dep_class = stream.read(4);
    const uint32_t nameAddress = stream.readUInt32();
    // mapMagic is the caller's value, not the field read above; address 0x40440100 less 0x40440000
    // gives 0x100.
    dep_name_offset = static_cast<int32_t>(nameAddress - static_cast<uint32_t>(mapMagic));
    dep_zero = stream.readInt32();
    tagID = stream.readUInt32();
}

void bsp_scenario_data::write(platform::BinaryStream& stream, int32_t shift) const {
    stream.setLittleEndian(true);
    stream.writeInt32(offset);
    stream.writeInt32(size);
    stream.writeInt32(magic);
    stream.writeInt32(zero);
    // Always 4 bytes, so the record stays 32 bytes long.
    stream.writeFixed(dep_class, 4);
    // Unsigned addition wraps; a shift equal to read's mapMagic restores the address.
    stream.writeInt32(static_cast<int32_t>(static_cast<uint32_t>(dep_name_offset) + static_cast<uint32_t>(shift)));
    stream.writeInt32(dep_zero);
    stream.writeUInt32(tagID);
}

}  // namespace H1
