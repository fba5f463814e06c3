/*
 * Tests the pixel format code from its smallest parts up: channel scaling, the 16-bit colour
 * conversion, the format table with its byte counts, then the decoders. The decoder tests wrap a
 * few literal bytes in a memory stream and decode them, either through bitmap_frame::decode with a
 * format from pixel_formats::find or by calling a read method of bitmap_class_RW directly. They
 * then compare pixels, the presence of a mask and the stream position, so a decoder that gives the
 * right colours but consumes the wrong number of bytes still fails.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bitmap/bitmap_level_frame.h"
#include "bitmap/pixel_formats.h"
#include "platform/binary_stream.h"
#include "platform/memory_block.h"
#include "rawdata/bitmap_class_rw.h"

namespace {

using platform::Color;

// Little-endian order is set before any read, so the bytes 00 F8 are read as the value 0xF800.
// Input holding a zero byte must be passed as a std::string with an explicit length, because a
// plain literal would be cut at the first zero.
platform::BinaryStreamPtr streamOf(const std::string& bytes) {
    auto s = platform::BinaryStream::overMemory(platform::MemoryBlock::fromString(bytes));
    s->setLittleEndian(true);
    return s;
}

// Expected values are worked out by hand from the field layouts:
// field x 255 / (2^bits - 1), truncated (as the published decoders do).
TEST(PixelFormats, ChannelScaling) {
    EXPECT_EQ(pixel_formats::scale5(0), 0);
    EXPECT_EQ(pixel_formats::scale5(31), 255);
    EXPECT_EQ(pixel_formats::scale5(16), 131);  // 131.61
    EXPECT_EQ(pixel_formats::scale5(1), 8);     // 8.23
    EXPECT_EQ(pixel_formats::scale6(63), 255);
    EXPECT_EQ(pixel_formats::scale6(32), 129);  // 129.52
    EXPECT_EQ(pixel_formats::scale6(1), 4);     // 4.05
    // These two values tell truncation from rounding and from repeating the high bits: 30 x 255 /
    // 31 and 62 x 255 / 63 would give 247 and 251 by either of those.
    EXPECT_EQ(pixel_formats::scale5(30), 246);  // 246.77
    EXPECT_EQ(pixel_formats::scale6(62), 250);  // 250.95
    // Four-bit fields scale exactly, since 255 / 15 is 17: 3 becomes 51 with nothing to truncate.
    EXPECT_EQ(pixel_formats::scale4(15), 255);
    EXPECT_EQ(pixel_formats::scale4(3), 51);
}

TEST(PixelFormats, Rgb565) {
    // The last case mixes the fields: 0x8410 holds red 16, green 32 and blue 16, which scale to
    // 131, 129 and 131. Green differs because it has six bits.
    const struct {
        uint16_t v;
        Color c;
    } cases[] = {{0xF800, {255, 0, 0}}, {0x07E0, {0, 255, 0}},   {0x001F, {0, 0, 255}},
                 {0xFFFF, {255, 255, 255}}, {0x0000, {0, 0, 0}}, {0x8410, {131, 129, 131}}};
    for (const auto& c : cases) EXPECT_EQ(pixel_formats::uint16_to_color(c.v), c.c) << std::hex << c.v;
}

TEST(PixelFormats, TableAndLevelBytes) {
    const int known[] = {0, 1, 2, 3, 6, 8, 9, 10, 11, 14, 15, 16, 17};
    // Gaps between the known codes, a negative code and a very large one must all give null, not a
    // neighbouring entry.
    const int unknown[] = {4, 5, 7, 12, 13, 18, -1, 0x7FFF};
    for (int code : known) EXPECT_NE(pixel_formats::find(code), nullptr) << code;
    for (int code : unknown) EXPECT_EQ(pixel_formats::find(code), nullptr) << code;
    const pixel_formats::Format& argb = *pixel_formats::find(11);
    const pixel_formats::Format& dxt1 = *pixel_formats::find(14);
    // A size of 0 counts as 1, so 0x0 takes one 4-byte pixel and 3x0 takes three. A negative size
    // is different and gives 0 bytes.
    EXPECT_EQ(pixel_formats::level_bytes(argb, 0, 0), 4);
    EXPECT_EQ(pixel_formats::level_bytes(argb, 3, 0), 12);
    EXPECT_EQ(pixel_formats::level_bytes(argb, -1, 4), 0);
    // Code 14 is counted in 4x4 blocks of 8 bytes, with partial blocks rounded up: 6x6 needs 2x2
    // blocks, 32 bytes, and 2x8 needs 1x2 blocks, 16 bytes. Code 16 uses 16 bytes a block, even
    // for one pixel.
    EXPECT_EQ(pixel_formats::level_bytes(dxt1, 6, 6), 32);
    EXPECT_EQ(pixel_formats::level_bytes(dxt1, 2, 8), 16);
    EXPECT_EQ(pixel_formats::level_bytes(*pixel_formats::find(16), 1, 1), 16);
    // The result, 4294705156, is above the signed 32-bit maximum, so the product must be formed in
    // 64 bits. The expected value starts from an int64_t for the same reason.
    EXPECT_EQ(pixel_formats::level_bytes(argb, 32767, 32767), int64_t{32767} * 32767 * 4);
}

// One pixel of each uncompressed format, decoded by its decoder.
struct PixelCase {
    const char* name;
    int16_t code;
    std::string bytes;
    Color image;
    // No value means the decoder must return no mask at all; 0 means a mask must exist and its
    // pixel be black.
    std::optional<uint8_t> mask;
};

TEST(PixelFormats, OnePixelOfEachFormat) {
    // Bytes are listed in stream order, low byte first. For A4R4G4B4, 21 43 is read as 0x4321:
    // alpha 4, red 3, green 2 and blue 1, giving 68, 51, 34 and 17. The last two cases share their
    // bytes: X8R8G8B8 drops the fourth, while A8R8G8B8 turns 0x44 into mask 68.
    const PixelCase cases[] = {
        {"A8", 0, "\x80", Color::grey(128), std::nullopt},
        {"Y8", 1, "\x80", Color::grey(128), std::nullopt},
        {"P8", 17, "\x80", Color::grey(128), std::nullopt},
        {"AY8", 2, "\x40", Color::grey(64), 64},
        {"A8Y8: low byte luminance, high byte alpha", 3, std::string("\x10\xF0", 2), Color::grey(16), 240},
        {"R5G6B5 red", 6, std::string("\x00\xF8", 2), {255, 0, 0}, std::nullopt},
        {"R5G6B5 green", 6, std::string("\xE0\x07", 2), {0, 255, 0}, std::nullopt},
        {"R5G6B5 blue", 6, std::string("\x1F\x00", 2), {0, 0, 255}, std::nullopt},
        {"R5G6B5 white", 6, std::string("\xFF\xFF", 2), {255, 255, 255}, std::nullopt},
        {"R5G6B5 black", 6, std::string("\x00\x00", 2), {0, 0, 0}, std::nullopt},
        {"A1R5G5B5 alpha only", 8, std::string("\x00\x80", 2), {0, 0, 0}, 255},
        {"A1R5G5B5 colour only", 8, std::string("\xFF\x7F", 2), {255, 255, 255}, 0},
        {"A1R5G5B5 red 16", 8, std::string("\x00\x40", 2), {131, 0, 0}, 0},
        {"A1R5G5B5 red only", 8, std::string("\x00\x7C", 2), {255, 0, 0}, 0},
        {"A1R5G5B5 green only", 8, std::string("\xE0\x03", 2), {0, 255, 0}, 0},
        {"A1R5G5B5 blue 1", 8, std::string("\x01\x00", 2), {0, 0, 8}, 0},
        {"R5G6B5 green 32", 6, std::string("\x00\x04", 2), {0, 129, 0}, std::nullopt},
        {"A4R4G4B4", 9, std::string("\x21\x43", 2), {51, 34, 17}, 68},
        {"X8R8G8B8", 10, std::string("\x11\x22\x33\x44", 4), {51, 34, 17}, std::nullopt},
        {"A8R8G8B8", 11, std::string("\x11\x22\x33\x44", 4), {51, 34, 17}, 68},
    };
    bitmap_class_RW rw(nullptr, nullptr, 0, 0);
    for (const PixelCase& c : cases) {
        auto s = streamOf(c.bytes);
        const bitmap_frame::Level level = bitmap_frame::decode(rw, *pixel_formats::find(c.code), 1, 1, *s);
        ASSERT_TRUE(level.image) << c.name;
        EXPECT_EQ(level.image->pixel(0, 0), c.image) << c.name;
        EXPECT_EQ(level.mask != nullptr, c.mask.has_value()) << c.name;
        // The check before this one does not stop the test on a mismatch, so both sides are tested
        // again before either is dereferenced.
        if (level.mask && c.mask) {
            EXPECT_EQ(level.mask->pixel(0, 0), Color::grey(*c.mask)) << c.name;
        }
        EXPECT_EQ(s->position(), static_cast<int64_t>(c.bytes.size())) << c.name;
        // The position alone cannot show this, because it also advances past the end of the data
        // when a read comes up short.
        EXPECT_FALSE(s->shortRead()) << c.name;
    }
}

// Every uncompressed format: the 0 -> 1 rule, picture sizes and the exact
// number of bytes consumed.
TEST(PixelFormats, SizesAndConsumption) {
    const struct {
        int16_t code;
        // Bytes per pixel, not bits.
        int bpp;
    } formats[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {6, 2}, {8, 2}, {9, 2}, {10, 4}, {11, 4}, {17, 1}};
    const struct {
        // w and h are the size asked for; pw and ph are the size the picture must have.
        int32_t w, h, pw, ph;
    } sizes[] = {{0, 0, 1, 1}, {3, 0, 3, 1}, {0, 2, 1, 2}, {5, 3, 5, 3}};
    bitmap_class_RW rw(nullptr, nullptr, 0, 0);
    for (const auto& f : formats) {
        const pixel_formats::Format& format = *pixel_formats::find(f.code);
        for (const auto& z : sizes) {
            // 200 bytes is more than the largest case needs, 5 x 3 x 4 = 60, so the position shows
            // what the decoder chose to read and not where the data ended.
            auto s = streamOf(std::string(200, '\x5A'));
            const bitmap_frame::Level level = bitmap_frame::decode(rw, format, z.w, z.h, *s);
            EXPECT_EQ(level.image->width(), z.pw) << f.code;
            EXPECT_EQ(level.image->height(), z.ph) << f.code;
            if (level.mask) {
                EXPECT_EQ(level.mask->width(), z.pw);
                EXPECT_EQ(level.mask->height(), z.ph);
            }
            // The table's pair flag must agree with what the decoder does: a mask comes back
            // exactly when it is set.
            EXPECT_EQ(level.mask != nullptr, format.pair) << f.code;
            EXPECT_EQ(s->position(), int64_t{z.pw} * z.ph * f.bpp) << f.code << " " << z.w << "x" << z.h;
        }
    }
}

TEST(PixelFormats, RowsFromTheTopLeftToRight) {
    bitmap_class_RW rw(nullptr, nullptr, 0, 0);
    auto s = streamOf("\x01\x02\x03\x04\x05\x06");
    // Six different bytes fill three columns and two rows, so a flipped or transposed picture
    // fails: pixel (2, 1) must be the last byte, 6.
    platform::PicturePtr p = rw.read_A8(3, 2, *s);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(p->pixel(x, y), Color::grey(static_cast<uint8_t>(1 + x + 3 * y)));
    EXPECT_EQ(p->mask(), nullptr);
}

TEST(PixelFormats, PairsHoldTheMaskFirst) {
    bitmap_class_RW rw(nullptr, nullptr, 0, 0);
    using Decoder = bitmap_class_RW::PicturePair (bitmap_class_RW::*)(int32_t, int32_t, platform::BinaryStream&) const;
    // Each input has alpha 0xFF (or 0xF) and black colour channels.
    const struct {
        // A pointer to member lets one loop call each of the paired decoders, which share this
        // signature.
        Decoder decode;
        std::string bytes;
        Color image;
    } cases[] = {
        {&bitmap_class_RW::read_A8Y8, std::string("\x00\xFF", 2), Color::grey(0)},
        {&bitmap_class_RW::read_A1R5G5B5, std::string("\x00\x80", 2), Color::grey(0)},
        {&bitmap_class_RW::read_A4R4G4B4, std::string("\x00\xF0", 2), Color::grey(0)},
        {&bitmap_class_RW::read_A8R8G8B8, std::string("\x00\x00\x00\xFF", 4), Color::grey(0)},
        {&bitmap_class_RW::read_AY8, "\xFF", Color::grey(255)},
    };
    for (const auto& c : cases) {
        auto s = streamOf(c.bytes);
        const bitmap_class_RW::PicturePair pair = (rw.*c.decode)(1, 1, *s);
        ASSERT_TRUE(pair[0] && pair[1]);
        // Compares the pointers, not the pixels. AY8 fills both pictures from the same byte, so
        // its pixels are equal, yet they must still be two separate pictures.
        EXPECT_NE(pair[0], pair[1]);
        EXPECT_EQ(pair[0]->pixel(0, 0), Color::grey(255));
        EXPECT_EQ(pair[1]->pixel(0, 0), c.image);
    }
}

TEST(PixelFormats, StreamEndingEarlyGivesBlackAndGoesOn) {
    bitmap_class_RW rw(nullptr, nullptr, 0, 0);
    // Enough for only the first of the two pixels. The second is decoded from zeros, so its colour
    // and its mask are both black.
    auto s = streamOf(std::string("\x11\x22\x33\x44", 4));
    const bitmap_class_RW::PicturePair pair = rw.read_A8R8G8B8(2, 1, *s);
    EXPECT_EQ(pair[1]->pixel(0, 0), Color(51, 34, 17));
    EXPECT_EQ(pair[1]->pixel(1, 0), Color(0, 0, 0));
    EXPECT_EQ(pair[0]->pixel(1, 0), Color::grey(0));
    // The position counts the bytes asked for, 2 x 4, although only 4 existed; shortRead is what
    // reports the shortage.
    EXPECT_EQ(s->position(), 8);
    EXPECT_TRUE(s->shortRead());
}

TEST(PixelFormats, NegativeSizeReadsNothing) {
    bitmap_class_RW rw(nullptr, nullptr, 0, 0);
    auto s = streamOf("\x01\x02");
    // The negative width becomes 0 while the height stays 2, and with no pixels in a row the
    // stream must not move.
    platform::PicturePtr p = rw.read_Y8(-3, 2, *s);
    EXPECT_EQ(p->width(), 0);
    EXPECT_EQ(p->height(), 2);
    EXPECT_EQ(s->position(), 0);
}

}  // namespace
