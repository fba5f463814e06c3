#include "rawdata/mod2_class.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/binary_stream.h"
#include "platform/memory_block.h"
#include "support/map_fixture.h"

namespace {

constexpr uint32_t kMagic = 0x9F7D0000u;  // top bit set: translation wraps
constexpr uint32_t kMetaAt = 0x40;

// A model meta: two geometries at +0x300; geometry 0 has two parts at +0x100,
// geometry 1 one part at +0x480 (after the geometry array). Every other byte
// is a pattern, so a stray write shows.
struct ModelMeta {
    fixture::Bytes meta = fixture::patternBytes(0x600, 0x21);

    static uint32_t addr(uint32_t rel) { return kMetaAt + rel + kMagic; }
    ModelMeta() {
        meta.putU32(208, 2);
        meta.putU32(212, addr(0x300));
        geometry(0x300, 2, 0x100);
        geometry(0x330, 1, 0x480);
        part(0x100, 0, 0);
        part(0x184, 0, 1);
        part(0x480, 1, 0);
    }
    void geometry(uint32_t at, uint32_t count, uint32_t parts) {
        meta.putU32(at + 36, count);
        meta.putU32(at + 40, addr(parts));
    }
    void part(uint32_t at, uint32_t g, uint32_t p) {
        const uint32_t k = g * 16 + p;
        meta.putU32(at + 72, 10 + k);
        meta.putU32(at + 76, 0x1000 + k);
        meta.putU32(at + 80, 0x2000 + k);
        meta.putU32(at + 88, 20 + k);
        meta.putU32(at + 100, 0x3000 + k);
    }
    fixture::Bytes file() const {
        fixture::Bytes f = fixture::patternBytes(kMetaAt, 0x77);
        f.append(meta);
        f.appendZeros(0x40);
        return f;
    }
};

struct Opened {
    fixture::TempDir dir;
    platform::FolderItemPtr item;
    fixture::Bytes bytes;
    mod2_class reader;
    explicit Opened(const fixture::Bytes& b, int32_t offset = kMetaAt)
        : item(dir.write("m.map", b)), bytes(b), reader(item, offset, static_cast<int32_t>(kMagic)) {
        reader.read();
    }
    fixture::Bytes now() const { return fixture::TempDir::read(item->path()); }
};

size_t partCount(const mod2_class& r) {
    size_t n = 0;
    for (const auto& g : r.geometries) n += g->parts.size();
    return n;
}

TEST(Mod2Class, ListsEveryPartWithItsFieldsAndPosition) {
    ModelMeta m;
    Opened o(m.file());
    const mod2_class& r = o.reader;
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.header->geometries_count, 2);
    EXPECT_EQ(r.header->geometries_offset, static_cast<int32_t>(kMetaAt + 0x300));
    ASSERT_EQ(r.geometries.size(), 2u);
    EXPECT_EQ(r.geometries[0]->pos, static_cast<int32_t>(kMetaAt + 0x300));
    EXPECT_EQ(r.geometries[1]->pos, static_cast<int32_t>(kMetaAt + 0x330));
    ASSERT_EQ(r.geometries[0]->parts.size(), 2u);
    ASSERT_EQ(r.geometries[1]->parts.size(), 1u);
    const struct {
        int g, p;
        uint32_t at;
    } expected[] = {{0, 0, 0x100}, {0, 1, 0x184}, {1, 0, 0x480}};
    for (const auto& e : expected) {
        const mod2_part& part = *r.geometries[e.g]->parts[e.p];
        const int32_t k = e.g * 16 + e.p;
        EXPECT_EQ(part.pos, static_cast<int32_t>(kMetaAt + e.at));
        EXPECT_EQ(part.ind_count, 10 + k);
        EXPECT_EQ(part.ind_offset1, 0x1000 + k);
        EXPECT_EQ(part.ind_offset2, 0x2000 + k);
        EXPECT_EQ(part.vert_count, 20 + k);
        EXPECT_EQ(part.vert_offset, 0x3000 + k);
    }
    // A second read gives the same values in new objects.
    auto firstPart = r.geometries[0]->parts[0];
    o.reader.read();
    ASSERT_EQ(partCount(o.reader), 3u);
    EXPECT_NE(o.reader.geometries[0]->parts[0], firstPart);
    EXPECT_EQ(o.reader.geometries[0]->parts[0]->vert_offset, firstPart->vert_offset);
}

