/*
 * Builds a DDS header from a bitmap image record and moves headers to and from a stream. for_image
 * starts from the class defaults, so the magic, the two size words and the reserved words keep
 * them, then takes the size word from linear_size and the pixel format fields from pixel_format.
 * read and write walk the same fields in the same order; a change to one must be made in the
 * other, or the 128 bytes no longer line up.
 */
#include "bitmap/dds_header.h"

#include "bitmap/pixel_formats.h"
#include "platform/cooperative_thread.h"
#include "rawdata/bitm_image_info.h"

namespace {

// Bytes of the top level: max(1, ceil(w / 4)) x max(1, ceil(h / 4)) blocks for
// the block formats, w x h pixels otherwise (a size of 0 counts as 1, as the
// decoders read it); 0 for a code without a decoder. At most 32767^2 x 4 bytes,
// which fits the 32-bit word.
uint32_t linear_size(const bitm_image_info& image) {
    const pixel_formats::Format* format = pixel_formats::find(image.format);
    if (format == nullptr) return 0;
    // For example, a 5 x 5 DXT1 image has 2 x 2 blocks of 8 bytes, so the result is 32.
    return static_cast<uint32_t>(pixel_formats::level_bytes(*format, image.width, image.height));
}

// code is null for the formats described by bit count and masks alone.
struct PixelFormat {
    uint32_t flags;
    const char* code;
    int32_t bits;
    uint32_t r, g, b, a;
};

PixelFormat pixel_format(int16_t format) {
    using H = DDS_Header;
    switch (format) {
        case 14: return {H::pf_four_cc, "DXT1", 0, 0, 0, 0, 0};
        case 15: return {H::pf_four_cc, "DXT3", 0, 0, 0, 0, 0};
        case 16: return {H::pf_four_cc, "DXT5", 0, 0, 0, 0, 0};
        // The masks split the 16 bits into 5 red, 6 green and 5 blue.
        case 6: return {H::pf_rgb, nullptr, 16, 0xF800, 0x7E0, 0x1F, 0};
        case 8: return {H::pf_rgb | H::pf_alpha, nullptr, 16, 0x7C00, 0x3E0, 0x1F, 0x8000};
        case 9: return {H::pf_rgb | H::pf_alpha, nullptr, 16, 0xF00, 0xF0, 0xF, 0xF000};
        // Same layout as code 11, but the zero alpha mask leaves the top byte unused.
        case 10: return {H::pf_rgb, nullptr, 32, 0xFF0000, 0xFF00, 0xFF, 0};
        case 11: return {H::pf_rgb | H::pf_alpha, nullptr, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
        case 0: return {H::pf_alpha_only, nullptr, 8, 0, 0, 0, 0xFF};
        case 1:
        case 2:
        case 17: return {H::pf_luminance, nullptr, 8, 0xFF, 0, 0, 0};
        case 3: return {H::pf_luminance | H::pf_alpha, nullptr, 16, 0xFF, 0, 0, 0xFF00};
        // A code not listed still gives a header, with no bits and no masks, instead of a failure.
        default: return {H::pf_rgb, nullptr, 0, 0, 0, 0, 0};
    }
}

}  // namespace

DDS_Header DDS_Header::for_image(const bitm_image_info& image) {
    DDS_Header h;
    // Type 2, the cube map, gets neither the mip count flag nor a count, even when the record has
    // mip levels.
    const bool mips = image.num_mipmaps >= 1 && image.type != 2;
    h.flags = flag_caps | flag_height | flag_width | flag_pixel_format | flag_linear_size;
    if (image.type == 1) h.flags |= flag_depth;
    if (mips) h.flags |= flag_mip_count;
    h.height = image.height;
    h.width = image.width;
    h.pitch_or_linear_size = linear_size(image);
    h.depth = image.depth;
    // num_mipmaps leaves out the top level while the DDS count includes it, so 3 is written as 4.
    h.mip_map_count = mips ? image.num_mipmaps + 1 : 0;

    const PixelFormat f = pixel_format(image.format);
    h.pf_flags = f.flags;
    // Without a code the field still needs its 4 bytes, here zeros.
    h.four_cc = f.code ? std::string(f.code) : std::string(4, '\0');
    h.bit_count = f.bits;
    h.red_mask = f.r;
    h.green_mask = f.g;
    h.blue_mask = f.b;
    h.alpha_mask = f.a;

    h.caps = caps_texture;
    if (image.num_mipmaps >= 1) h.caps |= caps_mip_map;
    if (image.num_mipmaps >= 1 || image.type == 2 || image.type == 3) h.caps |= caps_complex;
    // caps2_all_faces (0xFE00) already holds the cube bit 0x200 and adds the six face bits.
    h.caps2 = image.type == 2 ? caps2_cube_map | caps2_all_faces : image.type == 1 ? caps2_volume : 0;
    return h;
}

// The magic and the size words are stored as found, without comparing them with the defaults.
void DDS_Header::read(platform::BinaryStream& stream) {
    stream.setLittleEndian(true);
    magic = stream.read(4);
    header_size = stream.readInt32();
    flags = stream.readUInt32();
    height = stream.readInt32();
    width = stream.readInt32();
    pitch_or_linear_size = stream.readUInt32();
    depth = stream.readInt32();
    mip_map_count = stream.readInt32();
    // These 11 words fill bytes 32 to 75, which puts the pixel format at byte 76.
    for (int32_t& word : reserved1) {
        word = stream.readInt32();
        platform::yield();
    }
    pf_size = stream.readInt32();
    pf_flags = stream.readUInt32();
    four_cc = stream.read(4);
    bit_count = stream.readInt32();
    red_mask = stream.readUInt32();
    green_mask = stream.readUInt32();
    blue_mask = stream.readUInt32();
    alpha_mask = stream.readUInt32();
    caps = stream.readUInt32();
    caps2 = stream.readUInt32();
    caps3 = stream.readInt32();
    caps4 = stream.readInt32();
    reserved2 = stream.readInt32();
}

void DDS_Header::write(platform::BinaryStream& stream) const {
    stream.setLittleEndian(true);
    // The magic must take exactly 4 bytes, or every later field shifts.
    stream.writeFixed(magic, 4);
    stream.writeInt32(header_size);
    stream.writeUInt32(flags);
    stream.writeInt32(height);
    stream.writeInt32(width);
    stream.writeUInt32(pitch_or_linear_size);
    stream.writeInt32(depth);
    stream.writeInt32(mip_map_count);
    for (const int32_t word : reserved1) {
        stream.writeInt32(word);
        platform::yield();
    }
    // The pixel format's eight 4-byte fields make up the 32 bytes that pf_size gives by default.
    stream.writeInt32(pf_size);
    stream.writeUInt32(pf_flags);
    stream.writeFixed(four_cc, 4);
    stream.writeInt32(bit_count);
    stream.writeUInt32(red_mask);
    stream.writeUInt32(green_mask);
    stream.writeUInt32(blue_mask);
    stream.writeUInt32(alpha_mask);
    stream.writeUInt32(caps);
    stream.writeUInt32(caps2);
    stream.writeInt32(caps3);
    stream.writeInt32(caps4);
    stream.writeInt32(reserved2);
}
