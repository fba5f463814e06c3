#pragma once
// The tag index header: 40 bytes (long form), or 36 without ModelRawDataSize (version 5).
#include <cstdint>

#include "platform/binary_stream.h"

namespace H1 {

class Map_Index_Header {
public:
    int32_t index_magic = 0;
    uint32_t BaseTag = 0;
    int32_t unknown2 = 0;
    int32_t tagcount = 0;
    int32_t vert_count = 0;
    int32_t vert_offset = 0;
    int32_t ind_count = 0;
    int32_t ind_offset = 0;
    int32_t ModelRawDataSize = 0;
    int32_t footer = 0;

    // longForm: true for every version but 5.
    void read(platform::BinaryStream& stream, bool longForm);
    // Writes in the stream's byte order (the caller has set little-endian).
    void write(platform::BinaryStream& stream, bool longForm) const;

    static int32_t byteSize(bool longForm) { return longForm ? 40 : 36; }
};

}  // namespace H1
