#pragma once
// Helpers of tag expansion: checking and copying regions of the map file, and
// cutting a model, sound or bitmap tag's raw-data pieces.
#include <cstdint>
#include <string>
#include <vector>

#include "map/meta_raw.h"
#include "platform/binary_stream.h"
#include "platform/byte_arena.h"
#include "platform/memory_block.h"

namespace H1 {

class Map;
class Meta;

namespace expand_detail {

// True when `size` bytes at `position` lie within a file of `length` bytes.
// An empty region is always accepted (nothing is read from it); a negative
// size never is. Computed in 64 bits.
bool regionInFile(int64_t position, int64_t size, int64_t length);

// Reads `count` bytes at `position` into `out` in large chunks, yielding
// between them. False when the region lies outside the stream or the stream
// came up short.
bool readRegion(platform::BinaryStream& stream, int64_t position, int64_t count, uint8_t* out);

// One raw-data piece to cut: `count` bytes at `source`, keyed `key`.
struct PlannedPiece {
    int64_t count = 0;
    int32_t source = 0;
    std::string key;
};

// Plans the raw-data pieces of a "2dom", "!dns" or "mtib" tag through the
// open map stream, in their loop order; nothing for other classes. Every piece
// is checked before any is read: false, with `plan` in an unspecified state,
// when the class's reference reader fails or a piece lies outside the file,
// has a negative or oversized length, or the tag's pieces together are longer
// than the file.
bool planRawPieces(const Map& map, const Meta& tag, platform::BinaryStream& stream, std::vector<PlannedPiece>& plan);

// The storage of one tag's expansion: its meta words and its pieces, one after
// another in a single arena region (blocks of their own when the arena gives none).
class TagStorage {
public:
    TagStorage(platform::ByteArena& arena, int64_t metaBytes, const std::vector<PlannedPiece>& plan);
    // A block of `size` zero bytes: the meta first, then the pieces in plan order.
    platform::MemoryBlockPtr next(int64_t size);

private:
    platform::ArenaRegionPtr region_;
    size_t used_ = 0;
};

// Cuts the planned pieces into blocks of `storage` and appends them to
// `pieces`. False when a read came up short.
bool readRawPieces(platform::BinaryStream& stream, const std::vector<PlannedPiece>& plan, TagStorage& storage,
                   std::vector<Meta_RawPtr>& pieces);

}  // namespace expand_detail
}  // namespace H1
