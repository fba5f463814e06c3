#pragma once
// One 132-byte model part element: the five words that locate its vertex and
// index data in the map's model data area, and where the element lies.
#include <cstdint>
#include <memory>

#include "platform/binary_stream.h"

class mod2_part {
public:
    static constexpr int32_t element_size = 132;

    int32_t ind_count = 0;    // +72
    int32_t ind_offset1 = 0;  // +76
    int32_t ind_offset2 = 0;  // +80
    int32_t vert_count = 0;   // +88
    int32_t vert_offset = 0;  // +100
    int32_t pos = 0;          // stream position of the element's first byte

    // Reads at the current position; leaves the stream at pos + 132.
    void read(platform::BinaryStream& stream);
    // Writes the five words (20 bytes) at pos; leaves the stream at pos + 132.
    void write(platform::BinaryStream& stream) const;
};

using mod2_partPtr = std::shared_ptr<mod2_part>;
