#pragma once
// Block decoding of the DXT1, DXT2/3 and DXT4/5 formats: one 4 x 4 block of
// stored bytes into sixteen texels (colour and alpha), texel k = 4y + x.
// Pure functions of their arguments.
#include <array>
#include <cstdint>
#include <span>

#include "bitmap/pixel_formats.h"
#include "platform/picture.h"

namespace dxt {

using ColorPalette = std::array<platform::Color, 4>;
using AlphaPalette = std::array<uint8_t, 8>;
using BlockTexels = std::array<pixel_formats::Texel, 16>;

// Each component (2a + b) / 3: one third of the way from a to b.
platform::Color gradient_colors(platform::Color a, platform::Color b);
// Each component a / 2 + b / 2.
platform::Color gradient_colors_half(platform::Color a, platform::Color b);

// A DXT1 block's palette: four-colour mode when c0 > c1 (unsigned), else
// three-colour mode (col0, col1, half way, black).
ColorPalette dxt1_palette(uint16_t c0, uint16_t c1);
// The palette of the colour block of a DXT2/3 or DXT4/5 block: always four-colour mode.
ColorPalette four_colour_palette(uint16_t c0, uint16_t c1);
// The eight-value (a0 > a1) or six-value (a0 <= a1) alpha palette of DXT4/5.
AlphaPalette dxt5_alpha_palette(uint8_t a0, uint8_t a1);

// DXT1, 8 bytes. Alpha is 255, except for index 3 in three-colour mode, which
// the format defines as transparent black (alpha 0).
BlockTexels decode_dxt1_block(std::span<const uint8_t, 8> block);
// DXT2/3, 16 bytes: explicit 4-bit alpha (x 17), then a colour block.
BlockTexels decode_dxt3_block(std::span<const uint8_t, 16> block);
// DXT4/5, 16 bytes: two alpha endpoints, 3-bit alpha indices, then a colour block.
BlockTexels decode_dxt5_block(std::span<const uint8_t, 16> block);

}  // namespace dxt
