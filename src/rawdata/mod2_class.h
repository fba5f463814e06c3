#pragma once
// The model raw-data reference reader: finds, in a model tag's meta inside a
// map file, every part element with its vertex and index references, and
// rewrites one part's references in place.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/binary_stream.h"
#include "platform/folder_item.h"
#include "rawdata/mod2_part.h"

// The head of the model meta: the geometry count (+208) and the translated
// address of the first geometry element (+212).
class mod2_header {
public:
    static constexpr int32_t element_size = 216;  // bytes from the meta's start to the end of the words read
    static constexpr int32_t count_at = 208;      // the geometry reflexive's count word

    int32_t geometries_count = 0;
    int32_t geometries_offset = 0;

    // Reads at the current position (the meta's first byte); leaves the stream at +216.
    void read(platform::BinaryStream& stream, int32_t magic);
};

// One 48-byte geometry element: its part count (+36), the translated address
// of its first part (+40) and its parts.
class mod2_geometry {
public:
    static constexpr int32_t element_size = 48;
    static constexpr int32_t count_at = 36;  // the part reflexive's count word

    int32_t parts_count = 0;
    int32_t parts_offset = 0;
    std::vector<mod2_partPtr> parts;
    int32_t pos = 0;

    // Reads at the current position, then its parts; leaves the stream at pos + 48.
    // Returns false (and lists no parts) when parts_count > 0 and the part array
    // does not lie within the stream.
    bool read(platform::BinaryStream& stream, int32_t magic);
};

using mod2_headerPtr = std::shared_ptr<mod2_header>;
using mod2_geometryPtr = std::shared_ptr<mod2_geometry>;

class mod2_class {
public:
    // f: the map's file item; offset: the tag's meta offset in it; magic: the map's magic.
    // Reads nothing.
    mod2_class(platform::FolderItemPtr f, int32_t offset, int32_t magic);

    mod2_headerPtr header;                  // a new one per read (an empty one before)
    std::vector<mod2_geometryPtr> geometries;
    platform::FolderItemPtr f;
    int32_t magic = 0;
    int32_t offset = 0;

    // Fills header and geometries from the file. Stops listing (and ok() turns
    // false) when the file cannot be opened or an element array lies outside it.
    void read();
    // The same through the caller's stream on the map file (one stream for
    // many tags): left little-endian, at no particular position; its short-read
    // flag is only ever set, never cleared, by this.
    void read(platform::BinaryStream& stream);

    // kind 1: vert_offset := value; kind 2: ind_offset1 and ind_offset2 := value;
    // any other kind changes nothing. The part's five words are then rewritten.
    // False when an index is out of range (geometry tested first), nothing written.
    // Plain form: through a writable stream of its own on f; also false (nothing
    // changed) when f cannot be opened for writing or the write fails.
    bool update_offset(int32_t geometry, int32_t part, int32_t value, int32_t kind);
    // Stream form: through the caller's stream, which is left at the part's pos + 132.
    bool update_offset(platform::BinaryStream& stream, int32_t geometry, int32_t part, int32_t value, int32_t kind);

    // False when the last read could not open the file or met an element array
    // (or the head) lying outside the file.
    bool ok() const { return ok_; }

private:
    void readFrom(platform::BinaryStream& stream);
    mod2_part* find(int32_t geometry, int32_t part) const;
    static void apply(mod2_part& target, int32_t value, int32_t kind);
    bool ok_ = true;
};

using mod2_classPtr = std::shared_ptr<mod2_class>;
