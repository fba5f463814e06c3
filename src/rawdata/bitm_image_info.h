#pragma once
// One 48-byte bitmap image record: where an image's pixel data lies and how
// it is laid out. Bit 0x100 of flags set: the pixels lie in the shared bitmaps
// file; clear: in the map file.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/binary_stream.h"

class bitm_image_info {
public:
    static constexpr int32_t element_size = 48;
    static constexpr int16_t external_flag = 0x100;

    std::string class1;  // +0, 4 raw bytes
    int16_t width = 0;
    int16_t height = 0;
    int16_t depth = 0;
    int16_t type = 0;    // 0 2D, 1 3D, 2 cube map
    int16_t format = 0;  // pixel format code
    int16_t flags = 0;
    int16_t reg_point_x = 0;
    int16_t reg_point_y = 0;
    int16_t num_mipmaps = 0;
    int16_t pixel_offset = 0;
    int32_t offset = 0;  // +24, file offset of the pixel data (no magic)
    int32_t size = 0;    // +28, byte count of the pixel data
    int32_t unknown8 = 0;
    int32_t unknown9 = 0;
    int32_t unknown10 = 0;
    int32_t unknown11 = 0;
    int32_t position = 0;  // stream position of the record's first byte

    // Reads at the current position; leaves the stream at position + 48.
    void read(platform::BinaryStream& stream);
    // Writes the whole record (48 bytes) at position; leaves the stream at position + 48.
    // class1 is written as exactly 4 bytes (cut, or padded with NULs).
    void write(platform::BinaryStream& stream) const;
};

using bitm_image_infoPtr = std::shared_ptr<bitm_image_info>;
