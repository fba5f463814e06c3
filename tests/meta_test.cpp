#include "map/meta.h"

#include <gtest/gtest.h>

#include "platform/binary_stream.h"
#include "platform/memory_block.h"

using H1::Meta;
using platform::BinaryStream;
using platform::MemoryBlock;

namespace {

constexpr int64_t kEntry = 64;  // file position of the entry in the test buffers

struct Entry {
    std::string class1 = "mtib";
    uint32_t tagID = 0xE1740001u;
    uint32_t nameAddress = 0;
    uint32_t metaAddress = 0;
    int32_t ceFlag = 0;
    int32_t zero = 0x77;
};

// A buffer of `length` bytes of 0xEE with the entry at kEntry.
std::shared_ptr<MemoryBlock> entryBlock(const Entry& e, int64_t length = 256) {
    auto block = MemoryBlock::fromString(std::string(static_cast<std::size_t>(length), '\xEE'));
    auto s = BinaryStream::overMemory(block);
    s->setPosition(kEntry);
    s->write(e.class1);
    s->write("2cba");
    s->write("\xFF\xFF\xFF\xFF");
    s->writeUInt32(e.tagID);
    s->writeUInt32(e.nameAddress);
    s->writeUInt32(e.metaAddress);
    s->writeInt32(e.ceFlag);
    s->writeInt32(e.zero);
    return block;
}

Meta readEntry(const std::shared_ptr<MemoryBlock>& block, int32_t magic) {
    Meta meta;
    auto s = BinaryStream::overMemory(block);
    s->setPosition(kEntry);
    meta.read(*s, magic);
    EXPECT_EQ(s->position(), kEntry + 32);
    return meta;
}

}  // namespace

struct TranslationCase {
    const char* what;
    std::string class1;
    uint32_t stored;
    int32_t ceFlag;
    int32_t magic;
    int32_t expected;
};

std::ostream& operator<<(std::ostream& out, const TranslationCase& c) { return out << c.what; }

class MetaTranslation : public ::testing::TestWithParam<TranslationCase> {};

TEST_P(MetaTranslation, OffsetFollowsTheEntryRule) {
    const TranslationCase c = GetParam();
    Entry e;
    e.class1 = c.class1;
    e.metaAddress = c.stored;
    e.ceFlag = c.ceFlag;
    e.nameAddress = static_cast<uint32_t>(200 + c.magic);
    Meta meta = readEntry(entryBlock(e), c.magic);
    EXPECT_EQ(meta.offset, c.expected) << c.what;
    EXPECT_EQ(meta.CE_flag, c.ceFlag);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MetaTranslation,
    ::testing::Values(
        TranslationCase{"zero kept", "mtib", 0, 0, 0x40400000, 0},
        TranslationCase{"at the CE word kept", "mtib", kEntry + 24, 0, 0x10, kEntry + 24},
        TranslationCase{"one past translated", "mtib", kEntry + 25, 0, 0x10, kEntry + 25 - 0x10},
        TranslationCase{"ordinary", "mtib", 0x40440000u, 0, 0x40400000, 0x40000},
        TranslationCase{"CE flag 2 like 0", "mtib", 0x40440000u, 2, 0x40400000, 0x40000},
        TranslationCase{"CE flag 2 small kept", "mtib", 10, 2, 0x40400000, 10},
        TranslationCase{"top bit set, Xbox magic", "mtib", 0x80001000u, 0, static_cast<int32_t>(0x80000000u), 0x1000},
        TranslationCase{"top bit set, wraps", "mtib", 0xFFFFFFF0u, 0, 0x10, static_cast<int32_t>(0xFFFFFFE0u)},
        TranslationCase{"CE tag kept", "mtib", 0x40440000u, 1, 0x40400000, 0x40440000},
        TranslationCase{"CE sound small", "!dns", 5, 1, 0x40400000, static_cast<int32_t>(5u - 0x40400000u)},
        TranslationCase{"CE sound negative", "!dns", 0xFFFFFFFFu, 1, 0x10, -0x11}));

