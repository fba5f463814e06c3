/*
 * Moves one record between a binary stream and its fields. read() and write() go through the
 * fields in the same order, and that order is the layout: 4 bytes, ten 16-bit values and six
 * 32-bit values make 48. A change to one must be matched in the other.
 */
#include "rawdata/bitm_image_info.h"

void bitm_image_info::read(platform::BinaryStream& stream) {
    stream.setLittleEndian(true);
    // Taken before the first field is read, since write() seeks back to it. A record that was
    // never read has position 0 by default and would be written at the start of the stream.
    position = static_cast<int32_t>(stream.position());
    class1 = stream.read(4);
    width = stream.readInt16();
    height = stream.readInt16();
    depth = stream.readInt16();
    type = stream.readInt16();
    format = stream.readInt16();
    flags = stream.readInt16();
    reg_point_x = stream.readInt16();
    reg_point_y = stream.readInt16();
    num_mipmaps = stream.readInt16();
    pixel_offset = stream.readInt16();
    offset = stream.readInt32();
    size = stream.readInt32();
    unknown8 = stream.readInt32();
    unknown9 = stream.readInt32();
    unknown10 = stream.readInt32();
    unknown11 = stream.readInt32();
}

void bitm_image_info::write(platform::BinaryStream& stream) const {
    stream.setLittleEndian(true);
    stream.setPosition(position);
    stream.writeFixed(class1, 4);
    stream.writeInt16(width);
    stream.writeInt16(height);
    stream.writeInt16(depth);
    stream.writeInt16(type);
    stream.writeInt16(format);
    stream.writeInt16(flags);
    stream.writeInt16(reg_point_x);
    stream.writeInt16(reg_point_y);
    stream.writeInt16(num_mipmaps);
    stream.writeInt16(pixel_offset);
    stream.writeInt32(offset);
    stream.writeInt32(size);
    stream.writeInt32(unknown8);
    stream.writeInt32(unknown9);
    stream.writeInt32(unknown10);
    stream.writeInt32(unknown11);
}
