#pragma once
// The 2048-byte map header, in the normal layout ("daeh" at 0) or the demo layout (6 at 0x588).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/binary_stream.h"

namespace H1 {

class Map_Header {
public:
    enum class Layout { None, Normal, Demo };

    std::string head_string;
    int32_t unknown1 = 0;
    int32_t TagIndexOffset = 0;
    int32_t TagIndexMetaLength = 0;
    std::vector<int32_t> reserved1;
    std::vector<int32_t> reserved2;
    std::string name;
    std::string BuildDate;
    int32_t MapType = 0;
    int32_t version = 0;
    int32_t decomp_len = 0;
    int32_t unknown4 = 0;
    std::string foot_string;
    int32_t unknown3 = 0;
    std::vector<int32_t> demo_junk;

    // The layout the last successful read recognised (None before any). write
    // uses it, so a normal-layout header whose version word is 6 is written back
    // in the normal layout.
    Layout layout = Layout::None;

    void Constructor() {}
    bool read(platform::BinaryStream& stream);
    void write(platform::BinaryStream& stream) const;
    void update(platform::BinaryStream& stream, int32_t decomp_len, int32_t TagIndexOffset, int32_t TagIndexMetaLength);

    // The layout write uses: the one read recognised, else the one version selects.
    Layout writeLayout() const;
};

}  // namespace H1
