/*
 * Exercises an arena that hands out zeroed byte regions cut from larger slabs, and memory blocks
 * that view part of such a region. Regions are reference counted: dropping the last one returns
 * its space, and a region keeps its slab alive after the arena is gone. A block works in place
 * while its size stays the same and takes its own storage once it is resized or copied.
 */
#include "platform/byte_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/memory_block.h"

namespace {

using platform::ByteArena;
using platform::MemoryBlock;

bool allZero(const uint8_t* p, size_t n) { return std::all_of(p, p + n, [](uint8_t b) { return b == 0; }); }

class ByteArenaTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ByteArena::enabled()) GTEST_SKIP() << "this build takes every buffer from the heap";
    }
    ByteArena arena;
};

TEST_F(ByteArenaTest, RegionsAreZeroAndDoNotOverlap) {
    auto a = arena.allocate(1000);
    auto b = arena.allocate(5000);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(allZero(a->data(), a->size()) && allZero(b->data(), b->size()));
    // Filling both regions to their full size makes an overlap show up as a changed byte in the
    // first one.
    std::memset(a->data(), 0xAA, a->size());
    std::memset(b->data(), 0xBB, b->size());
    EXPECT_TRUE(a->data() + a->size() <= b->data() || b->data() + b->size() <= a->data());
    EXPECT_EQ(a->data()[999], 0xAA);
    EXPECT_EQ(arena.allocate(0), nullptr);
}

TEST_F(ByteArenaTest, TheLastRegionFreedGivesItsSpaceBackZeroed) {
    auto kept = arena.allocate(100);
    auto dropped = arena.allocate(4096);
    uint8_t* const where = dropped->data();
    std::memset(where, 0xCC, 4096);
    dropped.reset();
    // The new region is twice as large as the dropped one, so it covers the 4096 bytes of 0xCC,
    // which must have been cleared.
    auto again = arena.allocate(8192);
    EXPECT_EQ(again->data(), where);
    EXPECT_TRUE(allZero(again->data(), again->size()));

    // Space in the middle stays taken while a later region lives.
    auto middle = arena.allocate(64);
    auto last = arena.allocate(64);
    // The address is saved because middle is null after the reset; it is compared later and not
    // dereferenced.
    uint8_t* const middleAt = middle->data();
    middle.reset();
    EXPECT_NE(arena.allocate(64)->data(), middleAt);
}

TEST_F(ByteArenaTest, SlabsOutliveTheArenaAndLargeRegionsGetTheirOwn) {
    platform::ArenaRegionPtr survivor;
    {
        ByteArena shortLived;
        survivor = shortLived.allocate(3);
        auto large = shortLived.allocate(ByteArena::kSlabSize);
        ASSERT_TRUE(large);
        large->data()[ByteArena::kSlabSize - 1] = 1;
        // Filling a slab moves on to a new one.
        auto first = shortLived.allocate(ByteArena::kSlabSize / 2);
        // The survivor's 3 bytes already use part of a slab, so two halves cannot both fit beside
        // them.
        auto second = shortLived.allocate(ByteArena::kSlabSize / 2);
        ASSERT_TRUE(first && second);
        EXPECT_TRUE(allZero(second->data(), second->size()));
    }
    survivor->data()[2] = 9;
    EXPECT_EQ(survivor->data()[2], 9);
}

TEST_F(ByteArenaTest, BlocksInARegionLeaveItWhenResizedAndCopyOut) {
    auto region = arena.allocate(16);
    std::memcpy(region->data(), "abcdefghijklmnop", 16);
    // The block views 6 bytes from offset 4 and shares ownership of the region.
    auto block = std::make_shared<MemoryBlock>(region, 4, 6);
    EXPECT_TRUE(block->inArena());
    EXPECT_EQ(block->toString(), "efghij");
    block->setByte(0, 'E');
    EXPECT_EQ(region->data()[4], 'E');  // in place while the size stays

    MemoryBlock copy(*block);
    EXPECT_FALSE(copy.inArena());
    copy.setByte(1, 'F');
    // The copy's 'F' must not reach the original, which still views the region.
    EXPECT_EQ(block->byte(1), 'f');

    MemoryBlock moved(std::move(*block));
    EXPECT_TRUE(moved.inArena());
    EXPECT_EQ(block->size(), 0);

    moved.setStringValue(4, "XYZ");  // grows: the bytes move out of the region
    EXPECT_FALSE(moved.inArena());
    EXPECT_EQ(moved.toString(), "EfghXYZ");
    // Offset 8 is where 'X' would have landed had the write been done in place.
    EXPECT_EQ(region->data()[8], 'i');

    MemoryBlock shrunk(region, 0, 8);
    shrunk.setSize(3);
    EXPECT_EQ(shrunk.toString(), "abc");
    MemoryBlock asVector(region, 10, 3);
    EXPECT_EQ(std::string(asVector.bytes().begin(), asVector.bytes().end()), "klm");
    // Asking for the bytes as a vector is enough to move the block out of the region, even without
    // a resize.
    EXPECT_FALSE(asVector.inArena());
}

}  // namespace