TEST(Meta, ReadsTheEntryFields) {
    Entry e;
    e.nameAddress = 0x40400000u + 200;
    e.metaAddress = 0x40400000u + 160;
    auto block = entryBlock(e);
    block->setStringValue(200, std::string("weapons\\pistol\\pistol\0", 22));
    Meta meta = readEntry(block, 0x40400000);
    EXPECT_EQ(meta.class1, "mtib");
    EXPECT_EQ(meta.class2, "2cba");
    EXPECT_EQ(meta.class3, "\xFF\xFF\xFF\xFF");
    EXPECT_EQ(meta.tagID, 0xE1740001u);
    EXPECT_EQ(meta.nameoffset, 200);
    EXPECT_EQ(meta.name, "weapons\\pistol\\pistol");
    EXPECT_EQ(meta.offset, 160);
    EXPECT_EQ(meta.zero, 0x77);
}

struct NameCase {
    const char* what;
    int32_t nameOffset;
    std::string bytesAt200;
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, const NameCase& c) { return out << c.what; }

class MetaName : public ::testing::TestWithParam<NameCase> {};

TEST_P(MetaName, EndsAtZeroOrTheEndOfTheFile) {
    const NameCase c = GetParam();
    Entry e;
    e.nameAddress = static_cast<uint32_t>(c.nameOffset) + 0x100u;
    auto block = entryBlock(e, 200);
    block->setStringValue(200, c.bytesAt200);
    Meta meta = readEntry(block, 0x100);
    EXPECT_EQ(meta.nameoffset, c.nameOffset);
    EXPECT_EQ(meta.name, c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, MetaName,
                         ::testing::Values(NameCase{"plain", 200, std::string("globals\0", 8), "globals"},
                                           NameCase{"empty", 200, std::string("\0x", 2), ""},
                                           NameCase{"no zero byte", 200, "abc", "abc"},
                                           NameCase{"past the end", 5000, "", ""},
                                           NameCase{"negative", -8, "", ""}));

struct WriteCase {
    std::string class1;
    int32_t ceFlag;
    int32_t offset;
    int32_t shift;
    int32_t expectedAddress;
};

std::ostream& operator<<(std::ostream& out, const WriteCase& c) {
    return out << c.class1 << " CE " << c.ceFlag << " offset " << c.offset;
}

class MetaWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(MetaWrite, MetaAddressFollowsTheWriteRule) {
    const WriteCase c = GetParam();
    Meta meta;
    meta.class1 = c.class1;
    meta.class2 = "abcd";
    meta.class3 = "efgh";
    meta.tagID = 0xE0010002u;
    meta.nameoffset = 0x500;
    meta.offset = c.offset;
    meta.CE_flag = c.ceFlag;
    meta.zero = 3;
    auto out = MemoryBlock::create(0);
    auto s = BinaryStream::overMemory(out);
    meta.write(*s, c.shift);
    ASSERT_EQ(out->size(), 32);
    auto in = BinaryStream::overMemory(out);
    in->setPosition(16);
    EXPECT_EQ(in->readInt32(), static_cast<int32_t>(0x500u + static_cast<uint32_t>(c.shift)));
    EXPECT_EQ(in->readInt32(), c.expectedAddress);
    EXPECT_EQ(in->readInt32(), c.ceFlag);
    EXPECT_EQ(in->readInt32(), 3);
    EXPECT_EQ(out->stringValue(0, 16), c.class1 + "abcdefgh" + std::string("\x02\x00\x01\xE0", 4));
}

INSTANTIATE_TEST_SUITE_P(Table, MetaWrite,
                         ::testing::Values(WriteCase{"psbs", 0, 0x1234, 0x100, 0},
                                           WriteCase{"mtib", 1, 0x1234, 0x100, 0x1234},
                                           // Kept as written: does not undo the read's translation.
                                           WriteCase{"!dns", 1, 0x1234, 0x100, 0x1234},
                                           WriteCase{"mtib", 0, 0x1234, 0x100, 0x1334},
                                           WriteCase{"mtib", 2, 0x1234, 0x100, 0x1334},
                                           WriteCase{"mtib", 0, -1, 1, 0}));

TEST(Meta, EntryCodesCutOrPaddedAndWordsInTheStreamsByteOrder) {
    Meta meta;
    meta.class1 = "ab";
    meta.class2 = "abcdefg";
    meta.class3 = "";
    meta.tagID = 0x01020304u;
    meta.nameoffset = 0x10;
    meta.offset = 0x20;
    meta.CE_flag = 0;
    meta.zero = 0x05060708;
    const std::string codes("ab\0\0abcd\0\0\0\0", 12);
    for (const bool little : {true, false}) {
        auto out = MemoryBlock::create(0);
        auto s = BinaryStream::overMemory(out);
        s->setLittleEndian(little);
        meta.write(*s, 0);
        const std::string words = little ? std::string("\x04\x03\x02\x01\x10\0\0\0\x20\0\0\0\0\0\0\0\x08\x07\x06\x05", 20)
                                         : std::string("\x01\x02\x03\x04\0\0\0\x10\0\0\0\x20\0\0\0\0\x05\x06\x07\x08", 20);
        EXPECT_EQ(out->toString(), codes + words) << little;
        EXPECT_EQ(s->position(), 32);
    }
}

TEST(Meta, TranslatedEntryRoundTripsAndAKeptAddressComesBackShifted) {
    const int32_t magic = 0x40400000;
    for (uint32_t stored : {0x40440000u, 0u}) {
        Entry e;
        e.nameAddress = 0x40400000u + 200;
        e.metaAddress = stored;
        auto block = entryBlock(e);
        block->setStringValue(200, std::string("n\0", 2));
        Meta meta = readEntry(block, magic);
        auto out = MemoryBlock::create(0);
        auto s = BinaryStream::overMemory(out);
        meta.write(*s, magic);
        std::string expected = block->stringValue(kEntry, 32);
        if (stored == 0) expected.replace(20, 4, std::string("\x00\x00\x40\x40", 4));
        EXPECT_EQ(out->toString(), expected) << stored;
    }
}

TEST(Meta, CopyHasOwnBuffersSharedRecordsAndNoMapName) {
    Meta source;
    source.class1 = "rncs";
    source.class2 = "b";
    source.class3 = "c";
    source.CE_flag = 2;
    source.name = "levels\\test";
    source.nameoffset = 11;
    source.offset = 22;
    source.tagID = 0xE0000001u;
    source.zero = 33;
    source.metasize = 44;
    source.expanded = true;
    source.magic = 55;
    source.map_version = 7;
    source.map_name = "test";
    source.data->bin->setSize(8);
    source.data->bin->setByte(3, 9);
    source.data->size = 8;
    source.data->reflexives.push_back(std::make_shared<H1::reflexive>());
    source.data->dependencies.push_back(std::make_shared<H1::tag_reference>());
    auto piece = std::make_shared<H1::Meta_Raw>();
    piece->bin->setSize(4);
    piece->str_info = H1::Meta_Raw::bitmapKey(0);
    piece->size = 4;
    piece->offset = 100;
    source.raw_data.push_back(piece);

    auto copy = source.copy();
    EXPECT_EQ(copy->class1, "rncs");
    EXPECT_EQ(copy->class2, "b");
    EXPECT_EQ(copy->class3, "c");
    EXPECT_EQ(copy->CE_flag, 2);
    EXPECT_EQ(copy->name, "levels\\test");
    EXPECT_EQ(copy->nameoffset, 11);
    EXPECT_EQ(copy->offset, 22);
    EXPECT_EQ(copy->tagID, 0xE0000001u);
    EXPECT_EQ(copy->zero, 33);
    EXPECT_EQ(copy->metasize, 44);
    EXPECT_TRUE(copy->expanded);
    EXPECT_EQ(copy->magic, 55);
    EXPECT_EQ(copy->map_version, 7);
    EXPECT_EQ(copy->map_name, "");

    ASSERT_NE(copy->data, source.data);
    EXPECT_NE(copy->data->bin, source.data->bin);
    EXPECT_EQ(copy->data->bin->toString(), source.data->bin->toString());
    EXPECT_EQ(copy->data->size, 8);
    EXPECT_EQ(copy->data->reflexives[0], source.data->reflexives[0]);
    EXPECT_EQ(copy->data->dependencies[0], source.data->dependencies[0]);

    ASSERT_EQ(copy->raw_data.size(), 1u);
    EXPECT_NE(copy->raw_data[0], piece);
    EXPECT_NE(copy->raw_data[0]->bin, piece->bin);
    EXPECT_EQ(copy->raw_data[0]->str_info, "bitm:image_info:0");
    EXPECT_EQ(copy->raw_data[0]->offset, 100);
}
