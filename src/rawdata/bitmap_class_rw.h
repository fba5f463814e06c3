#pragma once
// The bitmap raw-data reference reader over a map file: lists a bitmap tag's
// image records and rewrites one record in place. The image decoding and DDS
// operations over this class live with the bitmap subsystem.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/binary_stream.h"
#include "platform/folder_item.h"
#include "platform/memory_block.h"
#include "platform/picture.h"
#include "rawdata/bitm_image_info.h"

class bitm_image;  // decoded images (bitmap subsystem)
class cube_map;

// The 108-byte bitmap header at the tag's meta offset (read only).
class bitm_header_RW {
public:
    static constexpr int32_t element_size = 108;
    static constexpr int32_t count_at = 96;  // the image reflexive's count word, behind 24 words

    std::vector<int32_t> unknown;  // the 22 opaque words at +0
    int32_t unknown23 = 0;
    int32_t unknown25 = 0;
    int32_t offset_to_first = 0;
    int32_t image_count = 0;
    int32_t image_offset = 0;  // file offset of the first image record

    void read(platform::BinaryStream& stream, int32_t magic);
};

using bitm_header_RWPtr = std::shared_ptr<bitm_header_RW>;

class bitmap_class_RW {
public:
    // bitmaps_f: the shared bitmaps file (for the decoders); f: the map file;
    // offset: the tag's meta offset in f; magic: the map's magic. Makes an empty
    // header; reads nothing.
    bitmap_class_RW(platform::FolderItemPtr bitmaps_f, platform::FolderItemPtr f, int32_t offset, int32_t magic);

    platform::FolderItemPtr bitmaps_f;
    bitm_header_RWPtr header;
    std::vector<bitm_image_infoPtr> image_info;
    std::vector<std::shared_ptr<bitm_image>> images;
    int32_t magic = 0;
    platform::FolderItemPtr f;
    int32_t offset = 0;
    std::vector<std::shared_ptr<cube_map>> cube_images;

    // Re-reads header (the same object) and rebuilds image_info; empties images,
    // keeps cube_images. Stops listing (and ok() turns false) when the file
    // cannot be opened or the header or record array lies outside it.
    void read();
    // The same through the caller's stream on the map file (one stream for
    // many tags): left little-endian, at no particular position; its short-read
    // flag is only ever set, never cleared, by this.
    void read(platform::BinaryStream& stream);

    // Sets the record's offset; bit 0x100 of flags ends up set exactly when
    // internal is false; rewrites the whole 48-byte record. False when the index
    // is out of range, nothing written.
    // Plain form: through a writable stream of its own on f; also false (nothing
    // changed) when f cannot be opened for writing or the write fails.
    bool update_offset(int32_t image, int32_t new_offset, bool internal);
    // Stream form: through the caller's stream, left at the record's position + 48.
    bool update_offset(platform::BinaryStream& stream, int32_t image, int32_t new_offset, bool internal);

    bool ok() const { return ok_; }

    // ---- Image decoding (defined in src/bitmap/bitmap_decode_*.cpp and
    // src/bitmap/bitmap_read_*.cpp) ----

    // A decoder of a two-picture format gives element 0 the mask (a grey picture
    // of the alpha), element 1 the colour image.
    using PicturePair = std::array<platform::PicturePtr, 2>;

    // Decoders of one level: width and height (0 taken as 1), the stream
    // little-endian at the level's first byte; they read the level's bytes in
    // sequence, leave the stream behind them and make new pictures. They use no
    // field of the object and test nothing (reads past the end give zeros).
    platform::PicturePtr read_A8(int32_t width, int32_t height, platform::BinaryStream& stream) const;
    platform::PicturePtr read_Y8(int32_t width, int32_t height, platform::BinaryStream& stream) const;
    platform::PicturePtr read_P8(int32_t width, int32_t height, platform::BinaryStream& stream) const;
    PicturePair read_AY8(int32_t width, int32_t height, platform::BinaryStream& stream) const;
    PicturePair read_A8Y8(int32_t width, int32_t height, platform::BinaryStream& stream) const;
    platform::PicturePtr read_R5G6B5(int32_t width, int32_t height, platform::BinaryStream& stream) const;
    PicturePair read_A1R5G5B5(int32_t width, int32_t height, platform::BinaryStream& stream) const;
    PicturePair read_A4R4G4B4(int32_t width, int32_t height, platform::BinaryStream& stream) const;
    platform::PicturePtr read_X8R8G8B8(int32_t width, int32_t height, platform::BinaryStream& stream) const;
    PicturePair read_A8R8G8B8(int32_t width, int32_t height, platform::BinaryStream& stream) const;
    platform::PicturePtr read_DXT1(int32_t width, int32_t height, platform::BinaryStream& stream) const;
    PicturePair read_DXT2_3(int32_t width, int32_t height, platform::BinaryStream& stream) const;
    PicturePair read_DXT4_5(int32_t width, int32_t height, platform::BinaryStream& stream) const;

