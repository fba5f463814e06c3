#pragma once
// The 24-byte start record at the beginning of a structure BSP's data.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/binary_stream.h"

class SBSP_start {
public:
    int32_t header_offset = 0;  // the BSP header's address less the BSP's magic
    int32_t xbox_vert_reflexive_count = 0;
    int32_t xbox_vert_reflexive_start = 0;
    int32_t xbox_lightmap_vert_reflexive_count = 0;
    int32_t xbox_lightmap_vert_reflexive_start = 0;
    std::string sbsp_str;  // the four raw bytes at +20, unchecked

    // Reads the record at the stream's position; leaves the stream 24 bytes on.
    void read(platform::BinaryStream& stream, int32_t magic);

    static constexpr int32_t kSize = 24;
};

using SBSP_startPtr = std::shared_ptr<SBSP_start>;
