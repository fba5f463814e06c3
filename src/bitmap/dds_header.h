#pragma once
// The 128-byte header of a DDS file: the magic "DDS " and the 124-byte surface
// description behind it. Every field but the magic and the four-character code
// (4 raw bytes each) is a 32-bit little-endian word.
#include <cstdint>
#include <string>

#include "platform/binary_stream.h"

class bitm_image_info;

class DDS_Header {
public:
    static constexpr int32_t element_size = 128;

    // Header flags.
    static constexpr uint32_t flag_caps = 0x1, flag_height = 0x2, flag_width = 0x4, flag_pitch = 0x8;
    static constexpr uint32_t flag_pixel_format = 0x1000, flag_mip_count = 0x20000, flag_linear_size = 0x80000;
    static constexpr uint32_t flag_depth = 0x800000;
    // Pixel-format flags: alpha mask present, alpha only, four-character code,
    // RGB masks, luminance (the red mask).
    static constexpr uint32_t pf_alpha = 0x1, pf_alpha_only = 0x2, pf_four_cc = 0x4, pf_rgb = 0x40;
    static constexpr uint32_t pf_luminance = 0x20000;
    // caps and caps2.
    static constexpr uint32_t caps_complex = 0x8, caps_texture = 0x1000, caps_mip_map = 0x400000;
    static constexpr uint32_t caps2_cube_map = 0x200, caps2_all_faces = 0xFE00, caps2_volume = 0x200000;

    std::string magic = "DDS ";
    int32_t header_size = 124;
    uint32_t flags = 0;
    int32_t height = 0;
    int32_t width = 0;
    uint32_t pitch_or_linear_size = 0;
    int32_t depth = 0;
    int32_t mip_map_count = 0;
    int32_t reserved1[11] = {};
    int32_t pf_size = 32;
    uint32_t pf_flags = 0;
    std::string four_cc = std::string(4, '\0');
    int32_t bit_count = 0;
    uint32_t red_mask = 0;
    uint32_t green_mask = 0;
    uint32_t blue_mask = 0;
    uint32_t alpha_mask = 0;
    uint32_t caps = 0;
    uint32_t caps2 = 0;
    int32_t caps3 = 0;
    int32_t caps4 = 0;
    int32_t reserved2 = 0;

    // The header this system writes for a bitmap image record: its size, depth,
    // mip levels, type and pixel format code, in the forms the common DDS
    // readers open: "DXT1", "DXT3" and "DXT5" for the block formats; RGB masks
    // for the 16- and 32-bit formats (X8R8G8B8 without alpha); alpha only for
    // A8; luminance for Y8, AY8 and P8, luminance and alpha for A8Y8 (low byte
    // luminance). The size word is the top level's byte count (linear size).
    static DDS_Header for_image(const bitm_image_info& image);

    // Reads 128 bytes at the current position (little-endian).
    void read(platform::BinaryStream& stream);
    // Writes 128 bytes at the current position (little-endian).
    void write(platform::BinaryStream& stream) const;
};
