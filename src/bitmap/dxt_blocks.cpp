/*
 * Turns one stored block into sixteen texels: two endpoints give a small palette, and each texel
 * picks an entry by an index packed lowest bits first. The three decoders share colour_texels for
 * the colour part and differ in palette mode and in where alpha comes from. Since colour_texels
 * leaves alpha alone, each decoder sets it afterwards where it differs from the Texel default.
 */
#include "bitmap/dxt_blocks.h"

using pixel_formats::to_int;
using pixel_formats::uint16_to_color;
using platform::Color;

namespace dxt {

namespace {

// Joining the bytes by hand gives the same value on any host byte order and needs no alignment.
uint16_t word16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t word32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

uint8_t third(uint8_t a, uint8_t b) { return static_cast<uint8_t>(to_int(static_cast<double>(2 * a + b) / 3.0)); }
// The halves are added before truncation: 3 and 5 give 1.5 + 2.5 = 4, where integer halves would
// give 3.
uint8_t half(uint8_t a, uint8_t b) { return static_cast<uint8_t>(to_int(a / 2.0 + b / 2.0)); }

// The colours of the colour block at `p` (8 bytes) into texels; alpha untouched.
void colour_texels(const uint8_t* p, const ColorPalette& palette, BlockTexels& out) {
    // The indices follow the two endpoint words; texel 5 (x 1, y 1) uses bits 10 and 11.
    const uint32_t indices = word32(p + 4);
    for (int k = 0; k < 16; ++k) out[static_cast<size_t>(k)].color = palette[(indices >> (2 * k)) & 3];
}

}  // namespace

Color gradient_colors(Color a, Color b) {
    return Color(third(a.red, b.red), third(a.green, b.green), third(a.blue, b.blue));
}

Color gradient_colors_half(Color a, Color b) {
    return Color(half(a.red, b.red), half(a.green, b.green), half(a.blue, b.blue));
}

ColorPalette four_colour_palette(uint16_t c0, uint16_t c1) {
    const Color col0 = uint16_to_color(c0), col1 = uint16_to_color(c1);
    // Swapping the arguments puts entry 2 nearer col0 and entry 3 nearer col1.
    return {col0, col1, gradient_colors(col0, col1), gradient_colors(col1, col0)};
}

ColorPalette dxt1_palette(uint16_t c0, uint16_t c1) {
    // The raw 16-bit words are compared, not the colours, so the order in which the endpoints are
    // stored selects the mode.
    if (c0 > c1) return four_colour_palette(c0, c1);
    const Color col0 = uint16_to_color(c0), col1 = uint16_to_color(c1);
    return {col0, col1, gradient_colors_half(col0, col1), Color(0, 0, 0)};
}

AlphaPalette dxt5_alpha_palette(uint8_t a0, uint8_t a1) {
    AlphaPalette p{};
    p[0] = a0;
    p[1] = a1;
    // The stored formulas: the numerator plus 3 (or 2), divided by 7 (or 5) in
    // double precision and truncated. With the bias, truncation gives each entry
    // the integer nearest to the exact seventh (or fifth); no tie can occur.
    const auto mix = [](int n, int bias, double d) {
        return static_cast<uint8_t>(to_int(static_cast<double>(n + bias) / d));
    };
    if (a0 > a1) {
        // With a0 = 255 and a1 = 0, j = 1 gives (1530 + 3) / 7 = 219.
        for (int j = 1; j <= 6; ++j) p[static_cast<size_t>(j + 1)] = mix((7 - j) * a0 + j * a1, 3, 7.0);
    } else {
        // Equal endpoints also come here. With a0 = 0 and a1 = 255, j = 1 gives 257 / 5, truncated
        // to 51.
        for (int j = 1; j <= 4; ++j) p[static_cast<size_t>(j + 1)] = mix((5 - j) * a0 + j * a1, 2, 5.0);
        p[6] = 0;
        p[7] = 255;
    }
    return p;
}

BlockTexels decode_dxt1_block(std::span<const uint8_t, 8> block) {
    const uint8_t* p = block.data();
    const uint16_t c0 = word16(p), c1 = word16(p + 2);
    BlockTexels out{};
    colour_texels(p, dxt1_palette(c0, c1), out);
    // This must stay the same test as in dxt1_palette, because index 3 is an ordinary colour in
    // four-colour mode.
    if (c0 <= c1) {
        const uint32_t indices = word32(p + 4);
        for (int k = 0; k < 16; ++k)
            if (((indices >> (2 * k)) & 3) == 3) out[static_cast<size_t>(k)].alpha = 0;
    }
    return out;
}

BlockTexels decode_dxt3_block(std::span<const uint8_t, 16> block) {
    const uint8_t* p = block.data();
    BlockTexels out{};
    colour_texels(p + 8, four_colour_palette(word16(p + 8), word16(p + 10)), out);
    for (int y = 0; y < 4; ++y) {
        const uint16_t row = word16(p + 2 * y);
        // The shifted word still holds the bits of the texels to the right, so this relies on
        // scale4 using the low four. For row 0x00A5, x = 1 picks 0xA, which becomes 170.
        for (int x = 0; x < 4; ++x) out[static_cast<size_t>(4 * y + x)].alpha = pixel_formats::scale4(row >> (4 * x));
    }
    return out;
}

BlockTexels decode_dxt5_block(std::span<const uint8_t, 16> block) {
    const uint8_t* p = block.data();
    BlockTexels out{};
    colour_texels(p + 8, four_colour_palette(word16(p + 8), word16(p + 10)), out);
    const AlphaPalette alpha = dxt5_alpha_palette(p[0], p[1]);
    // The 48 index bits are joined into one word because some indices cross the 16-bit boundary:
    // texel 5 uses bits 15 to 17.
    const uint64_t indices = uint64_t{word16(p + 2)} | (uint64_t{word32(p + 4)} << 16);
    for (int k = 0; k < 16; ++k) out[static_cast<size_t>(k)].alpha = alpha[(indices >> (3 * k)) & 7];
    return out;
}

}  // namespace dxt
