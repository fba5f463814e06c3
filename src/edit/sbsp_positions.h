#pragma once
// Positions inside a structure BSP's data are signed 32-bit values: sums wrap
// in 32 bits, a position goes to the stream sign-extended and one taken from
// the stream is cut to 32 bits.
#include <cstdint>

#include "map/reflexive.h"
#include "platform/binary_stream.h"

namespace sbsp {

inline int32_t add(int32_t position, int32_t delta) {
    return static_cast<int32_t>(static_cast<uint32_t>(position) + static_cast<uint32_t>(delta));
}

inline int32_t position(const platform::BinaryStream& stream) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(stream.position())));
}

// A reflexive at the stream's position: its count word, then its address word.
inline H1::reflexivePtr readReflexive(platform::BinaryStream& stream, int32_t magic) {
    auto record = std::make_shared<H1::reflexive>();
    record->offset = position(stream);
    record->count = static_cast<int32_t>(stream.readUInt32());
    record->translation = static_cast<int32_t>(stream.readUInt32() - static_cast<uint32_t>(magic));
    return record;
}

}  // namespace sbsp
