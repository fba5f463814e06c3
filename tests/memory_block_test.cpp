/*
 * Pins down how a memory block treats sizes and offsets outside its bounds: negative sizes become
 * zero, stray reads give zero or a clipped string, and stray byte writes are dropped. Only a
 * string write past the end makes the block grow.
 */
#include "platform/memory_block.h"

#include <gtest/gtest.h>

namespace {

using platform::MemoryBlock;

TEST(MemoryBlock, SizeChangesZeroFillGrowth) {
    auto block = MemoryBlock::fromString("abc");
    block->setSize(5);
    // The explicit length keeps the trailing zero bytes, which a plain literal would lose.
    EXPECT_EQ(block->toString(), std::string("abc\0\0", 5));
    block->setSize(2);
    EXPECT_EQ(block->toString(), "ab");
    block->setSize(-4);
    EXPECT_EQ(block->size(), 0);
    EXPECT_EQ(MemoryBlock(-1).size(), 0);
    EXPECT_EQ(MemoryBlock::create(3)->toString(), std::string(3, '\0'));
}

TEST(MemoryBlock, BytesOutsideTheBlockReadAsZeroAndIgnoreWrites) {
    auto block = MemoryBlock::fromString("xy");
    EXPECT_EQ(block->byte(1), 'y');
    EXPECT_EQ(block->byte(2), 0);
    EXPECT_EQ(block->byte(-1), 0);
    block->setByte(2, 'z');
    block->setByte(-1, 'z');
    block->setByte(0, 'X');
    EXPECT_EQ(block->toString(), "Xy");
}

TEST(MemoryBlock, StringValueIsClippedToTheBlock) {
    const auto block = MemoryBlock::fromString(std::string("ab\0de", 5));
    struct Case {
        int64_t offset, length;
        std::string expected;
    };
    // Offset -2 with length 3 covers positions -2 to 0, so only "a" remains. The INT64_MAX row
    // would overflow a plain offset plus length sum.
    const Case cases[] = {
        {0, 5, std::string("ab\0de", 5)}, {1, 3, std::string("b\0d", 3)}, {3, 10, "de"},
        {-2, 3, "a"},  {5, 1, ""},    {2, 0, ""}, {2, -1, ""}, {1, INT64_MAX, std::string("b\0de", 4)},
    };
    for (const Case& c : cases) EXPECT_EQ(block->stringValue(c.offset, c.length), c.expected) << c.offset;
}

TEST(MemoryBlock, SetStringValueGrowsThroughTheEnd) {
    auto block = MemoryBlock::fromString("abcd");
    block->setStringValue(1, "XY");
    EXPECT_EQ(block->toString(), "aXYd");
    // Writing at 6 in a four-byte block zero-fills positions 4 and 5, giving seven bytes.
    block->setStringValue(6, "Z");
    EXPECT_EQ(block->toString(), std::string("aXYd\0\0Z", 7));
    block->setStringValue(-1, "Q");
    EXPECT_EQ(block->size(), 7);
}

}  // namespace
