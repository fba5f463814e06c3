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
    // For copy(), which sets every field itself: no data made to be dropped.
    struct Bare {
        explicit Bare() = default;
    };

public:
    Meta();  // runs Constructor
    explicit Meta(Bare) {}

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
    // A new tag with every field but map_name, its own meta bytes (data.bin)
    // and its own copy of each raw-data piece. Its reflexive, dependency and
    // lone-ID lists are new lists of the same records: the records are shared
    // with this tag, not copied (the swap and the BSP replacement rely on it).
    // Whatever changes a record in place therefore shows in both tags: the
    // import's renames, change_name and remove_tag on the map that holds the
    // copy, the removal of a BSP's implied references (counts set to 0). A
    // caller that must keep this tag's own map independent of the copy gives
    // the copy new records first: for each record of its three lists, a new
    // H1::reflexive or H1::tag_reference with the same fields in its place.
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
