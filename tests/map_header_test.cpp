#include "map/map_header.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/binary_stream.h"
#include "platform/memory_block.h"

using H1::Map_Header;
using platform::BinaryStream;
using platform::MemoryBlock;

namespace {

void put32(MemoryBlock& block, int64_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) block.setByte(at + i, static_cast<uint8_t>(value >> (8 * i)));
}
void putBytes(MemoryBlock& block, int64_t at, const std::string& bytes) { block.setStringValue(at, bytes); }

// 2048 bytes, each from a pattern, so that every byte of a round trip is checked.
std::shared_ptr<MemoryBlock> patternHeader() {
    auto block = MemoryBlock::create(2048);
    for (int64_t i = 0; i < 2048; ++i) block->setByte(i, static_cast<uint8_t>((i * 7 + 3) & 0xFF));
    return block;
}

std::shared_ptr<MemoryBlock> normalHeader(int32_t version) {
    auto block = patternHeader();
    putBytes(*block, 0, "daeh");
    put32(*block, 4, static_cast<uint32_t>(version));
    return block;
}

std::shared_ptr<MemoryBlock> demoHeader() {
    auto block = patternHeader();
    putBytes(*block, 0, "hdem");
    put32(*block, 0x588, 6);
    return block;
}

std::string writeBack(const Map_Header& header) {
    auto out = MemoryBlock::create(0);
    auto stream = BinaryStream::overMemory(out);
    header.write(*stream);
    EXPECT_EQ(stream->position(), 2048);
    return out->toString();
}

bool readFrom(Map_Header& header, const std::shared_ptr<MemoryBlock>& block) {
    auto stream = BinaryStream::overMemory(block);
    const bool ok = header.read(*stream);
    if (ok) {
        EXPECT_EQ(stream->position(), 2048);
    }
    return ok;
}

}  // namespace

// Every normal-layout version, including a normal header whose version word is 6,
// comes back byte for byte and in 2048 bytes exactly.
class MapHeaderNormalRoundTrip : public ::testing::TestWithParam<int32_t> {};

TEST_P(MapHeaderNormalRoundTrip, ReproducesEveryByte) {
    auto block = normalHeader(GetParam());
    Map_Header header;
    ASSERT_TRUE(readFrom(header, block));
    EXPECT_EQ(header.layout, Map_Header::Layout::Normal);
    EXPECT_EQ(header.version, GetParam());
    EXPECT_TRUE(header.demo_junk.empty());
    EXPECT_EQ(header.reserved1.size(), 2u);
    EXPECT_EQ(header.reserved2.size(), 485u);
    EXPECT_EQ(writeBack(header), block->toString());
}

INSTANTIATE_TEST_SUITE_P(Versions, MapHeaderNormalRoundTrip, ::testing::Values(7, 6, 5, 609, 1234));

TEST(MapHeader, NormalFieldsComeFromTheirPlaces) {
    auto block = normalHeader(7);
    put32(*block, 0x008, 0x1000);
    put32(*block, 0x00C, 11);
    put32(*block, 0x010, 0x800);
    put32(*block, 0x014, 0x800);
    putBytes(*block, 0x020, std::string("bloodgulch") + std::string(22, '\0'));
    block->setByte(0x060, 0xFF);
    block->setByte(0x061, 0xFF);  // MapType 0xFFFF
    put32(*block, 0x064, 44);
    putBytes(*block, 0x7FC, "toof");
    Map_Header header;
    ASSERT_TRUE(readFrom(header, block));
    EXPECT_EQ(header.decomp_len, 0x1000);
    EXPECT_EQ(header.unknown1, 11);
    EXPECT_EQ(header.TagIndexOffset, 0x800);
    EXPECT_EQ(header.TagIndexMetaLength, 0x800);
    EXPECT_EQ(header.name, std::string("bloodgulch") + std::string(22, '\0'));
    EXPECT_EQ(header.MapType, -1);
    EXPECT_EQ(header.unknown4, 44);
    EXPECT_EQ(header.foot_string, "toof");
    EXPECT_EQ(writeBack(header), block->toString());
}

