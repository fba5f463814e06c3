/*
 * Checks DXT texture decoding at three levels: the palette and mixing functions, the decoders of a
 * single 8- or 16-byte block, and the level readers of bitmap_class_RW, which consume a stream and
 * return pictures. Input is built in memory: indexWord packs texel indices, colourBlock sets them
 * behind two endpoint colours, and the bytes then go through spanOf to a block decoder or through
 * streamOf to a level reader. Expected values are literals or, for the alpha palettes of all
 * endpoint pairs, come from separate integer arithmetic.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "bitmap/dxt_blocks.h"
#include "platform/binary_stream.h"
#include "platform/memory_block.h"
#include "rawdata/bitmap_class_rw.h"
#include "support/map_fixture.h"

namespace {

using platform::Color;

const Color kRed{255, 0, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0};

platform::BinaryStreamPtr streamOf(const std::string& bytes) {
    auto s = platform::BinaryStream::overMemory(platform::MemoryBlock::fromString(bytes));
    // DXT data stores its low byte first, so the endpoint 0xF800 is the bytes 00 F8 and multi-byte
    // reads have to be little-endian.
    s->setLittleEndian(true);
    return s;
}

// An 8-byte colour block: c0, c1, the 32-bit index word.
std::string colourBlock(uint16_t c0, uint16_t c1, uint32_t indices) {
    fixture::Bytes b(8);
    b.putU16(0, c0);
    b.putU16(2, c1);
    b.putU32(4, indices);
    return b.toString();
}

// Index word giving texel k the index indexOf(k).
template <class F>
uint32_t indexWord(F indexOf) {
    uint32_t w = 0;
    // Texel k owns bits 2k and 2k + 1, with texel 0 lowest. The mask keeps an index above 3 from
    // spilling into its neighbour's bits. Indices k % 4 make every byte 0 + 4 + 32 + 192 = 0xE4.
    for (int k = 0; k < 16; ++k) w |= static_cast<uint32_t>(indexOf(k) & 3) << (2 * k);
    return w;
}

// The span points into s without copying, so s must outlive it and hold at least N bytes; the
// length is not checked here.
template <size_t N>
std::span<const uint8_t, N> spanOf(const std::string& s) {
    return std::span<const uint8_t, N>(reinterpret_cast<const uint8_t*>(s.data()), N);
}

// Expected values below are worked out by hand from the DXT block format definitions.
TEST(DxtDecoders, ColourPalettes) {
    const struct {
        const char* name;
        dxt::ColorPalette got, want;
    } cases[] = {
        {"four-colour", dxt::dxt1_palette(0xF800, 0x001F), {kRed, kBlue, Color(170, 0, 85), Color(85, 0, 170)}},
        {"three-colour, equal", dxt::dxt1_palette(0xF800, 0xF800), {kRed, kRed, kRed, kBlack}},
        // Half way: 127.5, truncated.
        {"three-colour, c0 < c1", dxt::dxt1_palette(0x001F, 0xF800), {kBlue, kRed, Color(127, 0, 127), kBlack}},
        // Compared unsigned: 0x8000 > 0x7FFF. col0 (131, 0, 0), col1 (123, 255, 255);
        // (2 x 131 + 123) / 3 = 128.33 and (2 x 123 + 131) / 3 = 125.67, truncated.
        {"unsigned compare", dxt::dxt1_palette(0x8000, 0x7FFF),
         {Color(131, 0, 0), Color(123, 255, 255), Color(128, 85, 85), Color(125, 170, 170)}},
        {"dxt3/5 always four-colour", dxt::four_colour_palette(0x001F, 0xF800),
         {kBlue, kRed, Color(85, 0, 170), Color(170, 0, 85)}},
        {"dxt3/5 equal endpoints", dxt::four_colour_palette(0xF800, 0xF800), {kRed, kRed, kRed, kRed}},
    };
    for (const auto& c : cases)
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(c.got[i], c.want[i]) << c.name << " index " << i;
}

TEST(DxtDecoders, GradientTruncation) {
    // (2 x 1 + 0) / 3 = 0.67 and (0 + 1) / 3 = 0.33 both truncate to 0; 2 / 3 x 3 = 2 is exact.
    EXPECT_EQ(dxt::gradient_colors(Color(1, 1, 1), kBlack), kBlack);
    EXPECT_EQ(dxt::gradient_colors(kBlack, Color(1, 1, 1)), kBlack);
    // The first argument counts twice, channel by channel: (2 x 2 + 5) / 3 = 3 and (2 x 200 + 101)
    // / 3 = 167 are exact, so swapped weights would show up here.
    EXPECT_EQ(dxt::gradient_colors(Color(1, 2, 200), Color(1, 5, 101)), Color(1, 3, 167));
    // 127.5 and 1.5 truncate.
    EXPECT_EQ(dxt::gradient_colors_half(Color(255, 0, 1), Color(0, 255, 2)), Color(127, 127, 1));
    bitmap_class_RW rw(nullptr, nullptr, 0, 0);
    // The members have to agree with the free functions: 2 x 255 / 3 = 170 for red and 255 / 3 =
    // 85 for blue.
    EXPECT_EQ(rw.gradient_colors(kRed, kBlue), Color(170, 0, 85));
    EXPECT_EQ(rw.gradient_colors_half(kRed, kBlue), Color(127, 0, 127));
    // 0x07E0 sets just the six green bits of a 5-6-5 value, and their maximum of 63 has to scale
    // to a full 255.
    EXPECT_EQ(rw.uint16_to_color(0x07E0), Color(0, 255, 0));
}

// With a0 > a1 the palette has six steps in sevenths. Otherwise, equal values included, it has
// four steps in fifths followed by the fixed entries 0 and 255. For 1 and 0 the mixes 6/7, 5/7 and
// 4/7 round up to 1, and the last three round down to 0.
TEST(DxtDecoders, AlphaPalettes) {
    const struct {
        uint8_t a0, a1;
        dxt::AlphaPalette want;
    } cases[] = {
        {70, 0, {70, 0, 60, 50, 40, 30, 20, 10}},
        {0, 50, {0, 50, 10, 20, 30, 40, 0, 255}},
        {50, 50, {50, 50, 50, 50, 50, 50, 0, 255}},
        // The nearest integers to 255 x 6/7, 5/7, ..., 1/7 (218.57, 182.14, ...).
        {255, 0, {255, 0, 219, 182, 146, 109, 73, 36}},
        {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
        {1, 0, {1, 0, 1, 1, 1, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(dxt::dxt5_alpha_palette(c.a0, c.a1), c.want) << int{c.a0} << "," << int{c.a1};
}

// Every (a0, a1) pair: each interpolated entry is the integer nearest to the
// exact mix (n / 7 or n / 5, never a tie), worked out here in integers.
TEST(DxtDecoders, AlphaPalettesOfEveryPair) {
    // Rounds a non-negative n / d to the nearest integer. Doubling both sides keeps half of an odd
    // d whole: n = 6 x 255 = 1530 and d = 7 give (3060 + 7) / 14 = 219.
    const auto nearest = [](int n, int d) { return static_cast<uint8_t>((2 * n + d) / (2 * d)); };
    int differences = 0;
    for (int a0 = 0; a0 < 256; ++a0) {
        for (int a1 = 0; a1 < 256; ++a1) {
            dxt::AlphaPalette want{};
            want[0] = static_cast<uint8_t>(a0);
            want[1] = static_cast<uint8_t>(a1);
            if (a0 > a1) {
                // Entries 0 and 1 are the endpoints, so step j lands in entry j + 1, and the
                // weight of a0 falls from 6/7 to 1/7.
                for (int j = 1; j <= 6; ++j) want[static_cast<size_t>(j + 1)] = nearest((7 - j) * a0 + j * a1, 7);
            } else {
                for (int j = 1; j <= 4; ++j) want[static_cast<size_t>(j + 1)] = nearest((5 - j) * a0 + j * a1, 5);
                want[6] = 0;
                want[7] = 255;
            }
            const dxt::AlphaPalette got = dxt::dxt5_alpha_palette(static_cast<uint8_t>(a0), static_cast<uint8_t>(a1));
            // Counts every wrong pair but reports only the first five, so that a broad error does
            // not print up to 65536 failures. The total is checked after the loops.
            if (got != want && ++differences <= 5) ADD_FAILURE() << "a0 " << a0 << ", a1 " << a1;
        }
    }
    EXPECT_EQ(differences, 0);
}

TEST(DxtDecoders, Dxt1Block) {
    // Each row holds indices 0 to 3. Since 0xF800 > 0x001F selects four-colour mode, index 3 is a
    // mixed colour here and alpha stays 255 throughout.
    const std::string four = colourBlock(0xF800, 0x001F, indexWord([](int k) { return k % 4; }));
    const dxt::BlockTexels t = dxt::decode_dxt1_block(spanOf<8>(four));
    const Color want[] = {kRed, kBlue, Color(170, 0, 85), Color(85, 0, 170)};
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(t[k].color, want[k % 4]) << k;
        EXPECT_EQ(t[k].alpha, 255) << k;
    }
    // Three-colour mode: index 3 is transparent black.
    const std::string three = colourBlock(0x001F, 0xF800, indexWord([](int k) { return k % 4; }));
    const dxt::BlockTexels u = dxt::decode_dxt1_block(spanOf<8>(three));
    const Color want3[] = {kBlue, kRed, Color(127, 0, 127), kBlack};
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(u[k].color, want3[k % 4]) << k;
        EXPECT_EQ(u[k].alpha, k % 4 == 3 ? 0 : 255) << k;
    }
}

TEST(DxtDecoders, Dxt3Block) {
    // Row 1's word 0x210F (bytes 0x0F, 0x21): alphas 255, 0, 17, 34; other rows 0.
    std::string block = std::string(2, '\0') + std::string("\x0F\x21", 2) + std::string(4, '\0') +
                        colourBlock(0xF800, 0xF800, 0xFFFFFFFFu);
    const dxt::BlockTexels t = dxt::decode_dxt3_block(spanOf<16>(block));
    // Nibbles are taken from the lowest up and multiplied by 17: 0x210F yields 15, 0, 1, 2 and so
    // 255, 0, 17, 34.
    const uint8_t row1[] = {255, 0, 17, 34};
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(t[k].alpha, k / 4 == 1 ? row1[k % 4] : 0) << k;
        EXPECT_EQ(t[k].color, kRed) << k;  // index 3 with equal endpoints: that colour, not black
    }
}

TEST(DxtDecoders, Dxt5Block) {
    // Alpha endpoints 0x46 = 70 and 0 give the palette 70, 0, 60, ..., 10. Texel 15 has the top
    // three bits, 45 to 47, of the index word, so 0xE0 in its last byte sets index 7 there and
    // leaves the others at 0.
    std::string block = std::string("\x46\x00\x00\x00\x00\x00\x00\xE0", 8) + colourBlock(0x001F, 0xF800, 0);
    const dxt::BlockTexels t = dxt::decode_dxt5_block(spanOf<16>(block));
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(t[k].alpha, k == 15 ? 10 : 70) << k;  // index 7 only for texel 15
        EXPECT_EQ(t[k].color, kBlue) << k;
    }
    // Index k % 8 for texel k: the 48-bit word spans the 16- and 32-bit words.
    uint64_t bits = 0;
    // Three-bit fields cross byte boundaries: texel 5 takes bits 15 to 17, so its index comes out
    // wrong if the parts are joined badly at bit 16.
    for (int k = 0; k < 16; ++k) bits |= static_cast<uint64_t>(k % 8) << (3 * k);
    std::string ramp(16, '\0');
    // Byte 1 stays 0 and serves as a1. The colour half stays zero too, as only alpha is checked
    // for this block.
    ramp[0] = 70;
    for (int i = 0; i < 6; ++i) ramp[static_cast<size_t>(2 + i)] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    const dxt::BlockTexels r = dxt::decode_dxt5_block(spanOf<16>(ramp));
    const uint8_t palette[] = {70, 0, 60, 50, 40, 30, 20, 10};
    for (int k = 0; k < 16; ++k) EXPECT_EQ(r[k].alpha, palette[k % 8]) << k;
}

// Bytes consumed by a level: ceil(w / 4) x ceil(h / 4) blocks.
TEST(DxtDecoders, LevelConsumption) {
    // w and h are the requested size, pw and ph the expected picture size. A zero dimension counts
    // as 1: 5 x 0 gives a 5 x 1 picture and reads 2 x 1 blocks.
    const struct {
        int32_t w, h;
        int64_t blocks;
        int32_t pw, ph;
    } cases[] = {{0, 0, 1, 1, 1}, {2, 2, 1, 2, 2}, {8, 2, 2, 8, 2}, {2, 8, 2, 2, 8}, {6, 6, 4, 6, 6}, {5, 0, 2, 5, 1}};
    bitmap_class_RW rw(nullptr, nullptr, 0, 0);
    for (const auto& c : cases) {
        // The largest case takes 4 x 16 = 64 bytes, so 256 leave a remainder and the position
        // shows what the reader took, not where the data ended.
        auto s1 = streamOf(std::string(256, '\x11'));
        platform::PicturePtr p = rw.read_DXT1(c.w, c.h, *s1);
        EXPECT_EQ(s1->position(), c.blocks * 8) << c.w << "x" << c.h;
        EXPECT_EQ(p->width(), c.pw);
        EXPECT_EQ(p->height(), c.ph);
        EXPECT_EQ(p->mask(), nullptr);
        auto s3 = streamOf(std::string(256, '\x11'));
        auto p3 = rw.read_DXT2_3(c.w, c.h, *s3);
        EXPECT_EQ(s3->position(), c.blocks * 16);
        auto s5 = streamOf(std::string(256, '\x11'));
        auto p5 = rw.read_DXT4_5(c.w, c.h, *s5);
        EXPECT_EQ(s5->position(), c.blocks * 16);
        for (const auto& pair : {p3, p5}) {
            EXPECT_EQ(pair[0]->width(), c.pw);
            EXPECT_EQ(pair[1]->height(), c.ph);
        }
    }
}

// A 2 x 2 level still stores a whole 4 x 4 block, whose second row starts at texel 4. Taking
// texels 0 to 3 in sequence would make both pixels of the lower row blue.
TEST(DxtDecoders, SmallLevelTakesTexelsByPosition) {
    // Texels 0, 1, 4, 5 get indices 0, 1, 2, 3; every other texel index 1.
    const uint32_t word = indexWord([](int k) { return k == 0 ? 0 : k == 1 ? 1 : k == 4 ? 2 : k == 5 ? 3 : 1; });
    bitmap_class_RW rw(nullptr, nullptr, 0, 0);
    auto s = streamOf(colourBlock(0xF800, 0x001F, word));
    platform::PicturePtr p = rw.read_DXT1(2, 2, *s);
    EXPECT_EQ(p->pixel(0, 0), kRed);
    EXPECT_EQ(p->pixel(1, 0), kBlue);
    EXPECT_EQ(p->pixel(0, 1), Color(170, 0, 85));
    EXPECT_EQ(p->pixel(1, 1), Color(85, 0, 170));
}

TEST(DxtDecoders, BlocksRowByRow) {
    // A 6 x 6 level: four blocks of four colours, in block order.
    const uint16_t colours[] = {0xF800, 0x001F, 0x07E0, 0xFFFF};
    std::string data;
    // With all indices 0 every texel takes the first endpoint, so each block is one flat colour
    // whatever the palette mode.
    for (uint16_t c : colours) data += colourBlock(c, 0, 0);
    bitmap_class_RW rw(nullptr, nullptr, 0, 0);
    auto s = streamOf(data);
    platform::PicturePtr p = rw.read_DXT1(6, 6, *s);
    // Two blocks make up a row: pixel (5, 1) lies in block 1 and pixel (1, 5) in block 2. The
    // right and lower blocks are cut off after two texels.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(p->pixel(x, y), rw.uint16_to_color(colours[(y / 4) * 2 + x / 4])) << x << "," << y;
    // 8 x 2: two blocks side by side.
    auto s2 = streamOf(colourBlock(0xF800, 0, 0) + colourBlock(0x001F, 0, 0));
    platform::PicturePtr q = rw.read_DXT1(8, 2, *s2);
    EXPECT_EQ(q->pixel(3, 1), kRed);
    EXPECT_EQ(q->pixel(4, 0), kBlue);
    EXPECT_EQ(q->pixel(7, 1), kBlue);
}

TEST(DxtDecoders, Dxt1ThreeColourIndex3IsBlackWithoutMask) {
    bitmap_class_RW rw(nullptr, nullptr, 0, 0);
    auto s = streamOf(colourBlock(0xF800, 0xF800, 0xFFFFFFFFu));
    platform::PicturePtr p = rw.read_DXT1(4, 4, *s);
    EXPECT_EQ(p->pixel(0, 0), kBlack);
    EXPECT_EQ(p->pixel(3, 3), kBlack);
}

TEST(DxtDecoders, PairsHoldTheMaskFirst) {
    bitmap_class_RW rw(nullptr, nullptr, 0, 0);
    // Equal endpoints with index 3 everywhere: blue rather than black in the results shows that
    // both readers use the four-colour palette.
    const std::string colour = colourBlock(0x001F, 0x001F, 0xFFFFFFFFu);
    auto s3 = streamOf(std::string(8, '\xFF') + colour);
    auto p3 = rw.read_DXT2_3(4, 4, *s3);
    auto s5 = streamOf(std::string("\x21\x00", 2) + std::string(6, '\0') + colour);
    auto p5 = rw.read_DXT4_5(4, 4, *s5);
    EXPECT_EQ(p3[0]->pixel(2, 2), Color::grey(255));
    EXPECT_EQ(p3[1]->pixel(2, 2), kBlue);
    // Alpha index 0 selects the first endpoint unchanged, so the mask is grey 0x21. In the DXT3
    // case above, the nibble 0xF became 255.
    EXPECT_EQ(p5[0]->pixel(2, 2), Color::grey(0x21));
    EXPECT_EQ(p5[1]->pixel(2, 2), kBlue);
}

}  // namespace
