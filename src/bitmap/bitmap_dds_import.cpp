// DDS import of one bitmap image: checks that the DDS file image fits the
// image, then writes its pixel bytes over the image's data (or appends them to
// the shared bitmaps file as a new entry) and rewrites the image record.
#include <algorithm>

#include "bitmap/bitmap_level_frame.h"
#include "bitmap/dds_header.h"
#include "bitmap/h1_support_map.h"
#include "bitmap/pixel_formats.h"
#include "platform/binary_stream.h"
#include "platform/cooperative_thread.h"
#include "rawdata/bitmap_class_rw.h"

namespace {

constexpr int64_t kCopyChunk = 64 * 1024;

bool masks_are(const DDS_Header& h, int32_t bits, uint32_t r, uint32_t g, uint32_t b) {
    return h.bit_count == bits && h.red_mask == r && h.green_mask == g && h.blue_mask == b;
}

bool is_dxt(int16_t format) { return format == 14 || format == 15 || format == 16; }

// The format a DXT four-character code names; 0 for any other code.
int16_t dxt_format(const std::string& code) {
    if (code == "DXT1") return 14;
    if (code == "DXT2" || code == "DXT3") return 15;
    if (code == "DXT4" || code == "DXT5") return 16;
    return 0;
}

// The bit count of the 8- and 16-bit formats; 0 for the others.
int32_t narrow_bits(int16_t format) {
    switch (format) {
        case 0: case 1: case 2: case 17: return 8;
        case 3: case 6: case 8: case 9: return 16;
        default: return 0;
    }
}

// The header A8, Y8, AY8, A8Y8 and P8 images were once exported with (RGB flag,
// bit count 0, no masks); still accepted.
bool older_plain_form(const DDS_Header& h, int16_t format) {
    const bool plain = format == 0 || format == 1 || format == 2 || format == 3 || format == 17;
    return plain && !(h.pf_flags & DDS_Header::pf_four_cc) && h.bit_count == 0 && h.red_mask == 0 &&
           h.green_mask == 0 && h.blue_mask == 0 && h.alpha_mask == 0;
}

// The pixel-format check against the record's format code: 0, or the result code.
int32_t format_check(const DDS_Header& h, int16_t format) {
    const bool coded = (h.pf_flags & DDS_Header::pf_four_cc) != 0;
    const int16_t named = coded ? dxt_format(h.four_cc) : 0;
    if (named != 0 && named != format) return bitmap_class_RW::dds_wrong_format;
    if (is_dxt(format)) return named == format ? 0 : bitmap_class_RW::dds_no_dxt_code;
    if (!coded) {
        const bool alpha_flag = (h.pf_flags & DDS_Header::pf_alpha) != 0;
        bool fits = true;
        switch (format) {
            case 6: fits = masks_are(h, 16, 0xF800, 0x7E0, 0x1F) && h.alpha_mask == 0; break;
            case 8: fits = masks_are(h, 16, 0x7C00, 0x3E0, 0x1F) && alpha_flag && h.alpha_mask == 0x8000; break;
            case 9: fits = masks_are(h, 16, 0xF00, 0xF0, 0xF) && alpha_flag && h.alpha_mask == 0xF000; break;
            case 10: fits = masks_are(h, 32, 0xFF0000, 0xFF00, 0xFF); break;
            case 11: fits = masks_are(h, 32, 0xFF0000, 0xFF00, 0xFF) && alpha_flag && h.alpha_mask == 0xFF000000u; break;
            default: break;
        }
        if (!fits) return bitmap_class_RW::dds_wrong_format;
    }
    // The 8- and 16-bit formats: a DDS of their bit count (any other
    // four-character code included), or the older form.
    if (const int32_t bits = narrow_bits(format); bits != 0 && h.bit_count != bits && !older_plain_form(h, format))
        return bitmap_class_RW::dds_other_bit_count;
    return 0;
}

// The DDS holds the record's levels: the same mip-map count (no count is one
// level) and, for a 3D image, the same depth. A cube map's DDS carries no count
// when it holds the record's own chain (each level's six faces together, as the
// export writes it); then its pixel bytes must cover every level.
bool levels_fit(const DDS_Header& h, const bitm_image_info& record, int64_t payload) {
    const int64_t record_levels = int64_t{std::max<int16_t>(record.num_mipmaps, 0)} + 1;
    if (record.type == 2 && h.mip_map_count == 0 && record_levels > 1) {
        const pixel_formats::Format* format = pixel_formats::find(record.format);
        return format == nullptr ||
               bitmap_frame::record_bytes(*format, record, bitmap_frame::Kind::Cube, payload) <= payload;
    }
    const int64_t dds_levels = h.mip_map_count >= 1 ? h.mip_map_count : 1;
    if (dds_levels != record_levels) return false;
    if (record.type == 1 && std::max(h.depth, 1) != std::max<int32_t>(record.depth, 1)) return false;
    return true;
}

// The record's 48 bytes lie within the map file.
bool record_fits(const bitm_image_info& record, const platform::BinaryStream& stream) {
    return record.position >= 0 && int64_t{record.position} + bitm_image_info::element_size <= stream.length();
}

// Writes `count` bytes from `source` at the stream's position, in slices.
void copy_out(platform::BinaryStream& stream, const uint8_t* source, int64_t count) {
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min(kCopyChunk, count - done);
        stream.writeBytes(source + done, n);
        done += n;
        platform::yield();
    }
}