TEST(Mod2Class, ListsTheFixtureModelsPartsAndTheirData) {
    const fixture::BuiltMap map = fixture::realisticMap();
    const fixture::TagPlace& tag = map.layout.tag(map.layout.indexOf(fixture::names::model));
    fixture::TempDir dir;
    mod2_class r(dir.write("f.map", map), static_cast<int32_t>(tag.meta_offset),
                 static_cast<int32_t>(map.layout.magic));
    r.read();
    ASSERT_TRUE(r.ok());
    std::map<std::string, fixture::Piece> pieces;
    for (const auto& piece : tag.pieces) pieces[piece.key] = piece;
    std::vector<uint32_t> positions;
    for (size_t g = 0; g < r.geometries.size(); ++g) {
        for (size_t p = 0; p < r.geometries[g]->parts.size(); ++p) {
            const mod2_part& part = *r.geometries[g]->parts[p];
            positions.push_back(static_cast<uint32_t>(part.pos));
            const std::string key = "mod2:geometry:" + std::to_string(g) + ":part:" + std::to_string(p);
            const fixture::Piece& vert = pieces.at(key + ":vert");
            const fixture::Piece& ind = pieces.at(key + ":ind");
            EXPECT_EQ(map.layout.model_area_offset + static_cast<uint32_t>(part.vert_offset), vert.offset);
            EXPECT_EQ(static_cast<uint32_t>(part.vert_count) * 68, vert.size);
            EXPECT_EQ(map.layout.model_area_offset + map.layout.model_index_offset +
                          static_cast<uint32_t>(part.ind_offset1),
                      ind.offset);
            EXPECT_EQ(static_cast<uint32_t>(part.ind_count) * 2 + 4, ind.size);
        }
    }
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions, tag.element_offsets);
}

// Expected file after rewriting part 1 of geometry 0 with `value` under `kind`.
fixture::Bytes afterUpdate(fixture::Bytes file, int32_t value, int32_t kind) {
    const size_t pos = kMetaAt + 0x184;
    if (kind == 1) file.putI32(pos + 100, value);
    if (kind == 2) {
        file.putI32(pos + 76, value);
        file.putI32(pos + 80, value);
    }
    return file;
}

TEST(Mod2Class, PlainUpdateRewritesOnlyTheReferenceWordsForEachKind) {
    for (int32_t kind : {1, 2, 0, 3, 7}) {
        SCOPED_TRACE(kind);
        ModelMeta m;
        Opened o(m.file());
        ASSERT_TRUE(o.reader.update_offset(0, 1, 0x55AA, kind));
        EXPECT_EQ(o.now(), afterUpdate(o.bytes, 0x55AA, kind));
        const mod2_part& part = *o.reader.geometries[0]->parts[1];
        EXPECT_EQ(part.vert_offset, kind == 1 ? 0x55AA : 0x3001);
        EXPECT_EQ(part.ind_offset1, kind == 2 ? 0x55AA : 0x1001);
        EXPECT_EQ(part.ind_offset2, kind == 2 ? 0x55AA : 0x2001);
    }
}

TEST(Mod2Class, StreamUpdateWritesExactlyTwentyBytesAndStopsAfterThePart) {
    ModelMeta m;
    Opened o(m.file());
    // A stream over different bytes shows exactly which bytes the write touches.
    auto block = platform::MemoryBlock::create(static_cast<int64_t>(o.bytes.size()));
    std::fill(block->bytes().begin(), block->bytes().end(), 0xEE);
    auto stream = platform::BinaryStream::overMemory(block);
    stream->setLittleEndian(false);
    stream->setPosition(3);
    ASSERT_TRUE(o.reader.update_offset(*stream, 1, 0, 0x7788, 2));
    const int64_t pos = kMetaAt + 0x480;
    EXPECT_EQ(stream->position(), pos + 132);
    fixture::Bytes expected(o.bytes.size(), 0xEE);
    expected.putU32(pos + 72, 10 + 16);
    expected.putU32(pos + 76, 0x7788);
    expected.putU32(pos + 80, 0x7788);
    expected.putU32(pos + 88, 20 + 16);
    expected.putU32(pos + 100, 0x3000 + 16);
    EXPECT_EQ(fixture::Bytes(block->bytes()), expected);
}

TEST(Mod2Class, IndexOutOfRangeReturnsFalseAndWritesNothing) {
    ModelMeta m;
    Opened o(m.file());
    auto block = platform::MemoryBlock::create(16);
    auto stream = platform::BinaryStream::overMemory(block);
    const int cases[][2] = {{-1, 0}, {2, 0}, {0, -1}, {0, 2}, {1, 1}, {1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << "," << c[1]);
        EXPECT_FALSE(o.reader.update_offset(c[0], c[1], 1, 1));
        EXPECT_FALSE(o.reader.update_offset(*stream, c[0], c[1], 1, 1));
    }
    EXPECT_EQ(o.now(), o.bytes);
    EXPECT_EQ(block->size(), 16);
    EXPECT_EQ(stream->position(), 0);
    mod2_class unread(o.item, kMetaAt, static_cast<int32_t>(kMagic));
    EXPECT_FALSE(unread.update_offset(0, 0, 1, 1));
}