    // The colour of a 5-6-5 value; the DXT endpoint mixes.
    platform::Color uint16_to_color(uint16_t value) const;
    platform::Color gradient_colors(platform::Color a, platform::Color b) const;
    platform::Color gradient_colors_half(platform::Color a, platform::Color b) const;

    // Empty images and cube_images, then decode every record of image_info (or
    // the one at index; an index outside image_info decodes nothing) by its
    // type: 0 read_2D, 1 read_3D, 2 read_cube_maps, other types nothing.
    // read_bitmaps decodes, of each file, no more bytes in all than the file
    // holds (the images of a real tag never share bytes): a record that would
    // take more than its file has left, because it decodes bytes that records
    // before it decoded already, decodes nothing.
    void read_bitmaps();
    void read_bitmap(int32_t index);
    // Decode one record from bitmaps_f (bit 0x100 of flags) or f at its offset
    // and append the result to images (2D, 3D) or cube_images. A record of an
    // unknown format, a negative size, a file that is unset or does not open, or
    // pixel data that do not lie wholly within the file appends nothing.
    void read_2D(const bitm_image_info& record);
    void read_3D(const bitm_image_info& record);
    void read_cube_maps(const bitm_image_info& record);

    // ---- end of image decoding ----

    // ---- DDS export and import (defined in src/bitmap/bitmap_dds_export.cpp
    // and src/bitmap/bitmap_dds_import.cpp) ----

    // The DDS file image of image i: the 128-byte header for its format, type and
    // size, then exactly its `size` stored pixel bytes. Null when i is out of
    // range, the pixel file is not set or cannot be opened, or the image's data
    // block does not lie within that file.
    platform::MemoryBlockPtr extract_DDS(int32_t i);

    // Results of inject_DDS; every code but 0 leaves all files and the record untouched.
    static constexpr int32_t dds_done = 0;
    static constexpr int32_t dds_not_done = -1;         // bad index, file missing or unwritable, record outside its file,
                                                        // pixels over the tag's own header or image records
    static constexpr int32_t dds_too_long = -2;         // payload longer than the image's stored data
    static constexpr int32_t dds_not_dds = -3;          // no "DDS " magic, or shorter than its 128-byte header
    static constexpr int32_t dds_too_large = -4;        // wider or taller than the image (or a size of 0 or less)
    static constexpr int32_t dds_wrong_format = -5;     // pixel format does not match the image's format code
    static constexpr int32_t dds_not_cube = -6;         // the image is a cube map, the DDS is not
    static constexpr int32_t dds_not_volume = -7;       // the image is 3D, the DDS is not a volume
    static constexpr int32_t dds_not_shared = -8;       // resource-map path for an image kept in the map file
    static constexpr int32_t dds_other_size = -9;       // narrower or shorter than the image
    static constexpr int32_t dds_other_levels = -10;    // another mip-map count, or (3D) another depth; a cube
                                                        // map's DDS without a count that lacks some levels
    static constexpr int32_t dds_no_dxt_code = -11;     // DXT image, DDS without a DXT four-character code
    static constexpr int32_t dds_other_bit_count = -12; // 8- or 16-bit image, DDS of another bit count

    // Replaces image i's pixels with the bytes of the DDS file image `dds` behind
    // its header and rewrites the image record in f: over the old data
    // (via_support_map false), or appended to the shared bitmaps file as a new
    // entry named after `name` (via_support_map true). Every refusal leaves all
    // files and the in-memory record untouched.
    int32_t inject_DDS(int32_t i, const platform::MemoryBlockPtr& dds, bool via_support_map, const std::string& name);

    // ---- end of DDS export and import ----

private:
    bool ok_ = true;
};

using bitmap_class_RWPtr = std::shared_ptr<bitmap_class_RW>;
