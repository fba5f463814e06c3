#pragma once
// One 32-byte record of the scenario's structure-BSP block.
#include <cstdint>
#include <string>

#include "platform/binary_stream.h"

namespace H1 {

class bsp_scenario_data {
public:
    int32_t magic = 0;
    int32_t offset = 0;
    uint32_t tagID = 0;
    int32_t size = 0;
    std::string dep_class;
    int32_t dep_name_offset = 0;
    int32_t dep_zero = 0;
    int32_t zero = 0;

    void read(platform::BinaryStream& stream, int32_t magic);
    void write(platform::BinaryStream& stream, int32_t shift) const;

    static constexpr int32_t kRecordSize = 32;
    // Place of the block (count, then address) in the scenario's meta.
    static constexpr int32_t kBlockOffsetInScenario = 0x5A4;
};

}  // namespace H1
