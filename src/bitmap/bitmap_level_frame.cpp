/*
 * Finds where a record's pixels lie, checks that its whole level chain fits in the file, and turns
 * each stored level into an image with an optional mask. A reader calls open once, then decode and
 * wrap for each level, slice or face in stored order, because decode carries on from wherever the
 * shared stream stands. The sizes and counts record_bytes adds up must match those the readers
 * loop over, or the check in open no longer covers what is read.
 */
#include "bitmap/bitmap_level_frame.h"

#include <cmath>

namespace bitmap_frame {

int32_t mip_size(int32_t size, int32_t level) {
    // Scaling a double avoids an integer shift, which would be undefined for levels of 32 and
    // more. A size of 5 gives 2 at level 1, 1 at level 2 and 0 at level 3.
    return pixel_formats::to_int(std::ldexp(static_cast<double>(size), -level));
}

int32_t slice_count(int32_t depth, int32_t level) {
    if (level == 0) return depth < 1 ? 1 : depth;
    // Depth 5 gives 5, 2, 1, 1 slices for levels 0 to 3, the same counts the loops of read_3D
    // reach.
    const double slices = std::floor(std::ldexp(static_cast<double>(depth), -level));
    return slices < 1.0 ? 1 : static_cast<int32_t>(slices);
}

int64_t record_bytes(const pixel_formats::Format& format, const bitm_image_info& record, Kind kind, int64_t limit) {
    int64_t total = 0;
    // A negative count means level 0 alone, as in the readers, whose mip loops start at 1.
    const int32_t levels = record.num_mipmaps > 0 ? record.num_mipmaps : 0;
    for (int32_t i = 0; i <= levels; ++i) {
        const int32_t w = i == 0 ? record.width : mip_size(record.width, i);
        const int32_t h = i == 0 ? record.height : mip_size(record.height, i);
        int64_t pieces = 1;
        if (kind == Kind::Volume) pieces = slice_count(record.depth, i);
        if (kind == Kind::Cube) pieces = 6;
        total += pieces * pixel_formats::level_bytes(format, w, h);  // < 2^31 * 2^18: no overflow
        // Stopping here keeps the sum small and spares a long loop over a huge mip count. A total
        // equal to the limit still fits.
        if (total > limit) return total;
    }
    return total;
}

std::optional<Frame> open(const bitmap_class_RW& reader, const bitm_image_info& record, Kind kind) {
    const platform::FolderItemPtr& file =
        (record.flags & bitm_image_info::external_flag) != 0 ? reader.bitmaps_f : reader.f;
    if (!file) return std::nullopt;
    Frame frame;
    frame.stream = platform::BinaryStream::open(*file, false);
    if (!frame.stream) return std::nullopt;
    frame.format = pixel_formats::find(record.format);
    // Zero sizes pass, since the decoders read them as 1.
    if (frame.format == nullptr || record.width < 0 || record.height < 0) return std::nullopt;
    const int64_t length = frame.stream->length();
    const int64_t start = record.offset;
    if (start < 0 || start > length) return std::nullopt;
    // The limit is what remains after the offset: in a file of 1000 bytes with offset 900, a chain
    // of 101 bytes is refused.
    if (record_bytes(*frame.format, record, kind, length - start) > length - start) return std::nullopt;
    frame.stream->setLittleEndian(true);
    frame.stream->setPosition(start);
    return frame;
}

Level decode(const bitmap_class_RW& reader, const pixel_formats::Format& format, int32_t width, int32_t height,
             platform::BinaryStream& stream) {
    // The decoders return the mask first, while Level holds the image first, so the two are
    // swapped.
    const auto split = [](const bitmap_class_RW::PicturePair& pair) { return Level{pair[1], pair[0]}; };
    switch (format.code) {
        case pixel_formats::A8: return {reader.read_A8(width, height, stream), nullptr};
        case pixel_formats::Y8: return {reader.read_Y8(width, height, stream), nullptr};
        case pixel_formats::AY8: return split(reader.read_AY8(width, height, stream));
        case pixel_formats::A8Y8: return split(reader.read_A8Y8(width, height, stream));
        case pixel_formats::R5G6B5: return {reader.read_R5G6B5(width, height, stream), nullptr};
        case pixel_formats::A1R5G5B5: return split(reader.read_A1R5G5B5(width, height, stream));
        case pixel_formats::A4R4G4B4: return split(reader.read_A4R4G4B4(width, height, stream));
        case pixel_formats::X8R8G8B8: return {reader.read_X8R8G8B8(width, height, stream), nullptr};
        case pixel_formats::A8R8G8B8: return split(reader.read_A8R8G8B8(width, height, stream));
        case pixel_formats::DXT1: return {reader.read_DXT1(width, height, stream), nullptr};
        case pixel_formats::DXT2_3: return split(reader.read_DXT2_3(width, height, stream));
        case pixel_formats::DXT4_5: return split(reader.read_DXT4_5(width, height, stream));
        case pixel_formats::P8: return {reader.read_P8(width, height, stream), nullptr};
        // A format without a case yields no image and leaves the stream where it was.
        default: return {};
    }
}

bitm_imagePtr wrap(const Level& level) {
    if (level.mask) return std::make_shared<bitm_image>(level.image, level.mask);
    return std::make_shared<bitm_image>(level.image);
}

}  // namespace bitmap_frame
