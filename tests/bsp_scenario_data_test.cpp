/*
 * Checks that a bsp_scenario_data record keeps its field order and values on a trip through a byte
 * stream. One test fills a memory block by hand, reads it with a map magic and writes it out with
 * the same magic, so that both blocks can be compared byte for byte. The magic is subtracted from
 * the dependency's name address on reading and added back on writing.
 */
#include "map/bsp_scenario_data.h"

#include <gtest/gtest.h>

#include "platform/binary_stream.h"
#include "platform/memory_block.h"

using H1::bsp_scenario_data;
using platform::BinaryStream;
using platform::MemoryBlock;

TEST(BspScenarioData, ReadsInFileOrderAndWritesBackWithTheSameShift) {
    auto block = MemoryBlock::create(0);
    {
        auto s = BinaryStream::overMemory(block);
        s->writeInt32(0x00123400);   // offset
        s->writeInt32(0x00020000);   // size
        s->writeInt32(-0x7E000000);  // magic
        s->writeInt32(5);            // zero
        s->write("psbs");
        s->writeUInt32(0x40440100);  // name address
        s->writeInt32(6);            // dep_zero
        s->writeUInt32(0xE1740003);  // tag ID
    }
    const int32_t mapMagic = 0x40400000;
    bsp_scenario_data record;
    auto in = BinaryStream::overMemory(block);
    record.read(*in, mapMagic);
    // Seven 4-byte numbers and the 4-character class code make 32 bytes, so the code is stored
    // without a length or terminator.
    EXPECT_EQ(in->position(), 32);
    EXPECT_EQ(record.offset, 0x00123400);
    EXPECT_EQ(record.size, 0x00020000);
    EXPECT_EQ(record.magic, -0x7E000000);
    EXPECT_EQ(record.zero, 5);
    EXPECT_EQ(record.dep_class, "psbs");
    // 0x40440100 - 0x40400000 = 0x40100.
    EXPECT_EQ(record.dep_name_offset, 0x40100);
    EXPECT_EQ(record.dep_zero, 6);
    EXPECT_EQ(record.tagID, 0xE1740003u);

    auto out = MemoryBlock::create(0);
    auto s = BinaryStream::overMemory(out);
    record.write(*s, mapMagic);
    EXPECT_EQ(s->position(), 32);
    EXPECT_EQ(out->toString(), block->toString());
}

TEST(BspScenarioData, ShiftAppliesToTheNameAddressAlone) {
    bsp_scenario_data record;
    record.offset = 1;
    record.size = 2;
    record.magic = 3;
    record.dep_class = "psbs";
    record.dep_name_offset = -16;
    record.tagID = 9;
    auto out = MemoryBlock::create(0);
    auto s = BinaryStream::overMemory(out);
    record.write(*s, 0x10);
    auto in = BinaryStream::overMemory(out);
    bsp_scenario_data back;
    back.read(*in, 0);
    EXPECT_EQ(back.offset, 1);
    EXPECT_EQ(back.size, 2);
    EXPECT_EQ(back.magic, 3);
    // Writing stored -16 + 0x10 = 0, and reading with magic 0 subtracts nothing.
    EXPECT_EQ(back.dep_name_offset, 0);
    EXPECT_EQ(back.tagID, 9u);
}
