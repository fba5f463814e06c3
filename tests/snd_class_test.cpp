/*
 * Checks two readers of sound metas against the same bytes: snd_class_RW works on a map file,
 * snd_class_EX on a memory block that holds just the meta. SoundMeta builds a meta by hand,
 * OpenedRW writes it to a temporary file and reads it, and expectListed compares either reader
 * with kPerms, the positions differing by the place of the meta in the file. The update tests then
 * rewrite a permutation's offset and flag byte, in place or through a stream. Updates need a read
 * first, because they find their target by its indexes in the lists the read has filled.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/binary_stream.h"
#include "platform/memory_block.h"
#include "rawdata/snd_class_ex.h"
#include "rawdata/snd_class_rw.h"
#include "support/map_fixture.h"

namespace {

constexpr uint32_t kMagic = 0x9F7D0000u;  // top bit set: translation wraps
constexpr uint32_t kMetaAt = 0x40;
const int32_t kMagic32 = static_cast<int32_t>(kMagic);

// A sound meta: two pitch ranges at +0x300; pitch 0 has two permutations at
// +0x100 (before the pitch ranges), pitch 1 one at +0x400 (flag byte 0x80,
// next permutation 0xFFFF, compression 0x8001). Other bytes are a pattern.
struct SoundMeta {
    // Patterned filler lets a read from the wrong place or a stray write show up, which zeros
    // could hide.
    fixture::Bytes meta = fixture::patternBytes(0x500, 0x35);

    // An address as the meta stores it, the file position plus the magic. addr(0x300) is
    // 0x9F7D0340: taking off the magic gives file position 0x340, and taking off kMetaAt as well
    // gives block position 0x300.
    static uint32_t addr(uint32_t rel) { return kMetaAt + rel + kMagic; }
    SoundMeta() {
        meta.putU32(0, 3);
        meta.putU16(6, 1);
        meta.putU16(108, 1);
        meta.putU16(110, 5);
        meta.putU32(152, 2);
        meta.putU32(156, addr(0x300));
        // Pitch ranges lie 0x48 (72) bytes apart and the permutations of one range 0x7C (124)
        // apart, hence the second entries at 0x348 and 0x17C.
        pitch(0x300, 2, 0x100, 7);
        pitch(0x348, 1, 0x400, 9);
        perm(0x100, 0, 0, 0x0002, 1);
        perm(0x17C, 1, 1, 0x0003, 2);
        perm(0x400, 2, 0x80, 0x8001, 0xFFFF);
    }
    void pitch(uint32_t at, uint32_t count, uint32_t perms, uint16_t tracks) {
        meta.putU16(at + 44, tracks);
        meta.putU32(at + 60, count);
        meta.putU32(at + 64, addr(perms));
    }
    // `k` tells the permutations apart: it goes into the size (0x100 + k) and the offset (0x5000 +
    // k), so a mix-up fails on both.
    void perm(uint32_t at, uint32_t k, uint8_t flag, uint16_t compression, uint16_t next) {
        meta.putU16(at + 40, compression);
        meta.putU16(at + 42, next);
        meta.putU32(at + 64, 0x100 + k);
        meta.putU8(at + 68, flag);
        meta.putU32(at + 72, 0x5000 + k);
    }
    // The meta gets 0x40 bytes before it and 0x20 after it, 0x560 in all, so file positions differ
    // from meta positions and the end of the meta is not the end of the file.
    fixture::Bytes file() const {
        fixture::Bytes f = fixture::patternBytes(kMetaAt, 0x77);
        f.append(meta);
        f.appendZeros(0x20);
        return f;
    }
    platform::MemoryBlockPtr block() const { return platform::MemoryBlock::fromString(meta.toString()); }
};

// A map file in a temporary directory with a reader that has already read it. The order of the
// members matters: they are initialised as declared, and `reader` is built from `item`, which
// comes from `dir`. `bytes` keeps the original content for comparison.
struct OpenedRW {
    fixture::TempDir dir;
    platform::FolderItemPtr item;
    fixture::Bytes bytes;
    snd_class_RW reader;
    explicit OpenedRW(const fixture::Bytes& b)
        : item(dir.write("s.map", b)), bytes(b), reader(item, item, kMetaAt, kMagic32) {
        reader.read();
    }
    // Reads the file from disk again, so it shows what an update has really written.
    fixture::Bytes now() const { return fixture::TempDir::read(item->path()); }
};

template <class Reader>
size_t permCount(const Reader& r) {
    size_t n = 0;
    for (const auto& p : r.pitch) n += p->permutations.size();
    return n;
}

// pos, compression, next_perm, size, flag, offset of the three permutations, relative to the meta.
struct PermWant {
    int pitch, perm;
    int32_t rel, compression, next_perm, size, flag, offset;
};
// The narrow fields are widened in different ways: compression 0x8001 stays positive (32769),
// while next_perm 0xFFFF becomes -1 and flag 0x80 becomes -128.
const PermWant kPerms[] = {
    {0, 0, 0x100, 2, 1, 0x100, 0, 0x5000},
    {0, 1, 0x17C, 3, 2, 0x101, 1, 0x5001},
    {1, 0, 0x400, 0x8001, -1, 0x102, -128, 0x5002},
};

// `base` is kMetaAt for the file reader and 0 for the block reader. The ASSERTs on the sizes guard
// the indexing in the loop; a failed one leaves this function but not the calling test.
template <class Reader>
void expectListed(const Reader& r, int32_t base) {
    EXPECT_TRUE(r.ok());
    ASSERT_EQ(r.pitch.size(), 2u);
    ASSERT_EQ(r.pitch[0]->permutations.size(), 2u);
    ASSERT_EQ(r.pitch[1]->permutations.size(), 1u);
    EXPECT_EQ(r.pitch[0]->track_count, 7);
    EXPECT_EQ(r.pitch[1]->track_count, 9);
    // The track count is 7 here, yet reading lists no tracks.
    EXPECT_TRUE(r.pitch[0]->tracks.empty());
    for (const PermWant& w : kPerms) {
        const snd_perm& p = *r.pitch[w.pitch]->permutations[w.perm];
        EXPECT_EQ(p.pos, base + w.rel);
        EXPECT_EQ(p.compression, w.compression);
        EXPECT_EQ(p.next_perm, w.next_perm);
        EXPECT_EQ(p.size, w.size);
        EXPECT_EQ(p.flag, w.flag);
        // Zero alone means internal; both 1 and -128 count as external.
        EXPECT_EQ(p.internal, w.flag == 0);
        EXPECT_EQ(p.offset, w.offset);
    }
}

TEST(SndClass, MapFileReaderListsEveryPermutation) {
    SoundMeta m;
    OpenedRW o(m.file());
    expectListed(o.reader, kMetaAt);
    const snd_header_RW& h = *o.reader.header;
    EXPECT_EQ(h.pitch_count, 2);
    EXPECT_EQ(h.pitch_offset, static_cast<int32_t>(kMetaAt + 0x300));
    EXPECT_EQ(h.compression, 5);
    o.reader.read();  // a second read lists the same, not twice as many
    expectListed(o.reader, kMetaAt);
}

TEST(SndClass, ExpandedReaderListsEveryPermutationAtBlockPositions) {
    SoundMeta m;
    snd_class_EX r(m.block(), kMetaAt, kMagic32);
    r.read();
    expectListed(r, 0);
    EXPECT_EQ(r.header->pitch_translation, 0x300);
}

TEST(SndClass, ListsTheFixtureSoundFromTheFileAndFromItsMetaBlock) {
    const fixture::BuiltMap map = fixture::realisticMap();
    const fixture::TagPlace& tag = map.layout.tag(map.layout.indexOf(fixture::names::sound));
    fixture::TempDir dir;
    auto item = dir.write("f.map", map);
    snd_class_RW rw(item, item, static_cast<int32_t>(tag.meta_offset), static_cast<int32_t>(map.layout.magic));
    rw.read();
    // The block holds just the meta, but the reader still needs the meta's file position to turn
    // stored addresses into block positions.
    auto block = platform::MemoryBlock::fromString(map.bytes.string(tag.meta_offset, tag.meta_size));
    snd_class_EX ex(block, static_cast<int32_t>(tag.meta_offset), static_cast<int32_t>(map.layout.magic));
    ex.read();
    ASSERT_TRUE(rw.ok());
    ASSERT_TRUE(ex.ok());
    std::map<std::string, fixture::Piece> pieces;
    for (const auto& piece : tag.pieces) pieces[piece.key] = piece;
    std::vector<uint32_t> positions;
    ASSERT_EQ(rw.pitch.size(), ex.pitch.size());
    for (size_t i = 0; i < rw.pitch.size(); ++i) {
        ASSERT_EQ(rw.pitch[i]->permutations.size(), ex.pitch[i]->permutations.size());
        for (size_t j = 0; j < rw.pitch[i]->permutations.size(); ++j) {
            const snd_perm& p = *rw.pitch[i]->permutations[j];
            const snd_perm& q = *ex.pitch[i]->permutations[j];
            positions.push_back(static_cast<uint32_t>(p.pos));
            EXPECT_EQ(q.pos, p.pos - static_cast<int32_t>(tag.meta_offset));
            EXPECT_EQ(q.offset, p.offset);
            EXPECT_EQ(q.size, p.size);
            const auto it = pieces.find("snd!:pitch:" + std::to_string(i) + ":permutation:" + std::to_string(j));
            // The fixture has a piece for a permutation exactly when its sound data lies inside
            // the map, so the presence of the piece must agree with `internal`.
            ASSERT_EQ(it != pieces.end(), p.internal);
            if (p.internal) {
                EXPECT_EQ(static_cast<uint32_t>(p.offset), it->second.offset);
                EXPECT_EQ(static_cast<uint32_t>(p.size), it->second.size);
            }
        }
    }
    // Without this check, a reader that lists nothing could agree with an empty list of expected
    // places.
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions, tag.element_offsets);
}

TEST(SndClass, HeaderCodes) {
    struct Case {
        uint32_t flags;
        uint16_t rate, channels;
        bool adpcm, split;
        int32_t sample_rate;
        bool stereo;
    };
    // Bit 0 of the flags gives adpcm_blocksize and bit 1 split_into_permutations, so 3 sets both
    // and 4 neither. Rate 0 reads as 22 and 1 as 44, while 2 and 65535 read as 0. Of the channel
    // words 0, 1 and 2, 1 alone reads as stereo.
    const Case cases[] = {
        {3, 0, 1, true, true, 22, true},     {2, 1, 2, false, true, 44, false},
        {1, 2, 0, true, false, 0, false},    {4, 65535, 1, false, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // 164 bytes are just enough for the header, and the pitch count stays 0, so there are no
        // arrays to follow.
        fixture::Bytes head(164, 0);
        head.putU32(0, c.flags);
        head.putU16(6, c.rate);
        head.putU16(108, c.channels);
        head.putU16(110, 0x8002);
        snd_class_EX r(platform::MemoryBlock::fromString(head.toString()), 0, 0);
        r.read();
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(r.header->adpcm_blocksize, c.adpcm);
        EXPECT_EQ(r.header->split_into_permutations, c.split);
        EXPECT_EQ(r.header->sample_rate, c.sample_rate);
        EXPECT_EQ(r.header->stereo, c.stereo);
        EXPECT_EQ(r.header->compression, 0x8002);
        EXPECT_TRUE(r.pitch.empty());
    }
}

// The bytes after rewriting permutation (1, 0) with `offset` and `internal`.
fixture::Bytes afterUpdate(fixture::Bytes bytes, size_t pos, int32_t offset, bool internal) {
    // The flag byte sits at +68 and the offset at +72; the three bytes between them must stay as
    // they are.
    bytes.putU8(pos + 68, internal ? 0 : 1);
    bytes.putI32(pos + 72, offset);
    return bytes;
}

TEST(SndClass, PlainUpdateChangesOnlyTheOffsetAndTheFlagByte) {
    // Permutation (1, 0) starts with flag 0x80, so both rounds change the byte: true makes it 0,
    // and false makes it 1 instead of keeping the old non-zero value.
    for (bool internal : {true, false}) {
        SCOPED_TRACE(internal);
        SoundMeta m;
        OpenedRW o(m.file());
        ASSERT_TRUE(o.reader.update_offset(1, 0, 0x6060, internal));
        EXPECT_EQ(o.now(), afterUpdate(o.bytes, kMetaAt + 0x400, 0x6060, internal));
        // The listed record has to follow the write, or the reader would go on showing the old
        // offset.
        const snd_perm& p = *o.reader.pitch[1]->permutations[0];
        EXPECT_EQ(p.offset, 0x6060);
        EXPECT_EQ(p.internal, internal);
        EXPECT_EQ(p.flag, internal ? 0 : 1);

        // Kept in a variable because each call of block() makes a new one, and the check needs the
        // very block the reader writes to.
        auto block = m.block();
        snd_class_EX ex(block, kMetaAt, kMagic32);
        ex.read();
        ASSERT_TRUE(ex.update_offset(1, 0, 0x6060, internal));
        EXPECT_EQ(fixture::Bytes(block->bytes()), afterUpdate(m.meta, 0x400, 0x6060, internal));
    }
}

// A stream over bytes unlike the source shows exactly which bytes a write touches.
fixture::Bytes writtenBytes(size_t length, int64_t pos) {
    fixture::Bytes expected(length, 0xEE);
    // The fields come to 2 + 2 + 4 + 1 + 4 = 13 bytes. Compression, next permutation and size are
    // the values read from the source; just the flag and the offset are new.
    expected.putU16(pos + 40, 0x8001);
    expected.putU16(pos + 42, 0xFFFF);
    expected.putU32(pos + 64, 0x102);
    expected.putU8(pos + 68, 0);
    expected.putU32(pos + 72, 0x1234);
    return expected;
}

template <class Reader>
void expectStreamUpdate(Reader& r, size_t length, int64_t pos) {
    auto block = platform::MemoryBlock::create(static_cast<int64_t>(length));
    std::fill(block->bytes().begin(), block->bytes().end(), 0xEE);
    auto stream = platform::BinaryStream::overMemory(block);
    // Set against the byte order of the map, so the bytes match only if the update sets the order
    // itself.
    stream->setLittleEndian(false);
    ASSERT_TRUE(r.update_offset(*stream, 1, 0, 0x1234, true));
    // The stream ends up behind the whole 124-byte permutation, although the last field written
    // ends at +76.
    EXPECT_EQ(stream->position(), pos + 124);
    EXPECT_EQ(fixture::Bytes(block->bytes()), writtenBytes(length, pos));
}

TEST(SndClass, StreamUpdateWritesExactlyThirteenBytesInBothFlavours) {
    SoundMeta m;
    OpenedRW o(m.file());
    // The target is as long as the reader's own source, since the file reader writes at file
    // positions and the block reader at block positions.
    expectStreamUpdate(o.reader, o.bytes.size(), kMetaAt + 0x400);
    snd_class_EX ex(m.block(), kMetaAt, kMagic32);
    ex.read();
    expectStreamUpdate(ex, m.meta.size(), 0x400);
}

TEST(SndClass, IndexOutOfRangeReturnsFalseAndWritesNothing) {
    SoundMeta m;
    OpenedRW o(m.file());
    auto block = m.block();
    snd_class_EX ex(block, kMetaAt, kMagic32);
    ex.read();
    auto scratch = platform::MemoryBlock::create(8);
    auto stream = platform::BinaryStream::overMemory(scratch);
    // Each index is tried below and above its range. The upper limit depends on the pitch range:
    // permutation 1 exists in range 0 but not in range 1.
    const int cases[][2] = {{-1, 0}, {2, 0}, {0, -1}, {0, 2}, {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << "," << c[1]);
        EXPECT_FALSE(o.reader.update_offset(c[0], c[1], 1, true));
        EXPECT_FALSE(o.reader.update_offset(*stream, c[0], c[1], 1, true));
        EXPECT_FALSE(ex.update_offset(c[0], c[1], 1, true));
        EXPECT_FALSE(ex.update_offset(*stream, c[0], c[1], 1, true));
    }
    EXPECT_EQ(o.now(), o.bytes);
    EXPECT_EQ(fixture::Bytes(block->bytes()), m.meta);
    EXPECT_EQ(scratch->toString(), std::string(8, '\0'));
}

TEST(SndClass, CountsOfTwoToTheThirtyFirstOrMoreGiveNoElements) {
    SoundMeta m;
    // As a signed 32-bit count this is negative, which means no elements and no failure. The
    // largest positive count, 0x7FFFFFFF, does fail in the next test.
    m.meta.putU32(152, 0x80000000u);
    OpenedRW o(m.file());
    EXPECT_TRUE(o.reader.ok());
    EXPECT_TRUE(o.reader.pitch.empty());
    EXPECT_FALSE(o.reader.update_offset(0, 0, 1, true));

    SoundMeta m2;
    m2.meta.putU32(0x300 + 60, 0xFFFFFFFFu);
    snd_class_EX ex(m2.block(), kMetaAt, kMagic32);
    ex.read();
    EXPECT_TRUE(ex.ok());
    ASSERT_EQ(ex.pitch.size(), 2u);
    // A count of 0xFFFFFFFF empties this pitch range alone; the next one keeps its permutation.
    EXPECT_TRUE(ex.pitch[0]->permutations.empty());
    EXPECT_EQ(ex.pitch[1]->permutations.size(), 1u);
}

TEST(SndClass, ArraysOutsideTheSourceFailAndListNothing) {
    struct Case {
        const char* what;
        uint32_t at, value;
    };
    // The places are chosen to fail in the block and, but for the third, in the file too. Two
    // pitch ranges at 0x4F0 end at 0x4F0 + 2 * 72 = 0x580, past the block's 0x500, and in the file
    // at 0x5C0, past 0x560. Two permutations at 0x4A0 end at 0x598 and 0x5D8.
    const Case cases[] = {
        {"pitch ranges past the end", 156, SoundMeta::addr(0x4F0)},
        {"pitch count too large", 152, 0x7FFFFFFFu},
        {"pitch ranges before the start", 156, kMagic},
        {"permutations past the end", 0x300 + 64, SoundMeta::addr(0x4A0)},
        {"permutation count too large", 0x300 + 60, 0x00100000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundMeta m;
        m.meta.putU32(c.at, c.value);
        // The file holds 0x40 bytes before the meta and 0x20 after it; the block only the meta.
        snd_class_EX ex(m.block(), kMetaAt, kMagic32);
        ex.read();
        EXPECT_FALSE(ex.ok());
        // In the last two cases the second pitch range is intact, yet its permutation must not be
        // listed either.
        EXPECT_EQ(permCount(ex), 0u);
        // The address equals the magic, so it means file position 0, which exists, but block
        // position -0x40, which does not.
        if (c.at == 156 && c.value == kMagic) continue;  // inside the file, before the meta
        OpenedRW o(m.file());
        EXPECT_FALSE(o.reader.ok());
        EXPECT_EQ(permCount(o.reader), 0u);
    }
    // One byte short of the 164-byte header.
    snd_class_EX shortBlock(platform::MemoryBlock::create(163), 0, 0);
    shortBlock.read();
    EXPECT_FALSE(shortBlock.ok());
    snd_class_EX none(nullptr, 0, 0);
    none.read();
    EXPECT_FALSE(none.ok());
    fixture::TempDir dir;
    snd_class_RW missing(dir.item("none.map"), dir.item("none.map"), kMetaAt, kMagic32);
    missing.read();
    EXPECT_FALSE(missing.ok());
    EXPECT_TRUE(missing.pitch.empty());
}

TEST(SndClass, ExpandedUpdateOutsideTheBlockReturnsFalseAndWritesNothing) {
    SoundMeta m;
    auto block = m.block();
    snd_class_EX ex(block, kMetaAt, kMagic32);
    ex.read();
    ASSERT_TRUE(ex.ok());
    // The flag and offset fields end at +76 and would still fit in the 100 bytes left. The update
    // has to fail all the same, because the 124-byte permutation as a whole no longer does.
    block->setSize(0x400 + 100);  // the block shrank under the last permutation
    const fixture::Bytes before(block->bytes());
    EXPECT_FALSE(ex.update_offset(1, 0, 0x99, true));
    auto stream = platform::BinaryStream::overMemory(block);
    EXPECT_FALSE(ex.update_offset(*stream, 1, 0, 0x99, true));
    EXPECT_EQ(fixture::Bytes(block->bytes()), before);
    EXPECT_EQ(ex.pitch[1]->permutations[0]->offset, 0x5002);
    // Permutation (0, 1) spans 0x17C to 0x1F8, well before the new end.
    EXPECT_TRUE(ex.update_offset(0, 1, 0x99, true));  // still inside
}

TEST(SndClass, PlainUpdateFailsWhenTheFileCannotBeWritten) {
    SoundMeta m;
    OpenedRW o(m.file());
    // With a budget of 0 the file write fails. The setting is static, so it is put back right
    // after the call, before other code writes files.
    platform::BinaryStream::setFileWriteBudgetForTesting(0);
    const bool result = o.reader.update_offset(0, 1, 0x4444, true);
    platform::BinaryStream::setFileWriteBudgetForTesting(-1);
    EXPECT_FALSE(result);
    EXPECT_EQ(o.reader.pitch[0]->permutations[1]->offset, 0x5001);
    EXPECT_EQ(o.now(), o.bytes);
    // With the file gone, the update must fail and must not create it again.
    ASSERT_TRUE(o.item->remove());
    EXPECT_FALSE(o.reader.update_offset(0, 1, 0x4444, true));
    EXPECT_FALSE(o.item->exists());
}

}  // namespace

TEST(SndClass, StreamReadSeesPendingWritesAndKeepsTheOwnersFlags) {
    SoundMeta m;
    fixture::TempDir dir;
    const fixture::Bytes file = m.file();
    auto stream = platform::BinaryStream::open(*dir.write("z.map", fixture::Bytes(file.size())), true);
    // The file on disk was created without these bytes, so the listing below can match only if the
    // read goes through the stream and sees its pending writes.
    stream->writeBytes(file.vec().data(), static_cast<int64_t>(file.size()));  // pending, not flushed
    // Writing at position -1 fails and raises the stream's write error, which has to survive the
    // read.
    stream->setPosition(-1);
    stream->writeUInt8(0);  // the owner's write error
    stream->setLittleEndian(false);
    snd_class_RW reader(dir.item("z.map"), dir.item("z.map"), kMetaAt, kMagic32);
    reader.read(*stream);
    expectListed(reader, kMetaAt);
    EXPECT_TRUE(stream->writeError());
    EXPECT_FALSE(stream->shortRead());

    // A permutation array past the end fails the reader and leaves the stream's flags as they were.
    SoundMeta bad;
    bad.meta.putU32(0x300 + 64, SoundMeta::addr(0x4F0));
    auto clean = platform::BinaryStream::open(*dir.write("b.map", bad.file()), false);
    snd_class_RW failing(dir.item("b.map"), dir.item("b.map"), kMetaAt, kMagic32);
    failing.read(*clean);
    EXPECT_FALSE(failing.ok());
    EXPECT_EQ(permCount(failing), 0u);
    EXPECT_FALSE(clean->shortRead());
}
