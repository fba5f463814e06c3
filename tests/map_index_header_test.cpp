/*
 * Reads a map index header from ten known words in a long and a short layout, checks where each
 * word lands, then writes the header back and compares the bytes. Each case carries its expected
 * length and the two fields that differ between the layouts, so one test body serves both. A
 * separate test checks that a short read leaves alone the field it has no word for.
 */
#include "map/map_index_header.h"

#include <gtest/gtest.h>

#include "platform/binary_stream.h"
#include "platform/memory_block.h"

using H1::Map_Index_Header;
using platform::BinaryStream;
using platform::MemoryBlock;

namespace {

// Ten distinct words, the second one with its top bit set.
std::shared_ptr<MemoryBlock> indexWords() {
    auto block = MemoryBlock::create(0);
    auto stream = BinaryStream::overMemory(block);
    const uint32_t words[] = {0x40440028u, 0xE1740000u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u};
    for (uint32_t w : words) stream->writeUInt32(w);
    return block;
}

}  // namespace

struct IndexHeaderCase {
    bool longForm;
    int64_t bytes;
    int32_t footer;
    int32_t modelRawDataSize;
};

std::ostream& operator<<(std::ostream& out, const IndexHeaderCase& c) { return out << (c.longForm ? "long" : "short"); }

class MapIndexHeaderForms : public ::testing::TestWithParam<IndexHeaderCase> {};

TEST_P(MapIndexHeaderForms, ReadsItsBytesAndWritesThemBack) {
    const IndexHeaderCase c = GetParam();
    auto block = indexWords();
    auto in = BinaryStream::overMemory(block);
    Map_Index_Header header;
    header.read(*in, c.longForm);
    EXPECT_EQ(in->position(), c.bytes);
    EXPECT_EQ(c.bytes, Map_Index_Header::byteSize(c.longForm));
    EXPECT_EQ(header.index_magic, 0x40440028);
    EXPECT_EQ(header.BaseTag, 0xE1740000u);
    EXPECT_EQ(header.unknown2, 3);
    EXPECT_EQ(header.tagcount, 4);
    EXPECT_EQ(header.vert_count, 5);
    EXPECT_EQ(header.vert_offset, 6);
    EXPECT_EQ(header.ind_count, 7);
    EXPECT_EQ(header.ind_offset, 8);
    // The long form takes 40 bytes, so word 9 is this size and word 10 the footer. The short form
    // takes 36, has no word for the size and puts word 9 in the footer, which leaves the size at
    // the zero of a fresh header.
    EXPECT_EQ(header.ModelRawDataSize, c.modelRawDataSize);
    EXPECT_EQ(header.footer, c.footer);

    auto out = MemoryBlock::create(0);
    auto stream = BinaryStream::overMemory(out);
    header.write(*stream, c.longForm);
    EXPECT_EQ(stream->position(), c.bytes);
    // Only the first c.bytes are compared, because the block still holds a tenth word that the
    // short form does not read.
    EXPECT_EQ(out->toString(), block->stringValue(0, c.bytes));
}

INSTANTIATE_TEST_SUITE_P(Forms, MapIndexHeaderForms,
                         ::testing::Values(IndexHeaderCase{true, 40, 10, 9}, IndexHeaderCase{false, 36, 9, 0}));

TEST(MapIndexHeader, ShortFormKeepsModelRawDataSize) {
    auto block = indexWords();
    auto in = BinaryStream::overMemory(block);
    Map_Index_Header header;
    // A nonzero start value tells an untouched field from one reset to zero.
    header.ModelRawDataSize = 77;
    header.read(*in, false);
    EXPECT_EQ(header.ModelRawDataSize, 77);
}
