/*
 * Reads six consecutive 4-byte fields; only the first is rebased by the magic, the others are kept
 * as stored.
 */
#include "edit/sbsp_start.h"

void SBSP_start::read(platform::BinaryStream& stream, int32_t magic) {
    // Unsigned subtraction wraps instead of overflowing: address 0x5018 with magic 0x5000 gives
    // 24.
    header_offset = static_cast<int32_t>(stream.readUInt32() - static_cast<uint32_t>(magic));
    xbox_vert_reflexive_count = static_cast<int32_t>(stream.readUInt32());
    xbox_vert_reflexive_start = static_cast<int32_t>(stream.readUInt32());
    xbox_lightmap_vert_reflexive_count = static_cast<int32_t>(stream.readUInt32());
    xbox_lightmap_vert_reflexive_start = static_cast<int32_t>(stream.readUInt32());
    sbsp_str = stream.read(4);
}
