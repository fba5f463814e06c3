/*
 * Each field is reached by an absolute seek from pos, which read records and write returns to, so
 * an element is patched in place and its other bytes stay untouched.
 */
#include "rawdata/snd_perm.h"

void snd_perm::read(platform::BinaryStream& stream, int32_t /*magic*/) {
    stream.setLittleEndian(true);
    pos = static_cast<int32_t>(stream.position());
    const int64_t base = pos;
    stream.setPosition(base + 40);
    compression = stream.readUInt16();
    stream.setPosition(base + 64);
    size = static_cast<int32_t>(stream.readUInt32());
    stream.setPosition(base + 68);
    flag = stream.readInt8();
    internal = flag == 0;
    stream.setPosition(base + 72);
    // A stored value above 2147483647 turns negative here; write casts it back to the same four
    // bytes.
    offset = static_cast<int32_t>(stream.readUInt32());
    stream.setPosition(base + 42);
    next_perm = stream.readInt16();
    stream.setPosition(base + element_size);
}

void snd_perm::write(platform::BinaryStream& stream) {
    stream.setLittleEndian(true);
    const int64_t base = pos;
    stream.setPosition(base);
    stream.setPosition(base + 40);
    stream.writeUInt16(static_cast<uint16_t>(compression));
    stream.setPosition(base + 64);
    stream.writeUInt32(static_cast<uint32_t>(size));
    stream.setPosition(base + 68);
    // internal decides: a flag read as 2 goes back as 1, and a change to flag alone is lost.
    flag = internal ? 0 : 1;
    stream.writeUInt8(static_cast<uint8_t>(flag));
    stream.setPosition(base + 72);
    stream.writeUInt32(static_cast<uint32_t>(offset));
    stream.setPosition(base + 42);
    stream.writeInt16(static_cast<int16_t>(next_perm));
    stream.setPosition(base + element_size);
}
