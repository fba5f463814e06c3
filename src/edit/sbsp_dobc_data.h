#pragma once
// One 100-byte entry of a structure BSP's DOBC block: four reflexives, 12 bytes apart.
#include <cstdint>
#include <memory>

#include "map/reflexive.h"
#include "platform/binary_stream.h"

class SBSP_DOBC_data {
public:
    SBSP_DOBC_data();  // runs Constructor

    H1::reflexivePtr unknown_reflexive_1;
    H1::reflexivePtr unknown_reflexive_2;
    H1::reflexivePtr unknown_reflexive_3;
    H1::reflexivePtr unknown_reflexive_4;
    int32_t position = 0;  // where the entry starts in the BSP's data

    // Reads the entry at the stream's position; leaves the stream 100 bytes on.
    void read(platform::BinaryStream& stream, int32_t magic);
    void Constructor();

    static constexpr int32_t kSize = 100;
    static constexpr int32_t kReflexiveStride = 12;
};

using SBSP_DOBC_dataPtr = std::shared_ptr<SBSP_DOBC_data>;
