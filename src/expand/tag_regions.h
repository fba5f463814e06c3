#pragma once
// Helpers of tag expansion: checking and copying regions of the map file, and
// cutting a model, sound or bitmap tag's raw-data pieces.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "map/meta_raw.h"
#include "map/reflexive.h"
#include "map/tag_reference.h"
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

// What a raw-data reference reader read of a tag's meta: its header's length,
// each block of elements it followed (where the block's count word stands,
// the count, and the elements' bytes), and the fields of the elements that
// place the pieces (file offsets).
struct RawStructure {
    struct Block {
        int64_t countAt = 0;
        int32_t count = 0;
        int64_t start = 0;
        int64_t bytes = 0;
    };
    struct Field {
        int64_t at = 0;
        int64_t bytes = 0;
    };
    int64_t headerSize = 0;
    std::vector<Block> blocks;
    std::vector<Field> fields;
};

// Plans the raw-data pieces of a "2dom", "!dns" or "mtib" tag through the
// open map stream, in their loop order; nothing for other classes. Every piece
// is checked before any is read: false, with `plan` in an unspecified state,
// when the class's reference reader fails or a piece lies outside the file,
// has a negative or oversized length, or the tag's pieces together are longer
// than the file. `structure` receives what the reader read.
bool planRawPieces(const Map& map, const Meta& tag, platform::BinaryStream& stream, std::vector<PlannedPiece>& plan,
                   RawStructure& structure);

// The rebuild carries a raw-data structure only as part of the tag's meta,
// with each block's address translated as a reflexive and the pieces'
// fields relocated. False when the header or a block with elements lies
// outside the meta (`size` bytes from `base`), a block is designated by none
// of `reflexives` (count word, count and target), two pieces share field
// bytes (the rebuild relocates each piece's fields) or a field covers a
// block's count or address word. Otherwise the scan's records that would
// change the structure's words (a block's count or address, a piece's field)
// or whose kept words the rebuild changes with the structure's (a reflexive's
// count, an empty dependency's class or ID under an address or a field) are no
// references and leave the lists; true. Only then does the rebuilt tag's reader read the same
// structure from the rebuilt meta.
bool carriedByMeta(const RawStructure& structure, int64_t base, int64_t size,
                   std::vector<std::shared_ptr<reflexive>>& reflexives,
                   std::vector<std::shared_ptr<tag_reference>>& dependencies,
                   std::vector<std::shared_ptr<tag_reference>>& loneIDs);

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