bool written(platform::BinaryStream& stream) { return stream.flush() && !stream.writeError(); }

// Whether `count` bytes from `start` meet the `size` bytes from `from`.
bool meet(int64_t start, int64_t count, int64_t from, int64_t size) {
    return count > 0 && size > 0 && start < from + size && from < start + count;
}

}  // namespace

int32_t bitmap_class_RW::inject_DDS(int32_t i, const platform::MemoryBlockPtr& dds, bool via_support_map,
                                    const std::string& name) {
    if (i < 0 || i >= static_cast<int64_t>(image_info.size()) || !image_info[static_cast<size_t>(i)] || !dds)
        return dds_not_done;
    bitm_image_info& record = *image_info[static_cast<size_t>(i)];
    const int64_t L = dds->size() - DDS_Header::element_size;

    // Checks, in order; nothing has been written when one fails.
    if (record.size < L) return dds_too_long;
    if (L < 0) return dds_not_dds;
    DDS_Header h;
    {
        auto in = platform::BinaryStream::overMemory(dds);
        in->setLittleEndian(true);
        h.read(*in);
    }
    if (h.magic != "DDS ") return dds_not_dds;
    if (h.width <= 0 || h.height <= 0 || record.width < h.width || record.height < h.height) return dds_too_large;
    if (record.width != h.width || record.height != h.height) return dds_other_size;
    if (const int32_t code = format_check(h, record.format); code != 0) return code;
    if (record.type == 2 && !(h.caps2 & DDS_Header::caps2_cube_map)) return dds_not_cube;
    if (record.type == 1 && !(h.caps2 & DDS_Header::caps2_volume)) return dds_not_volume;
    if (record.type == 1 && !(h.flags & DDS_Header::flag_depth)) return dds_not_volume;
    if (!levels_fit(h, record, L)) return dds_other_levels;

    const bool shared = (record.flags & bitm_image_info::external_flag) != 0;
    if (via_support_map && !shared) return dds_not_shared;
    if (!f) return dds_not_done;
    const uint8_t* payload = dds->data() + DDS_Header::element_size;
    const auto width = static_cast<int16_t>(h.width);
    const auto height = static_cast<int16_t>(h.height);

    if (!via_support_map) {
        // Both files are opened and checked before the first byte is written,
        // so the pixels are never replaced without the record following them.
        const platform::FolderItemPtr& data_file = shared ? bitmaps_f : f;
        if (!data_file) return dds_not_done;
        auto data = platform::BinaryStream::open(*data_file, true);
        if (!data) return dds_not_done;
        data->setLittleEndian(true);
        if (record.offset < 0 || int64_t{record.offset} + L > data->length()) return dds_not_done;
        platform::BinaryStreamPtr map = data;
        if (!data_file->samePath(*f)) map = platform::BinaryStream::open(*f, true);
        if (!map) return dds_not_done;
        map->setLittleEndian(true);
        if (!record_fits(record, *map)) return dds_not_done;
        // Pixels over the tag's own header or image records would be read back
        // as records (and the record rewritten behind them would overwrite
        // some of the pixels).
        if (map == data && (meet(record.offset, L, offset, bitm_header_RW::element_size) ||
                            meet(record.offset, L, header->image_offset,
                                 int64_t{bitm_image_info::element_size} * static_cast<int64_t>(image_info.size()))))
            return dds_not_done;

        data->setPosition(record.offset);
        copy_out(*data, payload, L);
        if (map != data && !written(*data)) return dds_not_done;
        map->setPosition(int64_t{record.position} + 4);
        map->writeInt16(width);
        map->writeInt16(height);
        map->setPosition(int64_t{record.position} + 28);
        map->writeInt32(static_cast<int32_t>(L));
        if (!written(*map)) return dds_not_done;
        return dds_done;
    }

    // Resource-map path: a new entry of the shared bitmaps file.
    if (!bitmaps_f || bitmaps_f->samePath(*f)) return dds_not_done;
    {
        auto map = platform::BinaryStream::open(*f, true);
        if (!map || !record_fits(record, *map)) return dds_not_done;
    }
    H1SupportMap::SupportMap support;
    if (!support.readIndex(bitmaps_f)) return dds_not_done;
    auto buffer = platform::MemoryBlock::create();
    {
        auto out = platform::BinaryStream::overMemory(buffer);
        copy_out(*out, payload, L);
    }
    const int32_t new_offset = support.inject(buffer, name);
    if (new_offset < 0) return dds_not_done;

    auto map = platform::BinaryStream::open(*f, true);
    if (!map || !record_fits(record, *map)) return dds_not_done;
    map->setLittleEndian(true);
    map->setPosition(int64_t{record.position} + 4);
    map->writeInt16(width);
    map->writeInt16(height);
    map->setPosition(int64_t{record.position} + 28);
    map->writeInt32(static_cast<int32_t>(L));
    map->setPosition(int64_t{record.position} + 14);
    map->writeInt16(record.flags);
    map->setPosition(int64_t{record.position} + 24);
    map->writeInt32(new_offset);
    if (!written(*map)) return dds_not_done;
    record.offset = new_offset;
    return dds_done;
}