TEST(Mod2Class, CountsOfTwoToTheThirtyFirstOrMoreGiveNoElements) {
    ModelMeta m;
    m.meta.putU32(208, 0x80000000u);
    Opened o(m.file());
    EXPECT_TRUE(o.reader.ok());
    EXPECT_TRUE(o.reader.geometries.empty());

    ModelMeta m2;
    m2.meta.putU32(0x300 + 36, 0xFFFFFFFFu);
    Opened o2(m2.file());
    EXPECT_TRUE(o2.reader.ok());
    ASSERT_EQ(o2.reader.geometries.size(), 2u);
    EXPECT_TRUE(o2.reader.geometries[0]->parts.empty());
    EXPECT_EQ(o2.reader.geometries[1]->parts.size(), 1u);
}

TEST(Mod2Class, ArraysOutsideTheFileFailAndListNothing) {
    struct Case {
        const char* what;
        uint32_t at, value;
    };
    const Case cases[] = {
        {"geometries past the end", 212, ModelMeta::addr(0x5F0)},
        {"geometry count too large", 208, 0x7FFFFFFFu},
        {"geometries before the start", 212, kMagic - 8},
        {"parts past the end", 0x300 + 40, ModelMeta::addr(0x600)},
        {"part count too large", 0x300 + 36, 0x01000000u},
        {"parts wrap below zero", 0x300 + 40, kMagic - 132},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelMeta m;
        m.meta.putU32(c.at, c.value);
        Opened o(m.file());
        EXPECT_FALSE(o.reader.ok());
        EXPECT_EQ(partCount(o.reader), 0u);
        EXPECT_LE(o.reader.geometries.size(), 1u);
    }
    ModelMeta m;
    Opened past(m.file(), static_cast<int32_t>(m.file().size()) - 200);  // head runs past the end
    EXPECT_FALSE(past.reader.ok());
    EXPECT_TRUE(past.reader.geometries.empty());
    Opened negative(m.file(), -4);
    EXPECT_FALSE(negative.reader.ok());

    fixture::TempDir dir;
    mod2_class missing(dir.item("none.map"), kMetaAt, static_cast<int32_t>(kMagic));
    missing.read();
    EXPECT_FALSE(missing.ok());
    EXPECT_TRUE(missing.geometries.empty());
    ASSERT_NE(missing.header, nullptr);
}

TEST(Mod2Class, PlainUpdateFailsWhenTheFileCannotBeWritten) {
    ModelMeta m;
    Opened o(m.file());
    platform::BinaryStream::setFileWriteBudgetForTesting(0);
    const bool result = o.reader.update_offset(0, 0, 0x4444, 1);
    platform::BinaryStream::setFileWriteBudgetForTesting(-1);
    EXPECT_FALSE(result);
    EXPECT_EQ(o.reader.geometries[0]->parts[0]->vert_offset, 0x3000);
    EXPECT_EQ(o.now(), o.bytes);

    ASSERT_TRUE(o.item->remove());
    EXPECT_FALSE(o.reader.update_offset(0, 0, 0x4444, 1));
    EXPECT_EQ(o.reader.geometries[0]->parts[0]->vert_offset, 0x3000);
    EXPECT_FALSE(o.item->exists());
}

}  // namespace

namespace {

// A read-write stream over a file of zeros that holds the model's bytes only
// as pending (unflushed) writes, with both sticky flags already set.
platform::BinaryStreamPtr pendingStream(fixture::TempDir& dir, const fixture::Bytes& bytes) {
    auto stream = platform::BinaryStream::open(*dir.write("z.map", fixture::Bytes(bytes.size())), true);
    stream->writeBytes(bytes.vec().data(), static_cast<int64_t>(bytes.size()));
    stream->setPosition(-1);
    stream->writeUInt8(0);  // the owner's write error
    stream->setPosition(stream->length());
    stream->readUInt8();  // and a short read of its own
    stream->setLittleEndian(false);
    return stream;
}

}  // namespace

TEST(Mod2Class, StreamReadSeesPendingWritesAndKeepsTheOwnersFlags) {
    ModelMeta m;
    fixture::TempDir dir;
    auto stream = pendingStream(dir, m.file());
    mod2_class reader(dir.item("z.map"), kMetaAt, static_cast<int32_t>(kMagic));
    reader.read(*stream);
    EXPECT_TRUE(reader.ok());
    ASSERT_EQ(partCount(reader), 3u);
    EXPECT_EQ(reader.geometries[1]->parts[0]->vert_offset, 0x3010);
    EXPECT_TRUE(stream->writeError());
    EXPECT_TRUE(stream->shortRead());

    // On a clean stream: a failing read fails the reader, a good one leaves no flag.
    auto clean = platform::BinaryStream::open(*dir.write("m.map", m.file()), false);
    mod2_class past(dir.item("m.map"), static_cast<int32_t>(m.file().size()) - 200, static_cast<int32_t>(kMagic));
    past.read(*clean);
    EXPECT_FALSE(past.ok());
    EXPECT_TRUE(past.geometries.empty());
    mod2_class good(dir.item("m.map"), kMetaAt, static_cast<int32_t>(kMagic));
    good.read(*clean);
    EXPECT_TRUE(good.ok());
    EXPECT_EQ(partCount(good), 3u);
    EXPECT_FALSE(clean->shortRead());
}
