#pragma once
// The structure BSP header, as far as the BSP reader walks it: the DOBC block
// reflexive at +588 and the decal reflexive at +600.
#include <cstdint>
#include <memory>

#include "map/reflexive.h"
#include "platform/binary_stream.h"

class SBSP_header {
public:
    SBSP_header();  // runs Constructor

    int32_t position = 0;  // where the header starts in the BSP's data
    H1::reflexivePtr DOBC_reflexive;
    H1::reflexivePtr decal_reflexive;  // null until read

    void Constructor();
    // Reads the header at the stream's position; leaves the stream 648 bytes on.
    void read(platform::BinaryStream& stream, int32_t magic);

    static constexpr int32_t kDobcReflexive = 588;
    static constexpr int32_t kDecalReflexive = 600;
    static constexpr int32_t kSize = 648;
};

using SBSP_headerPtr = std::shared_ptr<SBSP_header>;
