/*
 * Runs two readers of the same bitmap meta side by side: bitmap_class_RW works on a whole file,
 * bitmap_class_EX on a memory block holding just the meta. A synthetic meta with a distinct value
 * in almost every field is read by both, and the records they list are compared with the bytes
 * written. The update tests then change a record's offset and location bit and compare the whole
 * file or block, so a stray write is caught as well. A reader has to be read before it is updated,
 * because update_offset works on the records that read listed.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/binary_stream.h"
#include "platform/memory_block.h"
#include "rawdata/bitmap_class_ex.h"
#include "rawdata/bitmap_class_rw.h"
#include "support/map_fixture.h"

namespace {

constexpr uint32_t kMagic = 0x9F7D0000u;  // top bit set: translation wraps
// The meta does not start at file offset 0, so positions in the file and positions in the block
// differ by 0x40 and a mix-up shows.
constexpr uint32_t kMetaAt = 0x40;
// The readers take the magic as a signed value; the bits are the same, but the number is negative.
const int32_t kMagic32 = static_cast<int32_t>(kMagic);
constexpr uint32_t kRecords = 0x80;  // three records, 48 bytes each

// A bitmap meta: the 108-byte header (opaque words from a pattern) and three
// image records at +0x80. Record 2's flags are negative (0x8101).
struct BitmapMeta {
    fixture::Bytes meta = fixture::patternBytes(0x200, 0x4D);

    // Turns a place inside the meta into the address stored in it. For kRecords this is 0x40 +
    // 0x80 + 0x9F7D0000 = 0x9F7D00C0, which the file reader turns back into 0xC0 and the block
    // reader into 0x80.
    static uint32_t addr(uint32_t rel) { return kMetaAt + rel + kMagic; }
    // Overwrites only the five header words from byte 88 on, leaving the 22 words before them as
    // pattern. The records take 0x80 to 0x110 and so stay clear of the 0x180 target.
    BitmapMeta() {
        meta.putU32(88, addr(0x180));
        meta.putU32(92, 0x23232323);
        meta.putU32(96, 3);
        meta.putU32(100, addr(kRecords));
        meta.putU32(104, 0x25252525);
        const uint16_t flags[] = {0x0101, 0x0001, 0x8101};
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t at = kRecords + k * 48;
            // Record layout: 4 bytes of class text, ten 16-bit values from +4, then six 32-bit
            // values from +24, ending at 48.
            meta.putString(at, std::string("\x01gm") + static_cast<char>('0' + k));
            // The value encodes record and field, so a swapped field or wrong stride is noticed:
            // record 2, value 3 is 0x204.
            for (uint32_t w = 0; w < 10; ++w) meta.putU16(at + 4 + w * 2, static_cast<uint16_t>(0x100 * k + w + 1));
            // Replaces 16-bit value 5, at 4 + 5 * 2 = 14, with the flags under test.
            meta.putU16(at + 14, flags[k]);
            for (uint32_t w = 0; w < 6; ++w) meta.putU32(at + 24 + w * 4, 0x10000 * (k + 1) + 0x1111 * w);
        }
    }
    // Puts 0x40 pattern bytes before the meta and 0x20 zeros after it, 0x260 bytes in total, so
    // writes on either side of the meta can be detected.
    fixture::Bytes file() const {
        fixture::Bytes f = fixture::patternBytes(kMetaAt, 0x77);
        f.append(meta);
        f.appendZeros(0x20);
        return f;
    }
    platform::MemoryBlockPtr block() const { return platform::MemoryBlock::fromString(meta.toString()); }
};

// Writes the bytes to a temporary file and reads it at once. The member order matters: item is
// made from dir, and reader from item, so each must be declared after what it uses.
struct OpenedRW {
    fixture::TempDir dir;
    platform::FolderItemPtr item;
    fixture::Bytes bytes;
    bitmap_class_RW reader;
    explicit OpenedRW(const fixture::Bytes& b, int32_t offset = kMetaAt)
        : item(dir.write("b.map", b)), bytes(b), reader(item, item, offset, kMagic32) {
        reader.read();
    }
    // Reads the file again from disk, so it shows what an update really wrote and not what the
    // reader remembers.
    fixture::Bytes now() const { return fixture::TempDir::read(item->path()); }
};

// Compares a reader's header and records with the bytes of the meta. base is where the meta starts
// in the reader's own source: kMetaAt for the file, 0 for the block.
template <class Reader, class Header>
void expectListed(const Reader& r, const Header& h, int32_t base, const fixture::Bytes& meta) {
    EXPECT_TRUE(r.ok());
    ASSERT_EQ(h.unknown.size(), 22u);
    for (size_t w = 0; w < 22; ++w) EXPECT_EQ(h.unknown[w], meta.i32(w * 4));
    EXPECT_EQ(h.unknown23, 0x23232323);
    EXPECT_EQ(h.unknown25, 0x25252525);
    EXPECT_EQ(h.image_count, 3);
    // Stops the helper here on a wrong count, since the loop below indexes three records.
    ASSERT_EQ(r.image_info.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        const bitm_image_info& i = *r.image_info[k];
        EXPECT_EQ(i.position, base + static_cast<int32_t>(kRecords) + 48 * k);
        EXPECT_EQ(i.class1, std::string("\x01gm") + static_cast<char>('0' + k));
        const int16_t shorts[] = {i.width, i.height, i.depth, i.type, i.format,
                                  i.flags, i.reg_point_x, i.reg_point_y, i.num_mipmaps, i.pixel_offset};
        for (int w = 0; w < 10; ++w) {
            // Value 5 holds the flags, which do not follow the pattern.
            if (w == 5) continue;
            EXPECT_EQ(shorts[w], 0x100 * k + w + 1);
        }
        const int32_t words[] = {i.offset, i.size, i.unknown8, i.unknown9, i.unknown10, i.unknown11};
        for (int w = 0; w < 6; ++w) EXPECT_EQ(words[w], 0x10000 * (k + 1) + 0x1111 * w);
    }
    // Read as a signed 16-bit value, 0x8101 is -32511; the top bit must survive.
    EXPECT_EQ(r.image_info[2]->flags, static_cast<int16_t>(0x8101));
}

TEST(BitmapClass, BothReadersListEveryImageRecord) {
    BitmapMeta m;
    OpenedRW o(m.file());
    expectListed(o.reader, *o.reader.header, kMetaAt, m.meta);
    EXPECT_EQ(o.reader.header->offset_to_first, static_cast<int32_t>(kMetaAt + 0x180));
    EXPECT_EQ(o.reader.header->image_offset, static_cast<int32_t>(kMetaAt + kRecords));
    auto header = o.reader.header;
    o.reader.read();  // the same header object, the same list (not doubled)
    EXPECT_EQ(o.reader.header, header);
    expectListed(o.reader, *o.reader.header, kMetaAt, m.meta);

    // The block starts at the meta, yet the reader still needs the meta's file offset to translate
    // addresses: 0x9F7D01C0 less the magic less 0x40 gives 0x180.
    bitmap_class_EX ex(m.block(), kMetaAt, kMagic32);
    ex.read();
    expectListed(ex, *ex.header, 0, m.meta);
    EXPECT_EQ(ex.header->translation_to_first, 0x180);
    EXPECT_EQ(ex.header->image_translation, static_cast<int32_t>(kRecords));
}

TEST(BitmapClass, ListsTheFixtureBitmapFromTheFileAndFromItsMetaBlock) {
    const fixture::BuiltMap map = fixture::realisticMap();
    const fixture::TagPlace& tag = map.layout.tag(map.layout.indexOf(fixture::names::bitmap));
    fixture::TempDir dir;
    auto item = dir.write("f.map", map);
    bitmap_class_RW rw(item, item, static_cast<int32_t>(tag.meta_offset), static_cast<int32_t>(map.layout.magic));
    rw.read();
    bitmap_class_EX ex(platform::MemoryBlock::fromString(map.bytes.string(tag.meta_offset, tag.meta_size)),
                       static_cast<int32_t>(tag.meta_offset), static_cast<int32_t>(map.layout.magic));
    ex.read();
    ASSERT_TRUE(rw.ok());
    ASSERT_TRUE(ex.ok());
    ASSERT_EQ(rw.image_info.size(), ex.image_info.size());
    std::map<std::string, fixture::Piece> pieces;
    for (const auto& piece : tag.pieces) pieces[piece.key] = piece;
    std::vector<uint32_t> positions;
    for (size_t k = 0; k < rw.image_info.size(); ++k) {
        const bitm_image_info& i = *rw.image_info[k];
        positions.push_back(static_cast<uint32_t>(i.position));
        // Record positions are relative to each reader's source, while the image offset below is
        // the same number in both.
        EXPECT_EQ(ex.image_info[k]->position, i.position - static_cast<int32_t>(tag.meta_offset));
        EXPECT_EQ(ex.image_info[k]->offset, i.offset);
        const auto it = pieces.find("bitm:image_info:" + std::to_string(k));
        // A record has a piece in this map exactly when bit 0x100 of its flags is clear; its
        // offset and size must then match that piece.
        ASSERT_EQ(it != pieces.end(), (i.flags & 0x100) == 0);
        if (it != pieces.end()) {
            EXPECT_EQ(static_cast<uint32_t>(i.offset), it->second.offset);
            EXPECT_EQ(static_cast<uint32_t>(i.size), it->second.size);
        }
    }
    // Keeps the comparison below from passing on two empty lists.
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions, tag.element_offsets);
}

// Bit 0x100 is cleared for internal data and set otherwise, and the other bits stay: 0x8101
// becomes 0x8001 when internal, 0xFEFF becomes 0xFFFF when not. Cases where the bit already has
// the right value must leave it alone.
TEST(BitmapClass, PlainUpdateSetsTheOffsetAndTheLocationBit) {
    struct Case {
        uint16_t flags;
        bool internal;
        uint16_t expected;
    };
    const Case cases[] = {
        {0x0101, true, 0x0001}, {0x0001, false, 0x0101}, {0x0101, false, 0x0101},
        {0x0001, true, 0x0001}, {0x8101, true, 0x8001},  {0xFEFF, false, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.internal);
        BitmapMeta m;
        const size_t at = kRecords + 48;
        m.meta.putU16(at + 14, c.flags);
        // Copied after the starting flags are set, so the expected bytes differ from the source
        // only in the flags at +14 and the offset at +24.
        fixture::Bytes expected = m.meta;
        expected.putU16(at + 14, c.expected);
        expected.putU32(at + 24, 0x7A7A);

        OpenedRW o(m.file());
        ASSERT_TRUE(o.reader.update_offset(1, 0x7A7A, c.internal));
        fixture::Bytes expectedFile = o.bytes;
        expectedFile.putBytes(kMetaAt, expected);
        EXPECT_EQ(o.now(), expectedFile);
        // The listed record has to follow the written bytes, or a later update would start from
        // old values.
        EXPECT_EQ(o.reader.image_info[1]->flags, static_cast<int16_t>(c.expected));
        EXPECT_EQ(o.reader.image_info[1]->offset, 0x7A7A);

        auto block = m.block();
        bitmap_class_EX ex(block, kMetaAt, kMagic32);
        ex.read();
        ASSERT_TRUE(ex.update_offset(1, 0x7A7A, c.internal));
        EXPECT_EQ(fixture::Bytes(block->bytes()), expected);
    }
}

// Rewrites record 0 into a separate buffer filled with 0xEE. pos is the record's place in the
// reader's own source, and source supplies the 48 bytes expected there.
template <class Reader>
void expectStreamUpdate(Reader& r, const fixture::Bytes& source, int64_t pos) {
    // Over bytes unlike the source: the record, and nothing else, comes back.
    auto block = platform::MemoryBlock::create(static_cast<int64_t>(source.size()));
    std::fill(block->bytes().begin(), block->bytes().end(), 0xEE);
    auto stream = platform::BinaryStream::overMemory(block);
    // The record must match the source bytes even with the stream set to big-endian order.
    stream->setLittleEndian(false);
    // Same offset, bit 0x100 of 0x0101 kept: the record is reproduced exactly.
    ASSERT_TRUE(r.update_offset(*stream, 0, r.image_info[0]->offset, false));
    // The stream is left just behind the record.
    EXPECT_EQ(stream->position(), pos + 48);
    fixture::Bytes expected(source.size(), 0xEE);
    expected.putString(pos, source.string(pos, 48));
    EXPECT_EQ(fixture::Bytes(block->bytes()), expected);
}

TEST(BitmapClass, StreamUpdateWritesExactlyTheFortyEightByteRecord) {
    BitmapMeta m;
    OpenedRW o(m.file());
    // The file reader writes at 0x40 + 0x80 = 0xC0, the block reader below at 0x80.
    expectStreamUpdate(o.reader, o.bytes, kMetaAt + kRecords);
    bitmap_class_EX ex(m.block(), kMetaAt, kMagic32);
    ex.read();
    expectStreamUpdate(ex, m.meta, kRecords);
}

TEST(BitmapClass, IndexOutOfRangeReturnsFalseAndWritesNothing) {
    BitmapMeta m;
    OpenedRW o(m.file());
    auto block = m.block();
    bitmap_class_EX ex(block, kMetaAt, kMagic32);
    ex.read();
    auto scratch = platform::MemoryBlock::create(8);
    auto stream = platform::BinaryStream::overMemory(scratch);
    // Just below the range, just past the last of three records, and far outside.
    for (int32_t index : {-1, 3, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(o.reader.update_offset(index, 1, true));
        EXPECT_FALSE(o.reader.update_offset(*stream, index, 1, true));
        EXPECT_FALSE(ex.update_offset(index, 1, true));
        EXPECT_FALSE(ex.update_offset(*stream, index, 1, true));
    }
    // Before read the list is empty, so even index 0 is out of range.
    bitmap_class_EX unread(block, kMetaAt, kMagic32);
    EXPECT_FALSE(unread.update_offset(0, 1, true));
    EXPECT_EQ(o.now(), o.bytes);
    EXPECT_EQ(fixture::Bytes(block->bytes()), m.meta);
    EXPECT_EQ(scratch->toString(), std::string(8, '\0'));
}

TEST(BitmapClass, ZeroOrNegativeCountGivesNoRecordsWhateverTheAddress) {
    // The last two counts are negative as signed 32-bit values.
    for (uint32_t count : {0u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(count);
        BitmapMeta m;
        m.meta.putU32(96, count);
        // An address that could not be read; with no records to fetch it must not make the reader
        // fail.
        m.meta.putU32(100, 0xFFFFFFFFu);
        OpenedRW o(m.file());
        EXPECT_TRUE(o.reader.ok());
        EXPECT_TRUE(o.reader.image_info.empty());
        bitmap_class_EX ex(m.block(), kMetaAt, kMagic32);
        ex.read();
        EXPECT_TRUE(ex.ok());
        EXPECT_TRUE(ex.image_info.empty());
    }
}

// In the file, records at 0x1F0 start at 0x230, so the first ends exactly at the file's end,
// 0x260, and only the second fails. The list must still be empty, with no partial result. The huge
// count also overflows 32 bits when multiplied by 48.
TEST(BitmapClass, RecordsOutsideTheSourceFailAndListNothing) {
    struct Case {
        const char* what;
        uint32_t at, value;
    };
    const Case cases[] = {
        {"records past the end", 100, BitmapMeta::addr(0x1F0)},
        {"count too large", 96, 0x7FFFFFFFu},
        {"records before the start", 100, kMagic - 0x100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BitmapMeta m;
        m.meta.putU32(c.at, c.value);
        OpenedRW o(m.file());
        EXPECT_FALSE(o.reader.ok());
        EXPECT_TRUE(o.reader.image_info.empty());
        bitmap_class_EX ex(m.block(), kMetaAt, kMagic32);
        ex.read();
        EXPECT_FALSE(ex.ok());
        EXPECT_TRUE(ex.image_info.empty());
    }
    BitmapMeta m;
    // Leaves 100 bytes for a 108-byte header.
    OpenedRW past(m.file(), static_cast<int32_t>(m.file().size()) - 100);
    EXPECT_FALSE(past.reader.ok());
    EXPECT_TRUE(past.reader.image_info.empty());
    ASSERT_NE(past.reader.header, nullptr);
    // The header object exists after a failed read, but none of the words that did fit are kept.
    EXPECT_TRUE(past.reader.header->unknown.empty());
    // One byte short of a full header.
    bitmap_class_EX shortBlock(platform::MemoryBlock::create(107), 0, 0);
    shortBlock.read();
    EXPECT_FALSE(shortBlock.ok());
    fixture::TempDir dir;
    bitmap_class_RW missing(dir.item("none.map"), dir.item("none.map"), kMetaAt, kMagic32);
    missing.read();
    EXPECT_FALSE(missing.ok());
}

TEST(BitmapClass, ExpandedUpdateOutsideTheBlockReturnsFalseAndWritesNothing) {
    BitmapMeta m;
    auto block = m.block();
    bitmap_class_EX ex(block, kMetaAt, kMagic32);
    ex.read();
    ASSERT_TRUE(ex.ok());
    // Shrunk after read, so the list still has three records, but the block is now 271 bytes and
    // record 2 ends at 272.
    block->setSize(kRecords + 2 * 48 + 47);  // the last record lost its last byte
    const fixture::Bytes before(block->bytes());
    EXPECT_FALSE(ex.update_offset(2, 0x99, true));
    auto stream = platform::BinaryStream::overMemory(block);
    EXPECT_FALSE(ex.update_offset(*stream, 2, 0x99, true));
    EXPECT_EQ(fixture::Bytes(block->bytes()), before);
    // A failed update must not change the listed record either.
    EXPECT_EQ(ex.image_info[2]->flags, static_cast<int16_t>(0x8101));
    // Record 1 ends at 224, inside the shrunken block, and can still be updated.
    EXPECT_TRUE(ex.update_offset(1, 0x99, true));
}

TEST(BitmapClass, PlainUpdateFailsWhenTheFileCannotBeWritten) {
    BitmapMeta m;
    OpenedRW o(m.file());
    platform::BinaryStream::setFileWriteBudgetForTesting(0);
    const bool result = o.reader.update_offset(0, 0x4444, true);
    // The budget is a static setting that outlives this test's objects, so it is put back before
    // anything is checked.
    platform::BinaryStream::setFileWriteBudgetForTesting(-1);
    EXPECT_FALSE(result);
    EXPECT_EQ(o.reader.image_info[0]->flags, 0x0101);
    EXPECT_EQ(o.now(), o.bytes);
    // With the file gone, the update must fail and must not create a new one.
    ASSERT_TRUE(o.item->remove());
    EXPECT_FALSE(o.reader.update_offset(0, 0x4444, true));
    EXPECT_FALSE(o.item->exists());
}

}  // namespace

TEST(BitmapClass, StreamReadSeesPendingWritesAndKeepsTheOwnersFlags) {
    BitmapMeta m;
    fixture::TempDir dir;
    const fixture::Bytes file = m.file();
    // The real content goes only into the stream's pending write, so the reader has to read
    // through the given stream and not open the file itself.
    auto stream = platform::BinaryStream::open(*dir.write("z.map", fixture::Bytes(file.size())), true);
    stream->writeBytes(file.vec().data(), static_cast<int64_t>(file.size()));  // pending, not flushed
    stream->setPosition(-1);
    stream->writeUInt8(0);  // the owner's write error
    stream->setPosition(stream->length());
    stream->readUInt8();  // and a short read of its own
    stream->setLittleEndian(false);
    bitmap_class_RW reader(dir.item("z.map"), dir.item("z.map"), kMetaAt, kMagic32);
    // Both error flags are already set here. The read must still succeed on its own merits, and
    // must leave the flags for the stream's owner to see.
    reader.read(*stream);
    expectListed(reader, *reader.header, kMetaAt, m.meta);
    EXPECT_TRUE(stream->writeError());
    EXPECT_TRUE(stream->shortRead());

    // A header past the end fails the reader with an empty header.
    bitmap_class_RW past(dir.item("z.map"), dir.item("z.map"), static_cast<int32_t>(file.size()) - 100, kMagic32);
    past.read(*stream);
    EXPECT_FALSE(past.ok());
    EXPECT_TRUE(past.image_info.empty());
    EXPECT_TRUE(past.header->unknown.empty());
}
