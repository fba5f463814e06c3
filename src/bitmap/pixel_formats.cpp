/*
 * Looks up stored format codes in a fixed table, sizes one image level from the table's entry, and
 * widens packed 16-bit pixels to 8-bit channels.
 */
#include "bitmap/pixel_formats.h"

namespace pixel_formats {

namespace {

constexpr Format kFormats[] = {
    {A8, false, 1, false},       {Y8, false, 1, false},       {AY8, false, 1, true},
    {A8Y8, false, 2, true},      {R5G6B5, false, 2, false},   {A1R5G5B5, false, 2, true},
    {A4R4G4B4, false, 2, true},  {X8R8G8B8, false, 4, false}, {A8R8G8B8, false, 4, true},
    {DXT1, true, 8, false},      {DXT2_3, true, 16, true},    {DXT4_5, true, 16, true},
    {P8, false, 1, false},
};

// The quotient is cut, not rounded: a 5-bit 16 gives 4080 / 31 = 131.6, so 131, while a full field
// gives exactly 255.
uint8_t scaled(uint32_t field, double top) {
    return static_cast<uint8_t>(to_int(static_cast<double>(field * 255u) / top));
}

}  // namespace

const Format* find(int32_t code) {
    for (const Format& f : kFormats)
        if (f.code == code) return &f;
    return nullptr;
}

int64_t level_bytes(const Format& format, int32_t width, int32_t height) {
    int64_t w = width == 0 ? 1 : width;
    int64_t h = height == 0 ? 1 : height;
    if (w < 0 || h < 0) return 0;
    // Partial blocks count as whole ones: a 5 x 5 DXT1 level takes 2 x 2 blocks of 8 bytes, 32 in
    // all.
    if (format.block) {
        w = (w + 3) / 4;
        h = (h + 3) / 4;
    }
    return w * h * format.unit_bytes;
}

uint8_t scale5(uint32_t field) { return scaled(field & 31, 31.0); }
uint8_t scale6(uint32_t field) { return scaled(field & 63, 63.0); }

// The shifts leave higher fields in place; the masks in scale5 and scale6 drop them.
platform::Color uint16_to_color(uint16_t value) {
    return platform::Color(scale5(value >> 11), scale6(value >> 5), scale5(value));
}

Texel a1r5g5b5(uint16_t v) {
    // The single alpha bit becomes 0 or 255.
    return {platform::Color(scale5(v >> 10), scale5(v >> 5), scale5(v)), static_cast<uint8_t>((v >> 15) * 255)};
}

Texel a4r4g4b4(uint16_t v) {
    return {platform::Color(scale4(v >> 8), scale4(v >> 4), scale4(v)), scale4(v >> 12)};
}

}  // namespace pixel_formats
