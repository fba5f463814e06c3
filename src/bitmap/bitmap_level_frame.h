#pragma once
// The steps the three image readers share: the choice of file, one stream per
// record positioned once at the record's offset, the format's decoder, the
// wrapping of a decoded level in a bitm_image, the mip sizes and slice counts.
#include <cstdint>
#include <optional>

#include "bitmap/bitm_image.h"
#include "bitmap/pixel_formats.h"
#include "platform/binary_stream.h"
#include "rawdata/bitm_image_info.h"
#include "rawdata/bitmap_class_rw.h"

namespace bitmap_frame {

// How a record's levels are laid out in the data.
enum class Kind { Flat, Volume, Cube };

// Size of mip level i of a level-0 size: size / 2^i in double precision,
// truncated, so floor(size / 2^i) (0 for levels beyond the double range); the
// decoders read a size of 0 as 1.
int32_t mip_size(int32_t size, int32_t level);
// Depth slices of level i: max(1, floor(depth / 2^i)).
int32_t slice_count(int32_t depth, int32_t level);
// Bytes of all levels (with their slices or faces) of the record, counted in
// 64 bits; stops counting as soon as the total passes `limit` (returns a value
// above it).
int64_t record_bytes(const pixel_formats::Format& format, const bitm_image_info& record, Kind kind, int64_t limit);

struct Frame {
    platform::BinaryStreamPtr stream;  // little-endian, at the record's offset
    const pixel_formats::Format* format = nullptr;
};

// The frame of a record, or nothing when it cannot be decoded whole: the file
// chosen by bit 0x100 of flags is unset or does not open, the format has no
// decoder, width or height is negative, or the record's data do not lie wholly
// within the file.
std::optional<Frame> open(const bitmap_class_RW& reader, const bitm_image_info& record, Kind kind);

// One decoded level: the image, and the mask for a two-picture format.
struct Level {
    platform::PicturePtr image;
    platform::PicturePtr mask;
};
Level decode(const bitmap_class_RW& reader, const pixel_formats::Format& format, int32_t width, int32_t height,
             platform::BinaryStream& stream);
// A level as a bitm_image: the two-picture form when it has a mask.
bitm_imagePtr wrap(const Level& level);

}  // namespace bitmap_frame
