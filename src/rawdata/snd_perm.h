#pragma once
// One 124-byte sound permutation element: its sample block (size, file offset,
// place flag) and where the element lies. Shared by both sound readers.
#include <cstdint>
#include <memory>

#include "platform/binary_stream.h"

class snd_perm {
public:
    static constexpr int32_t element_size = 124;

    int32_t compression = 0;  // +40, u16
    bool internal = false;    // flag = 0: the samples lie in the map file
    int32_t offset = 0;       // +72, u32, a plain file offset
    int32_t size = 0;         // +64, u32
    int32_t next_perm = 0;    // +42, i16
    int32_t pos = 0;          // stream position of the element's first byte
    int32_t flag = 0;         // +68, i8

    // Reads at the current position; leaves the stream at pos + 124. magic is unused.
    void read(platform::BinaryStream& stream, int32_t magic);
    // Writes exactly 13 bytes (+40, +42, +64, +68, +72); flag := internal ? 0 : 1.
    // Leaves the stream at pos + 124.
    void write(platform::BinaryStream& stream);
};

using snd_permPtr = std::shared_ptr<snd_perm>;

// A sound track: held in a pitch range's tracks list, which nothing fills.
class snd_track {};

using snd_trackPtr = std::shared_ptr<snd_track>;
