#pragma once
// Helpers of tag expansion: checking and copying regions of the map file, and
// cutting a model, sound or bitmap tag's raw-data pieces.
#include <cstdint>
#include <vector>

#include "map/meta_raw.h"
#include "platform/binary_stream.h"

namespace H1 {

class Map;
class Meta;

namespace expand_detail {

// True when `size` bytes at `position` lie within a file of `length` bytes.
// An empty region is always accepted (nothing is read from it); a negative
// size never is. Computed in 64 bits.
bool regionInFile(int64_t position, int64_t size, int64_t length);

// Reads `count` bytes at `position` into `out` (resized to count) in large
// chunks, yielding between them. False when the region lies outside the stream
// or the stream came up short.
bool readRegion(platform::BinaryStream& stream, int64_t position, int64_t count, std::vector<uint8_t>& out);

// Cuts the raw-data pieces of a "2dom", "!dns" or "mtib" tag through the open
// map stream and appends them to `pieces` in their loop order. Nothing for
// other classes. False, with `pieces` in an unspecified state, when the class's
// reference reader fails or a piece lies outside the file, has a negative or
// oversized length, or the tag's pieces together are longer than the file.
bool cutRawPieces(const Map& map, const Meta& tag, platform::BinaryStream& stream, std::vector<Meta_RawPtr>& pieces);

}  // namespace expand_detail
}  // namespace H1
