// The tag meta writer: one expanded meta written into the file being rebuilt.
#include <gtest/gtest.h>

#include <memory>

#include "map/map.h"
#include "map/meta.h"
#include "platform/binary_stream.h"
#include "platform/memory_block.h"

namespace {

// The tests call writeTag directly on tags made in memory, so no map file is read. The stream is
// opened over the block `out`, and the tests read back from that block what the writer put there.
// Members are initialised in the order they are declared, so `out` has to stay above `stream`.
struct Fixture {
    H1::Map map;
    platform::MemoryBlockPtr out = platform::MemoryBlock::create(0);
    platform::BinaryStreamPtr stream = platform::BinaryStream::overMemory(out);

    // Byte i of the buffer holds 0xA0 + i, so a copied byte tells its position; the pattern
    // repeats only after 256 bytes. The table entry takes size() as the new tag's index, which is
    // right only while it comes before push_back.
    std::shared_ptr<H1::Meta> tag(const std::string& class1, const std::string& name, int32_t size) {
        auto meta = std::make_shared<H1::Meta>();
        meta->class1 = class1;
        meta->name = name;
        meta->expanded = true;
        meta->data->size = size;
        meta->data->bin = platform::MemoryBlock::create(size);
        for (int32_t i = 0; i < size; ++i) meta->data->bin->setByte(i, static_cast<uint8_t>(0xA0 + i));
        map.tagClassNameTable[class1 + ":" + name] = static_cast<int32_t>(map.tags.size());
        map.tags.push_back(meta);
        return meta;
    }
    // Reads a little-endian word. Each byte is widened to uint32_t before the shift, as a byte of
    // 0x80 or more shifted by 24 would not fit a signed int.
    uint32_t word(int64_t at) const {
        return static_cast<uint32_t>(out->byte(at)) | static_cast<uint32_t>(out->byte(at + 1)) << 8 |
               static_cast<uint32_t>(out->byte(at + 2)) << 16 | static_cast<uint32_t>(out->byte(at + 3)) << 24;
    }
};

// `offset` is where the count and the pointer lie in the meta; `translation` is where the block
// they describe starts, counted from the meta's start.
std::shared_ptr<H1::reflexive> reflexive(int32_t offset, int32_t count, int32_t translation) {
    auto r = std::make_shared<H1::reflexive>();
    r->offset = offset;
    r->count = count;
    r->translation = translation;
    return r;
}

// The record holds no ID: the writer has to find the tag under "class:name" in the map's table.
std::shared_ptr<H1::tag_reference> reference(int32_t offset, const std::string& cls, const std::string& name) {
    auto r = std::make_shared<H1::tag_reference>();
    r->offset = offset;
    r->tag_class = cls;
    r->tag_name = name;
    return r;
}

// An ordinary pointer is constant + meta position + translation: 0x40000000 + 0x1000 + 0x40 =
// 0x40001040. A BSP's leaves the stream position out: 0x41B40000 + 0x40 = 0x41B40040.
TEST(MapWriteTag, ReflexivePointerCountsFromTheMetaOrTheBsp) {
    for (const bool bsp : {false, true}) {
        Fixture f;
        auto meta = f.tag(bsp ? "psbs" : "vnes", "t", 0x20);
        meta->data->reflexives.push_back(reflexive(8, 3, 0x40));
        f.stream->setPosition(0x1000);
        ASSERT_TRUE(f.map.writeTag(f.stream, meta, bsp ? 0x41B40000 : 0x40000000, 0x40000000, bsp));
        EXPECT_EQ(f.stream->position(), 0x1020);
        EXPECT_EQ(f.word(0x1008), 3u);
        EXPECT_EQ(f.word(0x100C), bsp ? 0x41B40040u : 0x40001040u);
        // A reflexive patches eight bytes, 8 to 15 here; the word behind them must still be the
        // meta's own.
        EXPECT_EQ(f.word(0x1010), meta->data->bin->byte(0x10) | meta->data->bin->byte(0x11) << 8 |
                                      meta->data->bin->byte(0x12) << 16 |
                                      static_cast<uint32_t>(meta->data->bin->byte(0x13)) << 24);
    }
}

TEST(MapWriteTag, DependenciesAndLoneIdsResolveByClassAndName) {
    Fixture f;
    auto meta = f.tag("vnes", "shader", 0x40);
    auto bitmap = f.tag("mtib", "ui\\icon", 0);
    bitmap->nameoffset = 0x2000;
    bitmap->tagID = 0xE1750001u;
    meta->data->dependencies.push_back(reference(0x00, "mtib", "ui\\icon"));
    meta->data->dependencies.push_back(reference(0x10, "mtib", "ui\\missing"));
    meta->data->loneIDs.push_back(reference(0x20, "mtib", "ui\\icon"));
    meta->data->loneIDs.push_back(reference(0x24, "mtib", "nulled out"));
    // A lone ID under a dependency's ID word: the dependency is written last and wins.
    meta->data->loneIDs.push_back(reference(0x3C, "mtib", "ui\\missing"));
    // This reference covers 0x30 to 0x3F and its ID word is at 0x30 + 12 = 0x3C, the lone ID's
    // place. With the order reversed the word would end as 0xFFFFFFFF.
    meta->data->dependencies.push_back(reference(0x30, "mtib", "ui\\icon"));
    ASSERT_TRUE(f.map.writeTag(f.stream, meta, 0x40000000, 0x40000000, false));
    EXPECT_EQ(f.out->stringValue(0, 4), "mtib");
    EXPECT_EQ(f.word(4), 0x40002000u);
    // The meta held 0xA8 to 0xAB here, so a resolved reference has its third word cleared, while
    // the missing one below keeps it.
    EXPECT_EQ(f.word(8), 0u);
    EXPECT_EQ(f.word(12), 0xE1750001u);
    // The dependency the map lacks is written empty: class word and zero word
    // as the meta holds them, no name address, ID 0xFFFFFFFF.
    EXPECT_EQ(f.out->stringValue(0x10, 4), meta->data->bin->stringValue(0x10, 4));
    EXPECT_EQ(f.word(0x14), 0u);
    EXPECT_EQ(f.out->stringValue(0x18, 4), meta->data->bin->stringValue(0x18, 4));
    EXPECT_EQ(f.word(0x1C), 0xFFFFFFFFu);
    EXPECT_EQ(f.word(0x20), 0xE1750001u);
    EXPECT_EQ(f.word(0x24), 0xFFFFFFFFu);
    EXPECT_EQ(f.word(0x3C), 0xE1750001u);
    EXPECT_EQ(meta->data->bin->byte(0), 0xA0);  // the expansion is left as it was
}

TEST(MapWriteTag, SizeBeyondTheBufferIsZeroFilled) {
    Fixture f;
    auto meta = f.tag("vnes", "t", 8);
    meta->data->size = 10;
    ASSERT_TRUE(f.map.writeTag(f.stream, meta, 0, 0, false));
    EXPECT_EQ(f.out->size(), 10);
    EXPECT_EQ(f.out->byte(8), 0);
    EXPECT_EQ(f.out->byte(9), 0);
}

TEST(MapWriteTag, CustomEditionTagWritesNothing) {
    Fixture f;
    auto meta = f.tag("vnes", "t", 16);
    meta->CE_flag = 1;
    f.stream->setPosition(5);
    // A second pointer to the stream shows afterwards whether the caller's own was replaced.
    const auto before = f.stream;
    ASSERT_TRUE(f.map.writeTag(f.stream, meta, 0, 0, false));
    EXPECT_EQ(f.stream, before);
    EXPECT_EQ(f.stream->position(), 5);
    EXPECT_EQ(f.out->size(), 0);
}

TEST(MapWriteTag, RecordsOutsideTheMetaFail) {
    // With a 16-byte meta, each record starts inside and ends outside: the reflexive's pointer
    // would take bytes 16 to 19, the lone ID 14 to 17, the dependency 4 to 19. The names resolve
    // to the tag itself, so only the range can make the write fail.
    for (int which = 0; which < 3; ++which) {
        Fixture f;
        auto meta = f.tag("vnes", "t", 16);
        if (which == 0) meta->data->reflexives.push_back(reflexive(12, 1, 0));
        if (which == 1) meta->data->loneIDs.push_back(reference(14, "vnes", "t"));
        if (which == 2) meta->data->dependencies.push_back(reference(4, "vnes", "t"));
        EXPECT_FALSE(f.map.writeTag(f.stream, meta, 0, 0, false)) << which;
    }
}

}  // namespace
