/*
 * Checks how a DDS header is derived from a bitmap record and how it is laid out in a file.
 * DDS_Header::for_image turns format, type, dimensions and mip count into flags, sizes, masks and
 * capability bits, which a table of cases compares field by field. write and read then carry a
 * header through a 128-byte buffer, and a truncated buffer shows what a reader gets when bytes run
 * out.
 */
#include <gtest/gtest.h>

#include "bitmap/dds_header.h"
#include "platform/binary_stream.h"
#include "platform/memory_block.h"
#include "rawdata/bitm_image_info.h"
#include "support/map_fixture.h"

namespace {

// The mips argument counts the levels below the top one, so 0 means a single level.
bitm_image_info image(int16_t format, int16_t type, int16_t width, int16_t height, int16_t depth, int16_t mips) {
    bitm_image_info i;
    i.format = format;
    i.type = type;
    i.width = width;
    i.height = height;
    i.depth = depth;
    i.num_mipmaps = mips;
    return i;
}

// One record and the header values expected for it; width, height and depth are not repeated
// because they must equal the record's.
struct Case {
    const char* what;
    bitm_image_info image;
    // 0x81007 is the common part. A mip count adds 0x20000, giving 0xA1007, and a volume adds
    // 0x800000, giving 0x881007.
    uint32_t flags;
    // Covers one face or slice of the top level. DXT1 at 6 x 6 rounds up to 2 x 2 blocks of 8
    // bytes, so 32; the 16 x 16 x 16 volume counts 4 x 4 blocks of 16 bytes, so 256 whatever its
    // depth.
    uint32_t linear;
    // Counts the top level as well, so a record with 8 gives 9. It stays 0 without mips, and also
    // for the cube map with 5, whose flags lack 0x20000 too.
    int32_t mips;
    // Mip levels add 0x400008 to the basic 0x1000, for the cube map as well. In caps2, 0xFE00
    // marks a cube with its six faces and 0x200000 a volume.
    uint32_t caps, caps2;
    // 0x4 announces a four-character code, 0x40 colour masks, 0x20000 luminance and 0x2 alpha
    // alone; 0x1 is added when alpha comes with colour or luminance.
    uint32_t pf_flags;
    // Formats 15 and 16 each cover two DXT variants and are labelled DXT3 and DXT5.
    std::string four_cc;
    // Stays 0 for the DXT formats and for an unknown format, whose linear size is then 0 as well.
    int32_t bits;
    uint32_t r, g, b, a;
};

// Four NUL characters, not an empty string: the field always spans four bytes, and std::string
// compares lengths too.
const std::string kNoCode(4, '\0');

TEST(DDSHeader, ValuesForEachImageKind) {
    // The size word is the top level's byte count, under the linear-size flag:
    // whole 4 x 4 blocks for the DXT formats, w x h pixels otherwise.
    const Case cases[] = {
        {"DXT1 256x256, 8 mips", image(14, 0, 256, 256, 1, 8), 0xA1007, 32768, 9, 0x401008, 0, 0x4, "DXT1", 0, 0, 0, 0, 0},
        {"DXT1 2x2", image(14, 0, 2, 2, 1, 0), 0x81007, 8, 0, 0x1000, 0, 0x4, "DXT1", 0, 0, 0, 0, 0},
        {"DXT1 6x6: four blocks", image(14, 0, 6, 6, 1, 0), 0x81007, 32, 0, 0x1000, 0, 0x4, "DXT1", 0, 0, 0, 0, 0},
        {"DXT1 5x5: four blocks", image(14, 0, 5, 5, 1, 0), 0x81007, 32, 0, 0x1000, 0, 0x4, "DXT1", 0, 0, 0, 0, 0},
        {"DXT3 3D 16x16x16", image(15, 1, 16, 16, 16, 0), 0x881007, 256, 0, 0x1000, 0x200000, 0x4, "DXT3", 0, 0, 0, 0, 0},
        {"DXT4_5 labelled DXT5", image(16, 0, 8, 4, 1, 0), 0x81007, 32, 0, 0x1000, 0, 0x4, "DXT5", 0, 0, 0, 0, 0},
        {"DXT4_5 5x5: four blocks", image(16, 0, 5, 5, 1, 0), 0x81007, 64, 0, 0x1000, 0, 0x4, "DXT5", 0, 0, 0, 0, 0},
        {"R5G6B5 64x32", image(6, 0, 64, 32, 1, 0), 0x81007, 4096, 0, 0x1000, 0, 0x40, kNoCode, 16, 0xF800, 0x7E0, 0x1F, 0},
        {"A1R5G5B5", image(8, 0, 8, 8, 1, 0), 0x81007, 128, 0, 0x1000, 0, 0x41, kNoCode, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
        {"A4R4G4B4", image(9, 0, 8, 8, 1, 0), 0x81007, 128, 0, 0x1000, 0, 0x41, kNoCode, 16, 0xF00, 0xF0, 0xF, 0xF000},
        {"X8R8G8B8 without alpha", image(10, 0, 8, 8, 1, 0), 0x81007, 256, 0, 0x1000, 0, 0x40, kNoCode, 32, 0xFF0000, 0xFF00, 0xFF, 0},
        {"A8R8G8B8 cube, 5 mips", image(11, 2, 32, 32, 1, 5), 0x81007, 4096, 0, 0x401008, 0xFE00, 0x41, kNoCode, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u},
        {"type 3", image(11, 3, 4, 4, 1, 0), 0x81007, 64, 0, 0x1008, 0, 0x41, kNoCode, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u},
        {"A8 alpha only", image(0, 0, 13, 7, 1, 0), 0x81007, 91, 0, 0x1000, 0, 0x2, kNoCode, 8, 0, 0, 0, 0xFF},
        {"Y8 luminance", image(1, 0, 16, 16, 1, 0), 0x81007, 256, 0, 0x1000, 0, 0x20000, kNoCode, 8, 0xFF, 0, 0, 0},
        {"AY8 luminance", image(2, 0, 16, 16, 1, 0), 0x81007, 256, 0, 0x1000, 0, 0x20000, kNoCode, 8, 0xFF, 0, 0, 0},
        {"A8Y8 luminance and alpha", image(3, 0, 13, 7, 1, 0), 0x81007, 182, 0, 0x1000, 0, 0x20001, kNoCode, 16, 0xFF, 0, 0, 0xFF00},
        {"P8 luminance", image(17, 0, 16, 16, 1, 0), 0x81007, 256, 0, 0x1000, 0, 0x20000, kNoCode, 8, 0xFF, 0, 0, 0},
        {"unknown code", image(42, 0, 16, 16, 1, 0), 0x81007, 0, 0, 0x1000, 0, 0x40, kNoCode, 0, 0, 0, 0, 0},
        {"largest A8R8G8B8", image(11, 0, 32767, 32767, 1, 0), 0x81007, 4294705156u, 0, 0x1000, 0, 0x41, kNoCode, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DDS_Header h = DDS_Header::for_image(c.image);
        EXPECT_EQ(h.magic, "DDS ");
        EXPECT_EQ(h.header_size, 124);
        EXPECT_EQ(h.flags, c.flags);
        EXPECT_EQ(h.height, c.image.height);
        EXPECT_EQ(h.width, c.image.width);
        EXPECT_EQ(h.depth, c.image.depth);
        // The largest case needs unsigned arithmetic: 32767 x 32767 x 4 = 4294705156 fits in 32
        // bits unsigned but not signed.
        EXPECT_EQ(h.pitch_or_linear_size, c.linear);
        EXPECT_EQ(h.mip_map_count, c.mips);
        EXPECT_EQ(h.pf_size, 32);
        EXPECT_EQ(h.pf_flags, c.pf_flags);
        EXPECT_EQ(h.four_cc, c.four_cc);
        EXPECT_EQ(h.bit_count, c.bits);
        EXPECT_EQ(h.red_mask, c.r);
        EXPECT_EQ(h.green_mask, c.g);
        EXPECT_EQ(h.blue_mask, c.b);
        EXPECT_EQ(h.alpha_mask, c.a);
        EXPECT_EQ(h.caps, c.caps);
        EXPECT_EQ(h.caps2, c.caps2);
        EXPECT_EQ(h.caps3, 0);
        EXPECT_EQ(h.caps4, 0);
    }
}

TEST(DDSHeader, WritesTheFileLayoutAndReadsItBack) {
    const DDS_Header h = DDS_Header::for_image(image(15, 1, 16, 8, 4, 2));
    auto buffer = platform::MemoryBlock::create();
    auto out = platform::BinaryStream::overMemory(buffer);
    h.write(*out);
    // 4 bytes of magic and the 124 bytes that header_size states.
    ASSERT_EQ(buffer->size(), 128);

    const fixture::Bytes b(std::vector<uint8_t>(buffer->bytes()));
    EXPECT_EQ(b.string(0, 4), "DDS ");
    // Pairs of byte offset and value. Height comes before width, at 12 and 16. The linear size is
    // 4 x 2 blocks of 16 bytes = 128, two mips give a count of 3, and the flags join the volume
    // and mip bits: 0x8A1007.
    const uint32_t expected[][2] = {{4, 124},  {8, 0x8A1007}, {12, 8},     {16, 16},       {20, 128},
                                    {24, 4},   {28, 3},       {76, 32},    {80, 0x4},      {88, 0},
                                    {108, 0x401008}, {112, 0x200000}, {116, 0}, {120, 0}, {124, 0}};
    for (const auto& [at, value] : expected) EXPECT_EQ(b.u32(at), value) << "offset " << at;
    EXPECT_EQ(b.string(84, 4), "DXT3");
    // Eleven reserved words lie between the mip count at 28 and the pixel format at 76; read must
    // step over them to stay aligned.
    for (uint32_t at = 32; at < 76; at += 4) EXPECT_EQ(b.u32(at), 0u) << "reserved word at " << at;

    DDS_Header back;
    auto in = platform::BinaryStream::overMemory(buffer);
    back.read(*in);
    EXPECT_EQ(in->position(), 128);
    EXPECT_EQ(back.magic, h.magic);
    EXPECT_EQ(back.flags, h.flags);
    EXPECT_EQ(back.width, h.width);
    EXPECT_EQ(back.height, h.height);
    EXPECT_EQ(back.pitch_or_linear_size, h.pitch_or_linear_size);
    EXPECT_EQ(back.mip_map_count, h.mip_map_count);
    EXPECT_EQ(back.four_cc, h.four_cc);
    EXPECT_EQ(back.caps, h.caps);
    EXPECT_EQ(back.caps2, h.caps2);
}

// Reading past the end does not fail by itself: the fields that are missing come out as zeros, and
// the stream's shortRead() is how a caller tells this from a real header.
TEST(DDSHeader, ShortBufferReadsAsZeros) {
    auto buffer = platform::MemoryBlock::fromString("DDS ");
    auto in = platform::BinaryStream::overMemory(buffer);
    DDS_Header h;
    h.read(*in);
    EXPECT_EQ(h.magic, "DDS ");
    EXPECT_EQ(h.width, 0);
    EXPECT_EQ(h.four_cc, kNoCode);
    EXPECT_TRUE(in->shortRead());
}

}  // namespace
