// The structure-BSP tag reader: the start record, the BSP header's DOBC and
// decal reflexives and the DOBC entries, read from bytes laid out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "edit/sbsp_class_ex.h"
#include "platform/memory_block.h"
#include "support/map_fixture.h"

namespace {

// Addresses stored in the block are offsets plus this value, so the reader subtracts it: kMagic +
// 0x600 is read as translation 0x600.
constexpr uint32_t kMagic = 0x41B3F000u;  // 0x41B40000 less a 4096-byte BSP
constexpr uint32_t kHeader = 0x100;
constexpr uint32_t kDobc = 0x600;

// The block holds its own copy of the bytes, so comparing it with the fixture after a read shows
// whether the reader changed anything.
platform::MemoryBlockPtr block(const fixture::Bytes& bytes) {
    auto result = platform::MemoryBlock::create(0);
    result->bytes() = bytes.vec();
    return result;
}

// A 4096-byte BSP: start record with the header at 0x100; `dobc` DOBC entries
// at 0x600 whose reflexive n of entry e has count 10e + n and points at
// 0x800 + 0x40e + 0x10n; decal count `decals` pointing at 0xF00.
fixture::Bytes bsp(uint32_t dobc, uint32_t decals) {
    fixture::Bytes b(0x1000);
    b.putU32(0, kMagic + kHeader);
    // Four different values in the words at 4, 8, 12 and 16, so that two swapped fields could not
    // pass.
    for (uint32_t k = 0; k < 4; ++k) b.putU32(4 + 4 * k, 0x1111u * (k + 1));
    // The explicit length is needed because the text contains a zero byte, at which the plain
    // literal constructor would stop.
    b.putString(20, std::string("s\0\xFFp", 4));
    b.putU32(kHeader + 588, dobc);
    b.putU32(kHeader + 592, kMagic + kDobc);
    // The third word of a reflexive gets a value that no test expects, so a reader taking the
    // wrong word as count or address fails.
    b.putU32(kHeader + 596, 0xDEADBEEFu);
    b.putU32(kHeader + 600, decals);
    b.putU32(kHeader + 604, kMagic + 0xF00);
    // The second condition bounds the loop for counts such as 0x80000000. The last entry laid out
    // is 25, at 1536 + 2500 = 4036; its fourth reflexive ends at 4084, still inside the 4096
    // bytes.
    for (uint32_t e = 0; e < dobc && kDobc + 100 * e < 0x1000; ++e)
        for (uint32_t n = 1; n <= 4; ++n) {
            // An entry takes 100 bytes and starts with four reflexives of 12 bytes. Entry 3's
            // second one gets count 32 and address kMagic + 0x8E0.
            const uint32_t at = kDobc + 100 * e + 12 * (n - 1);
            b.putU32(at, 10 * e + n);
            b.putU32(at + 4, kMagic + 0x800 + 0x40 * e + 0x10 * n);
            b.putU32(at + 8, 0x77777777u);
        }
    return b;
}

// Keeps the block beside its reader, so that a test can check both the records and the bytes after
// the walk.
struct Walk {
    platform::MemoryBlockPtr data;
    std::shared_ptr<SBSP_class_EX> reader;
};

Walk walk(const fixture::Bytes& bytes, uint32_t magic = kMagic) {
    Walk w{block(bytes), nullptr};
    w.reader = std::make_shared<SBSP_class_EX>(w.data, static_cast<int32_t>(magic));
    w.reader->read();
    return w;
}

// Before read(), the start record, the header and the DOBC reflexive already exist, the last with
// -1 in its fields.
TEST(SbspClassEx, NewReaderHoldsEmptyRecords) {
    auto data = platform::MemoryBlock::create(8);
    SBSP_class_EX reader(data, 5);
    EXPECT_EQ(reader.data_ref, data);  // shared, not copied
    EXPECT_EQ(reader.magic, 5);
    ASSERT_TRUE(reader.start && reader.header);
    EXPECT_EQ(reader.start->header_offset, 0);
    EXPECT_EQ(reader.start->sbsp_str, "");
    ASSERT_TRUE(reader.header->DOBC_reflexive);
    EXPECT_EQ(reader.header->DOBC_reflexive->offset, -1);
    EXPECT_EQ(reader.header->DOBC_reflexive->count, -1);
    EXPECT_EQ(reader.header->DOBC_reflexive->translation, -1);
    // Unlike the DOBC reflexive, this one is null until read() has run, so code that uses a fresh
    // reader has to check it.
    EXPECT_FALSE(reader.header->decal_reflexive);
    EXPECT_TRUE(reader.dobc_refs.empty());

    SBSP_DOBC_data entry;
    for (const auto* r : {&entry.unknown_reflexive_1, &entry.unknown_reflexive_2, &entry.unknown_reflexive_3,
                          &entry.unknown_reflexive_4}) {
        ASSERT_TRUE(*r);
        EXPECT_EQ((*r)->offset, -1);
    }
}

TEST(SbspClassEx, WalksStartRecordHeaderAndDobcEntries) {
    const fixture::Bytes bytes = bsp(4, 2);
    const Walk w = walk(bytes);
    const SBSP_class_EX& r = *w.reader;

    // The magic is already subtracted here: the stored word is kMagic + 0x100.
    EXPECT_EQ(r.start->header_offset, 0x100);
    EXPECT_EQ(r.start->xbox_vert_reflexive_count, 0x1111);
    EXPECT_EQ(r.start->xbox_vert_reflexive_start, 0x2222);
    EXPECT_EQ(r.start->xbox_lightmap_vert_reflexive_count, 0x3333);
    EXPECT_EQ(r.start->xbox_lightmap_vert_reflexive_start, 0x4444);
    EXPECT_EQ(r.start->sbsp_str, std::string("s\0\xFFp", 4));

    // Header at 256: the DOBC reflexive's count word at 844, the decal's at 856.
    EXPECT_EQ(r.header->position, 0x100);
    EXPECT_EQ(r.header->DOBC_reflexive->offset, 844);
    EXPECT_EQ(r.header->DOBC_reflexive->count, 4);
    EXPECT_EQ(r.header->DOBC_reflexive->translation, 0x600);
    ASSERT_TRUE(r.header->decal_reflexive);
    EXPECT_EQ(r.header->decal_reflexive->offset, 856);
    EXPECT_EQ(r.header->decal_reflexive->count, 2);
    EXPECT_EQ(r.header->decal_reflexive->translation, 0xF00);

    ASSERT_EQ(r.dobc_refs.size(), 4u);
    for (int32_t e = 0; e < 4; ++e) {
        const SBSP_DOBC_data& entry = *r.dobc_refs[static_cast<size_t>(e)];
        EXPECT_EQ(entry.position, 0x600 + 100 * e);
        const H1::reflexivePtr refs[] = {entry.unknown_reflexive_1, entry.unknown_reflexive_2,
                                         entry.unknown_reflexive_3, entry.unknown_reflexive_4};
        for (int32_t n = 1; n <= 4; ++n) {
            const auto& x = *refs[n - 1];
            EXPECT_EQ(x.offset, 0x600 + 100 * e + 12 * (n - 1)) << e << "/" << n;
            EXPECT_EQ(x.count, 10 * e + n);
            // For the last reflexive, e = 3 and n = 4, this gives 0x800 + 0xC0 + 0x40 = 0x900,
            // with count 34.
            EXPECT_EQ(x.translation, 0x800 + 0x40 * e + 0x10 * n);
        }
    }
    // The published examples: entry 3's second reflexive at T + 312, entry 0's fourth at T + 36.
    EXPECT_EQ(r.dobc_refs[3]->unknown_reflexive_2->offset, 0x600 + 312);
    EXPECT_EQ(r.dobc_refs[0]->unknown_reflexive_4->offset, 0x600 + 36);
    // The reader only reads.
    EXPECT_EQ(w.data->bytes(), bytes.vec());
}

// Counts and translations are signed 32-bit values and are kept without clamping: 0xFFFFFFFF
// becomes -1, and an address 8 below the magic becomes -8. A DOBC count of 0x80000000 is negative
// and so yields no entries, although bsp() laid out 26.
TEST(SbspClassEx, CountsAndAddressesAsStored) {
    struct Case {
        const char* what;
        uint32_t dobc, decal, decalAddress;
        size_t entries;
        int32_t decalCount, decalTranslation;
    };
    const Case cases[] = {
        {"no DOBC entry", 0, 3, kMagic + 0xF00, 0, 3, 0xF00},
        {"DOBC count with top bit set", 0x80000000u, 0, kMagic, 0, 0, 0},
        {"decal count with top bit set", 1, 0xFFFFFFFFu, kMagic - 8, 1, -1, -8},
        {"address equal to the magic", 2, 1, kMagic, 2, 1, 0},
    };
    for (const Case& c : cases) {
        fixture::Bytes bytes = bsp(c.dobc, c.decal);
        // Overwrites the decal address that bsp() wrote, before the block is built from the bytes.
        bytes.putU32(kHeader + 604, c.decalAddress);
        const Walk w = walk(bytes);
        EXPECT_EQ(w.reader->dobc_refs.size(), c.entries) << c.what;
        EXPECT_EQ(w.reader->header->decal_reflexive->offset, 856) << c.what;
        EXPECT_EQ(w.reader->header->decal_reflexive->count, c.decalCount) << c.what;
        EXPECT_EQ(w.reader->header->decal_reflexive->translation, c.decalTranslation) << c.what;
    }
}

TEST(SbspClassEx, ReadingAgainReplacesTheRecords) {
    const Walk w = walk(bsp(3, 0));
    const auto firstHeader = w.reader->header;
    w.reader->read();
    // Were the entries appended instead of replaced, there would be 6 here.
    EXPECT_EQ(w.reader->dobc_refs.size(), 3u);
    // A header pointer taken before a read() does not follow the reader to the new record and must
    // be fetched again.
    EXPECT_NE(w.reader->header, firstHeader);
    EXPECT_EQ(w.reader->header->DOBC_reflexive->offset, 844);
}

// Hostile bytes: whatever lies outside the block reads as zero words, and a
// huge DOBC count reads no entry that would start outside the block.
TEST(SbspClassEx, HostileBlocksStayInsideTheBuffer) {
    struct Case {
        const char* what;
        fixture::Bytes bytes;
        size_t entries;
        int32_t dobcOffset;
        int32_t decalCount;
    };
    fixture::Bytes headerOutside = bsp(4, 2);
    // The header's words read as zero here, yet the reflexive's offset is still header position
    // plus 588, because it is computed and not read.
    headerOutside.putU32(0, kMagic + 0x10000);
    fixture::Bytes headerAtEnd = bsp(4, 2);
    headerAtEnd.putU32(0, kMagic + 0xFFC);  // DOBC and decal words past the end
    fixture::Bytes wrapping = bsp(4, 2);
    // 0x7FFFFFF0 + 588 is 0x8000023C, which is -2147483076 as a signed value.
    wrapping.putU32(0, kMagic + 0x7FFFFFF0u);  // header + 588 wraps below zero
    fixture::Bytes hugeCount = bsp(0, 0);
    // The DOBC address stays at 0x600, so only the end of the block limits the walk.
    hugeCount.putU32(kHeader + 588, 0x7FFFFFFFu);
    fixture::Bytes dobcOutside = bsp(0, 0);
    dobcOutside.putU32(kHeader + 588, 5);
    dobcOutside.putU32(kHeader + 592, kMagic + 0x2000);
    fixture::Bytes dobcBefore = bsp(0, 0);
    dobcBefore.putU32(kHeader + 588, 5);
    // Entry 1 would start at -100 + 100 = 0, inside the block, but none is expected: a first entry
    // outside leaves the whole list empty.
    dobcBefore.putU32(kHeader + 592, kMagic - 100);
    // The sums use unsigned arithmetic, which may wrap, and are then cast to signed. In the empty
    // block the header address reads as 0, so the offset is 588 - kMagic = -1102310836. Six bytes
    // of 0xAB still hold one whole word, 0xABABABAB, which puts the header far past the end.
    const Case cases[] = {
        {"empty block", fixture::Bytes(), 0, static_cast<int32_t>(588 - kMagic), 0},
        {"start record cut short", fixture::Bytes(6, 0xAB), 0, static_cast<int32_t>(0xABABABABu - kMagic + 588u), 0},
        {"header outside", headerOutside, 0, 0x10000 + 588, 0},
        {"header at the end", headerAtEnd, 0, 0xFFC + 588, 0},
        {"header position wraps", wrapping, 0, static_cast<int32_t>(0x7FFFFFF0u + 588u), 0},
        // (0x1000 - 0x600) / 100 rounded up: the entries that start inside the block.
        {"huge DOBC count", hugeCount, 26, 844, 0},
        {"DOBC block outside", dobcOutside, 0, 844, 0},
        {"DOBC block before the start", dobcBefore, 0, 844, 0},
    };
    for (const Case& c : cases) {
        const Walk w = walk(c.bytes);
        EXPECT_EQ(w.reader->dobc_refs.size(), c.entries) << c.what;
        EXPECT_EQ(w.reader->header->DOBC_reflexive->offset, c.dobcOffset) << c.what;
        EXPECT_EQ(w.reader->header->decal_reflexive->count, c.decalCount) << c.what;
        // The comparison covers the size too, so a read past the end must not grow the block.
        EXPECT_EQ(w.data->bytes(), c.bytes.vec()) << c.what;
    }
}

}  // namespace