TEST(MapHeader, DemoLayoutRoundTripAndFieldPlaces) {
    auto block = demoHeader();
    put32(*block, 0x5E8, 0x2222);
    put32(*block, 0x5EC, 0x3333);
    put32(*block, 0x2C4, 0x4444);
    putBytes(*block, 0x2C0, "Ehed");
    putBytes(*block, 0x58C, std::string("demo") + std::string(28, '\0'));
    block->setByte(0x002, 0xFF);
    block->setByte(0x003, 0xFF);
    Map_Header header;
    ASSERT_TRUE(readFrom(header, block));
    EXPECT_EQ(header.layout, Map_Header::Layout::Demo);
    EXPECT_EQ(header.version, 6);
    EXPECT_EQ(header.decomp_len, 0x2222);
    EXPECT_EQ(header.TagIndexOffset, 0x3333);
    EXPECT_EQ(header.TagIndexMetaLength, 0x4444);
    EXPECT_EQ(header.head_string, "Ehed");
    EXPECT_EQ(header.name.substr(0, 4), "demo");
    EXPECT_EQ(header.MapType, -1);
    EXPECT_EQ(header.demo_junk.size(), 512u);
    // Fields without a place in the demo layout keep their values.
    EXPECT_EQ(header.unknown1, 0);
    EXPECT_EQ(header.unknown3, 0);
    EXPECT_TRUE(header.reserved1.empty());
    EXPECT_TRUE(header.reserved2.empty());
    EXPECT_EQ(writeBack(header), block->toString());
}

TEST(MapHeader, DemoFieldChangedAfterReadReplacesTheCarriedBytes) {
    auto block = demoHeader();
    Map_Header header;
    ASSERT_TRUE(readFrom(header, block));
    header.decomp_len = 0x01020304;
    std::string expected = block->toString();
    expected.replace(0x5E8, 4, std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(writeBack(header), expected);
}

TEST(MapHeader, NeitherLayoutIsRefused) {
    auto block = patternHeader();
    put32(*block, 0x588, 7);
    Map_Header header;
    header.TagIndexOffset = 99;
    EXPECT_FALSE(readFrom(header, block));
    EXPECT_EQ(header.version, 7);
    EXPECT_EQ(header.head_string, block->stringValue(0, 4));
    EXPECT_EQ(header.TagIndexOffset, 99);
    EXPECT_EQ(header.layout, Map_Header::Layout::None);
}

// A header never filled by read still writes exactly 2048 bytes, its short
// arrays padded with zeros, in the layout its version selects.
TEST(MapHeader, UnreadHeaderWritesExactly2048Bytes) {
    for (int32_t version : {7, 6}) {
        Map_Header header;
        header.version = version;
        header.head_string = "daeh";
        header.name = "short";
        const std::string bytes = writeBack(header);
        ASSERT_EQ(bytes.size(), 2048u) << version;
        if (version == 6) {
            EXPECT_EQ(bytes.substr(0x58C, 6), std::string("short\0", 6));
            EXPECT_EQ(bytes.substr(0, 2), std::string(2, '\0'));
        } else {
            EXPECT_EQ(bytes.substr(0x20, 6), std::string("short\0", 6));
            EXPECT_EQ(bytes.substr(0x68, 1940), std::string(1940, '\0'));
        }
    }
}

TEST(MapHeader, WriteNeverTouchesBytesPastTheHeader) {
    auto block = normalHeader(7);
    Map_Header header;
    ASSERT_TRUE(readFrom(header, block));
    auto out = MemoryBlock::fromString(std::string(4096, '\x5A'));
    auto stream = BinaryStream::overMemory(out);
    header.write(*stream);
    EXPECT_EQ(stream->position(), 2048);
    EXPECT_EQ(out->stringValue(0, 2048), block->toString());
    EXPECT_EQ(out->stringValue(2048, 2048), std::string(2048, '\x5A'));
}

TEST(MapHeader, UpdatePatchesTheThreeFieldsInPlace) {
    struct Case {
        std::shared_ptr<MemoryBlock> block;
        int64_t decomp, index, metaLength;
    };
    for (const Case& c : {Case{normalHeader(7), 0x008, 0x010, 0x014}, Case{demoHeader(), 0x5E8, 0x5EC, 0x2C4}}) {
        Map_Header header;
        ASSERT_TRUE(readFrom(header, c.block));
        auto copy = MemoryBlock::fromString(c.block->toString());
        auto stream = BinaryStream::overMemory(copy);
        header.update(*stream, 0x111, 0x222, 0x333);
        std::string expected = c.block->toString();
        expected.replace(c.decomp, 4, std::string("\x11\x01\0\0", 4));
        expected.replace(c.index, 4, std::string("\x22\x02\0\0", 4));
        expected.replace(c.metaLength, 4, std::string("\x33\x03\0\0", 4));
        EXPECT_EQ(copy->toString(), expected);
        EXPECT_EQ(header.TagIndexOffset, 0x222);
    }
}
