#pragma once
// One tag: the fields of its 32-byte index entry, its name and its expansion.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "map/meta_expanded_data.h"
#include "map/meta_raw.h"
#include "platform/binary_stream.h"

namespace H1 {

class Meta {
public:
    Meta();  // runs Constructor

    std::string class1;
    std::string class2;
    std::string class3;
    int32_t CE_flag = 0;
    std::string name;
    int32_t nameoffset = 0;
    int32_t offset = 0;
    uint32_t tagID = 0;
    int32_t zero = 0;
    Meta_Expanded_DataPtr data;
    std::vector<Meta_RawPtr> raw_data;
    int32_t metasize = 0;
    bool expanded = false;
    int32_t map_version = 0;
    int32_t magic = -1;
    std::string map_name;

    void Constructor();
    // Reads one entry and its name at the stream's position; leaves the stream at the next entry.
    void read(platform::BinaryStream& stream, int32_t magic);
    // Writes the 32-byte entry in the stream's byte order.
    void write(platform::BinaryStream& stream, int32_t shift) const;
    std::shared_ptr<Meta> copy() const;
    // The XML description of the expanded tag.
    std::string generate_xml() const;

    static constexpr int32_t kEntrySize = 32;
    // A name runs to its zero byte or the end of the file, and never beyond this
    // many bytes (a hostile map cannot make every tag carry the rest of the file).
    static constexpr int64_t kMaxNameLength = 4096;
};

using MetaPtr = std::shared_ptr<Meta>;

}  // namespace H1
