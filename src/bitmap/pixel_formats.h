#pragma once
// The pixel formats of a bitmap image record: the format codes, the bytes one
// level of each takes, and the conversion of one stored pixel into a colour
// and an alpha value. Pure functions of their arguments.
#include <cstdint>

#include "platform/picture.h"

namespace pixel_formats {

enum Code : int16_t {
    A8 = 0,
    Y8 = 1,
    AY8 = 2,
    A8Y8 = 3,
    R5G6B5 = 6,
    A1R5G5B5 = 8,
    A4R4G4B4 = 9,
    X8R8G8B8 = 10,
    A8R8G8B8 = 11,
    DXT1 = 14,
    DXT2_3 = 15,
    DXT4_5 = 16,
    P8 = 17,
};

// What a format code stands for.
struct Format {
    int16_t code = 0;
    bool block = false;      // 4 x 4 blocks instead of single pixels
    int32_t unit_bytes = 0;  // bytes per pixel or per block
    bool pair = false;       // the decoder gives a mask and an image
};

// The format of a code; null for a code without a decoder (4, 5, 7, 12, 13,
// negative codes and codes above 17).
const Format* find(int32_t code);

// Bytes of one level of w x h pixels (a size of 0 taken as 1; a negative size
// gives 0), computed in 64 bits.
int64_t level_bytes(const Format& format, int32_t width, int32_t height);

// The bitmap code's one conversion of a double to an integer: truncation
// toward zero. It gives the mip sizes max(1, floor(size / 2^i)) that every mip
// chain is laid out by, and the channel values of the published decoders.
// (The values converted here are small: mip sizes, channels, palette entries.)
inline int32_t to_int(double value) { return static_cast<int32_t>(value); }

// Field scaling to 0..255: field x 255 / (2^bits - 1).
uint8_t scale5(uint32_t field);
uint8_t scale6(uint32_t field);
inline uint8_t scale4(uint32_t field) { return static_cast<uint8_t>(17 * (field & 15)); }

// One decoded pixel: its colour and its alpha (255 for formats without alpha).
struct Texel {
    platform::Color color;
    uint8_t alpha = 255;
    friend constexpr bool operator==(const Texel&, const Texel&) = default;
};

// 5-6-5: red bits 11-15, green 5-10, blue 0-4.
platform::Color uint16_to_color(uint16_t value);

// One stored pixel of each format.
inline Texel grey8(uint8_t b) { return {platform::Color::grey(b), 255}; }              // A8, Y8, P8
inline Texel ay8(uint8_t b) { return {platform::Color::grey(b), b}; }                  // AY8
// A8Y8: the low byte (the first in the stream) is the luminance, the high byte the alpha.
inline Texel a8y8(uint16_t v) {
    return {platform::Color::grey(static_cast<uint8_t>(v & 0xFF)), static_cast<uint8_t>(v >> 8)};
}
inline Texel r5g6b5(uint16_t v) { return {uint16_to_color(v), 255}; }
Texel a1r5g5b5(uint16_t v);
Texel a4r4g4b4(uint16_t v);
inline Texel x8r8g8b8(uint32_t v) {
    return {platform::Color(static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)),
            255};
}
inline Texel a8r8g8b8(uint32_t v) { return {x8r8g8b8(v).color, static_cast<uint8_t>(v >> 24)}; }

}  // namespace pixel_formats
