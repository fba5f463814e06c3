// The fixture builder writes the documented bytes at the documented places.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "support/map_fixture.h"

using fixture::Bytes;
using fixture::BuiltMap;
using fixture::MapKind;
using fixture::RealisticOptions;

namespace {

// The NUL-terminated string at a file offset.
std::string cString(const Bytes& b, uint32_t at) {
    // The bound is tested before the byte is read, so an offset at or past the end gives an empty
    // string and an unterminated name stops with the data.
    std::string s;
    while (at < b.size() && b.u8(at) != 0) s.push_back(static_cast<char>(b.u8(at++)));
    return s;
}

// One file layout and the values expected in it. The label becomes part of the test name, so it
// must be unique and hold only letters, digits and underscores.
struct LayoutCase {
    const char* label;
    // Designated initializers in the table set only what differs; the other options keep their
    // defaults.
    RealisticOptions options;
    int32_t version;
    // Needed beside version, since the demo and the plain version 6 map both expect 6 but keep
    // their header fields at different offsets.
    bool demo;
    uint32_t index_header_size;
    // What is subtracted from a stored address to get a file offset. The two Xbox rows lie on
    // either side of 2^31, so address arithmetic done in signed 32-bit values would show up.
    uint32_t magic;
};

const LayoutCase kLayouts[] = {
    {"pc7", {.kind = MapKind::Pc}, 7, false, 40, 0x40400000u},
    {"pc6_normal_layout", {.kind = MapKind::PcVersion6}, 6, false, 40, 0x40400000u},
    {"demo", {.kind = MapKind::Demo}, 6, true, 40, 0x40400000u},
    {"xbox_magic_above_2_31", {.kind = MapKind::Xbox}, 5, false, 36, 0x803A0000u},
    {"xbox_magic_below_2_31", {.kind = MapKind::Xbox, .magic = 0x7F3A0000u}, 5, false, 36, 0x7F3A0000u},
    {"custom_edition", {.kind = MapKind::CustomEdition}, 609, false, 40, 0x40400000u},
};

class MapFixtureLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MapFixtureLayout, HeaderAndIndexHeaderAtTheirPlaces) {
    const LayoutCase& c = GetParam();
    BuiltMap map = fixture::realisticMap(c.options);
    const Bytes& b = map.bytes;
    const fixture::Layout& L = map.layout;
    // Fatal, because the reads below rely on the buffer being as long as the layout says.
    ASSERT_EQ(b.size(), L.file_size);

    // File offset of the index header; the header word that holds it depends on the layout, 0x5EC
    // for the demo and 0x10 otherwise.
    uint32_t tio;
    if (c.demo) {
        EXPECT_NE(b.string(0, 4), "daeh");
        EXPECT_EQ(b.i32(0x588), 6);
        // The length 8 takes in the terminating NUL, so a name running on into further characters
        // would fail.
        EXPECT_EQ(b.string(0x58C, 8), std::string("fixture\0", 8));
        EXPECT_EQ(b.u32(0x5E8), b.size());
        tio = b.u32(0x5EC);
        EXPECT_EQ(b.u32(0x2C4), b.size() - tio);
        // A byte outside every field comes from the pattern.
        EXPECT_EQ(b.u8(0x100), fixture::patternBytes(2048, 0x5B).u8(0x100));
    } else {
        EXPECT_EQ(b.string(0, 4), "daeh");
        EXPECT_EQ(b.i32(4), c.version);
        EXPECT_EQ(b.u32(8), b.size());
        tio = b.u32(0x10);
        EXPECT_EQ(b.u32(0x14), b.size() - tio);
        EXPECT_EQ(b.string(0x20, 8), std::string("fixture\0", 8));
        EXPECT_EQ(b.string(0x7FC, 4), "toof");
    }
    EXPECT_EQ(tio, L.TagIndexOffset);

    // Index header: magic rule, BaseTag, tag count, model area, footer.
    EXPECT_EQ(b.u32(tio) - (tio + c.index_header_size), c.magic);
    // The first index word is the address of the first tag entry, which lies index_header_size
    // bytes after tio. Taking that file offset away leaves the magic, and the builder must report
    // the same value.
    EXPECT_EQ(L.magic, c.magic);
    EXPECT_EQ(b.u32(tio + 4), 0xE1740000u);  // the scenario, tag 0
    EXPECT_EQ(b.i32(tio + 12), static_cast<int32_t>(L.tags.size()));
    EXPECT_EQ(b.u32(tio + 20), L.model_area_offset);
    // Nine vertices of 68 bytes each give 612, the distance from the start of the model area to
    // its index data. The 4 is the vertex count that the model test reads back for geometry 1,
    // part 0.
    EXPECT_EQ(b.u32(tio + 28), (3u + 4u + 2u) * 68u);  // index data follows the vertex data
    // The footer is the header's last word, so it moves with the header size: tio + 32 in the
    // 36-byte form, tio + 36 in the 40-byte form.
    EXPECT_EQ(b.u32(tio + c.index_header_size - 4), 0x73676174u);
    // In the 36-byte form tio + 32 already holds the footer, so there is no size word to compare.
    if (c.index_header_size == 40) {
        EXPECT_EQ(b.u32(tio + 32), L.model_area_size);
    }
}

TEST_P(MapFixtureLayout, EntriesNamesAndMetaAddresses) {
    const LayoutCase& c = GetParam();
    BuiltMap map = fixture::realisticMap(c.options);
    const Bytes& b = map.bytes;
    const fixture::Layout& L = map.layout;
    // Entries start right behind the index header and take 32 bytes each, so tag 2 lies at first +
    // 64.
    uint32_t first = b.u32(c.demo ? 0x5EC : 0x10) + c.index_header_size;
    ASSERT_GE(L.tags.size(), 7u);
    for (size_t i = 0; i < L.tags.size(); ++i) {
        SCOPED_TRACE(L.tags[i].name);
        const fixture::TagPlace& t = L.tags[i];
        uint32_t e = first + 32u * static_cast<uint32_t>(i);
        EXPECT_EQ(b.string(e, 4), t.class1);
        EXPECT_EQ(b.u32(e + 12), 0xE1740000u + i);
        // Names are stored as addresses; without subtracting the magic the offset would point far
        // outside the buffer.
        EXPECT_EQ(cString(b, b.u32(e + 16) - c.magic), t.name);
        EXPECT_EQ(b.i32(e + 24), t.CE_flag);
        uint32_t stored = b.u32(e + 20);
        // A BSP's entry holds no meta address. Its place comes from the scenario's BSP records,
        // which MapFixtureBspBlock checks.
        if (t.class1 == "psbs") {
            EXPECT_EQ(stored, 0u);
        } else if (t.meta_size > 0) {
            // Only tags with meta reach this. The Custom Edition bitmap has none and stores the
            // plain number 5, from which no magic can be taken.
            EXPECT_EQ(stored - c.magic, t.meta_offset);
            EXPECT_EQ(t.expected_offset, static_cast<int32_t>(t.meta_offset));
        }
    }
    EXPECT_EQ(L.tag(0).class1, "rncs");
    EXPECT_EQ(L.tag(L.indexOf(fixture::names::shader)).class2, "rdhs");
    // The bitmap's second class is four 0xFF bytes, not blanks or zeros.
    EXPECT_EQ(L.tag(L.indexOf(fixture::names::bitmap)).class2, std::string(4, '\xFF'));
}

TEST_P(MapFixtureLayout, ModelPartDataAtTheModelArea) {
    const LayoutCase& c = GetParam();
    BuiltMap map = fixture::realisticMap(c.options);
    const Bytes& b = map.bytes;
    const fixture::TagPlace& t = map.layout.tag(map.layout.indexOf(fixture::names::model));
    uint32_t tio = b.u32(c.demo ? 0x5EC : 0x10);
    // Vertex offsets count from area, index offsets from ind_area; mixing the two bases would read
    // the wrong block.
    uint32_t area = b.u32(tio + 20), ind_area = area + b.u32(tio + 28);

    // Walk head -> geometry 1 -> part 0 from the words alone.
    ASSERT_EQ(b.u32(t.meta_offset + 208), 2u);
    // Geometries are 48 bytes apart, so adding 48 to the address of the first one reaches geometry
    // 1; the count of 2 checked above guarantees it exists.
    uint32_t geo1 = b.u32(t.meta_offset + 212) - c.magic + 48;
    ASSERT_EQ(b.u32(geo1 + 36), 2u);
    uint32_t part = b.u32(geo1 + 40) - c.magic;
    uint32_t ind_count = b.u32(part + 72), ind_offset1 = b.u32(part + 76), vert_count = b.u32(part + 88);
    EXPECT_EQ(ind_count, 6u);
    EXPECT_EQ(b.u32(part + 80), ind_offset1);
    EXPECT_EQ(vert_count, 4u);
    uint32_t vert_at = area + b.u32(part + 100), ind_at = ind_area + ind_offset1;

    // The pieces the expansion should cut, in its order, agree with the words.
    ASSERT_EQ(t.pieces.size(), 6u);
    // Each part gives an index piece and then a vertex piece. Geometry 0 takes pieces 0 and 1, so
    // geometry 1 starts at 2.
    const fixture::Piece& ind = t.pieces[2];
    const fixture::Piece& vert = t.pieces[3];
    EXPECT_EQ(ind.key, "mod2:geometry:1:part:0:ind");
    EXPECT_EQ(vert.key, "mod2:geometry:1:part:0:vert");
    EXPECT_EQ(ind.offset, ind_at);
    // Two bytes per index plus 4 more: 6 * 2 + 4 = 16. The extra 4 explain why a part with no
    // indices still has a block.
    EXPECT_EQ(ind.size, ind_count * 2 + 4);
    EXPECT_EQ(vert.offset, vert_at);
    EXPECT_EQ(vert.size, vert_count * 68);
    EXPECT_EQ(vert.bytes, b.string(vert_at, vert.size));
    EXPECT_EQ(ind.bytes, b.string(ind_at, ind.size));
    // Rules out a match between two zeroed blocks, which would prove nothing about the offsets.
    EXPECT_NE(vert.bytes, std::string(vert.size, '\0'));
    EXPECT_EQ(t.element_offsets[1], part);
    // The last part (ind_count 0) still has a 4-byte index block.
    EXPECT_EQ(t.pieces[4].size, 4u);
}

// The parameter's label names each instance, so a failure shows the layout instead of a number.
INSTANTIATE_TEST_SUITE_P(Layouts, MapFixtureLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.label); });

class MapFixtureBspBlock : public ::testing::TestWithParam<int> {};

TEST_P(MapFixtureBspBlock, RecordsNameTheBspTagsWithTheirOwnMagic) {
    const int count = GetParam();
    BuiltMap map = fixture::realisticMap({.kind = MapKind::Pc, .bsp_count = count});
    const Bytes& b = map.bytes;
    const fixture::Layout& L = map.layout;
    uint32_t scnr = L.tag(0).meta_offset;
    // The last word read below starts at 0x5A8 and ends at 0x5AC, so a shorter meta would send the
    // reads into whatever follows it.
    ASSERT_GE(L.tag(0).meta_size, 0x5ACu);
    ASSERT_EQ(b.i32(scnr + 0x5A4), count);
    uint32_t records = b.u32(scnr + 0x5A8) - L.magic;
    EXPECT_EQ(records, L.bsp_block_offset);
    ASSERT_EQ(L.bsp_records.size(), static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        uint32_t r = records + 32u * static_cast<uint32_t>(k);
        // The BSP tags follow the scenario directly: record k belongs to tag 1 + k.
        const fixture::TagPlace& bsp = L.tag(1 + k);
        // The first word is already a file offset, unlike the name address further on in the
        // record. The third is the BSP's own magic, used only for addresses inside its data.
        uint32_t data = b.u32(r), size = b.u32(r + 4), magic = b.u32(r + 8);
        EXPECT_EQ(b.string(r + 16, 4), "psbs");
        EXPECT_EQ(cString(b, b.u32(r + 20) - L.magic), fixture::names::bsp(k));
        EXPECT_EQ(b.u32(r + 28), bsp.tagID);
        EXPECT_EQ(size, 256u);
        // Each BSP gets a magic of its own, 0x10000 apart: record 2 expects 0x82A20000. Mistaking
        // one BSP's magic for another's therefore gives a wrong offset.
        EXPECT_EQ(magic, 0x82A00000u + 0x10000u * static_cast<uint32_t>(k));
        EXPECT_EQ(bsp.expected_offset, static_cast<int32_t>(data));
        EXPECT_EQ(bsp.expected_metasize, 256);
        // Inside the BSP data: a reflexive in its own coordinates, then a dependency.
        EXPECT_EQ(b.u32(data), 1u);
        // Counts from the start of the BSP data, not of the file: the stored address is the BSP's
        // magic plus 0x80.
        EXPECT_EQ(b.u32(data + 4) - magic, 0x80u);
        EXPECT_EQ(b.string(data + 16, 4), "mtib");
        EXPECT_EQ(b.u32(data + 28), L.tag(L.indexOf(fixture::names::bitmap)).tagID);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, MapFixtureBspBlock, ::testing::Values(1, 2, 3));

TEST(MapFixture, SoundAndBitmapReferencesPointAtTheirData) {
    BuiltMap map = fixture::realisticMap();
    const Bytes& b = map.bytes;
    const fixture::Layout& L = map.layout;

    const fixture::TagPlace& snd = L.tag(L.indexOf(fixture::names::sound));
    ASSERT_EQ(b.u32(snd.meta_offset + 152), 2u);
    uint32_t pitch0 = b.u32(snd.meta_offset + 156) - L.magic;
    ASSERT_EQ(b.u32(pitch0 + 60), 2u);
    // Permutations are 124 bytes apart, so this is the second one of pitch range 0.
    uint32_t perm1 = b.u32(pitch0 + 64) - L.magic + 124;
    EXPECT_EQ(b.u32(perm1 + 64), 24u);
    EXPECT_EQ(b.u8(perm1 + 68), 0);  // internal
    EXPECT_EQ(b.u16(perm1 + 42), 0xFFFFu);
    ASSERT_EQ(snd.pieces.size(), 3u);
    EXPECT_EQ(snd.pieces[1].key, "snd!:pitch:0:permutation:1");
    // The sample data is located by a plain file offset, with no magic to subtract, although the
    // permutation itself was reached through an address.
    EXPECT_EQ(snd.pieces[1].offset, b.u32(perm1 + 72));
    EXPECT_EQ(snd.pieces[1].bytes.size(), 24u);
    EXPECT_EQ(snd.element_offsets[1], perm1);

    const fixture::TagPlace& bmp = L.tag(L.indexOf(fixture::names::bitmap));
    ASSERT_EQ(b.u32(bmp.meta_offset + 96), 2u);
    // Image records are 48 bytes apart; this is the second of the two counted above.
    uint32_t img1 = b.u32(bmp.meta_offset + 100) - L.magic + 48;
    EXPECT_EQ(b.string(img1, 4), "mtib");
    EXPECT_EQ(b.u16(img1 + 12), 14u);      // DXT1
    EXPECT_EQ(b.u16(img1 + 14), 0x0001u);  // pixels in the map
    EXPECT_EQ(b.u32(img1 + 28), 32u);
    ASSERT_EQ(bmp.pieces.size(), 2u);
    EXPECT_EQ(bmp.pieces[1].key, "bitm:image_info:1");
    EXPECT_EQ(bmp.pieces[1].offset, b.u32(img1 + 24));
    EXPECT_EQ(bmp.pieces[1].bytes, b.string(b.u32(img1 + 24), 32));
}

TEST(MapFixture, MetaWordsReflexiveDependencyNullDependencyLoneId) {
    BuiltMap map = fixture::realisticMap();
    const Bytes& b = map.bytes;
    const fixture::Layout& L = map.layout;
    const fixture::TagPlace& sh = L.tag(L.indexOf(fixture::names::shader));
    const fixture::TagPlace& bmp = L.tag(L.indexOf(fixture::names::bitmap));
    uint32_t m = sh.meta_offset;
    EXPECT_EQ(b.u32(m + 0x00), 2u);
    EXPECT_EQ(b.u32(m + 0x04), L.magic + m + 0x40);
    EXPECT_EQ(b.u32(m + 0x08), 0u);
    EXPECT_EQ(b.string(m + 0x0C, 4), "mtib");
    EXPECT_EQ(b.u32(m + 0x10), bmp.stored_name_address);
    EXPECT_EQ(b.u32(m + 0x14), 0u);
    EXPECT_EQ(b.u32(m + 0x18), bmp.tagID);
    EXPECT_EQ(b.string(m + 0x1C, 4), "mtib");
    // An empty reference keeps its class and is marked by an ID of all ones.
    EXPECT_EQ(b.u32(m + 0x28), 0xFFFFFFFFu);
    // The empty dependency fills 0x1C to 0x2B, so this ID comes right after it, with no class or
    // name in front.
    EXPECT_EQ(b.u32(m + 0x2C), L.tag(L.indexOf(fixture::names::model)).tagID);

    // The description lists what was written, in offset order.
    ASSERT_EQ(sh.reflexives.size(), 1u);
    // The description counts from the start of the meta: the word stored as magic + m + 0x40 is
    // listed as 0x40.
    EXPECT_EQ(sh.reflexives[0].translation, 0x40u);
    ASSERT_EQ(sh.dependencies.size(), 4u);
    EXPECT_EQ(sh.dependencies[1].offset, 0x1Cu);
    EXPECT_EQ(sh.dependencies[1].tag_name, "nulled out");
    EXPECT_EQ(sh.dependencies[3].tag_name, fixture::names::sound);
    ASSERT_EQ(sh.lone_ids.size(), 1u);
    EXPECT_EQ(sh.lone_ids[0].offset, 0x2Cu);
    // The scenario's BSP block is a reflexive; each record ends in a dependency's shape.
    EXPECT_EQ(L.tag(0).reflexives.back().offset, 0x5A4u);
    const auto& deps = L.tag(0).dependencies;
    // The record block starts at 0x5B0 in the scenario's meta, and the dependency sits 16 bytes
    // into a record. Searching by offset keeps the test independent of how many other dependencies
    // come first.
    auto first_record = std::find_if(deps.begin(), deps.end(), [](const auto& d) { return d.offset == 0x5B0 + 16; });
    ASSERT_NE(first_record, deps.end());
    EXPECT_EQ(first_record->tag_class, "psbs");
    EXPECT_EQ(first_record->tag_name, fixture::names::bsp(0));
}

TEST(MapFixture, CustomEditionFlagTags) {
    BuiltMap map = fixture::realisticMap({.kind = MapKind::CustomEdition});
    const fixture::Layout& L = map.layout;
    const fixture::TagPlace& ce_snd = L.tag(L.indexOf(fixture::names::ce_sound));
    const fixture::TagPlace& ce_bmp = L.tag(L.indexOf(fixture::names::ce_bitmap));
    EXPECT_EQ(map.bytes.i32(ce_snd.entry_offset + 24), 1);
    EXPECT_EQ(map.bytes.u32(ce_snd.entry_offset + 20) - L.magic, ce_snd.meta_offset);  // "!dns": magic subtracted
    // The expected size is 0 even though the entry does lead to a meta offset.
    EXPECT_EQ(ce_snd.expected_metasize, 0);
    EXPECT_EQ(map.bytes.i32(ce_bmp.entry_offset + 24), 1);
    EXPECT_EQ(map.bytes.u32(ce_bmp.entry_offset + 20), 5u);  // kept as stored
    EXPECT_EQ(ce_bmp.expected_offset, 5);
    EXPECT_EQ(ce_bmp.meta_size, 0u);
}

TEST(MapFixture, UnknownClassNoTagsAndOneTag) {
    BuiltMap unknown = fixture::realisticMap({.unknown_class = true});
    EXPECT_EQ(unknown.layout.tag(unknown.layout.indexOf(fixture::names::unknown)).class1, "zyxw");

    BuiltMap none = fixture::realisticMap({.tags = RealisticOptions::Tags::None});
    EXPECT_EQ(none.bytes.i32(none.layout.TagIndexOffset + 12), 0);
    EXPECT_EQ(none.layout.scenario, -1);
    // With no tags nothing follows the 40-byte index header, so the file ends there.
    EXPECT_EQ(none.bytes.size(), none.layout.TagIndexOffset + 40u);

    BuiltMap one = fixture::realisticMap({.tags = RealisticOptions::Tags::One});
    ASSERT_EQ(one.layout.tags.size(), 1u);
    const fixture::TagPlace& s = one.layout.tag(0);
    EXPECT_EQ(one.bytes.i32(s.meta_offset + 0x5A4), 0);
    EXPECT_EQ(s.meta_offset + s.meta_size, one.bytes.size());  // the last meta runs to the end
}

TEST(MapFixture, HostileCopiesAndTempDir) {
    BuiltMap map = fixture::realisticMap();
    BuiltMap cut = map.truncated(2000);
    EXPECT_EQ(cut.bytes.size(), 2000u);
    // The largest positive int32 as a tag count, far more than the file could hold.
    BuiltMap big = map.withU32(map.layout.TagIndexOffset + 12, 0x7FFFFFFFu);
    EXPECT_EQ(big.bytes.u32(map.layout.TagIndexOffset + 12), 0x7FFFFFFFu);
    // truncated and withU32 return changed copies; the source map must keep its real count so that
    // one map can serve several cases.
    EXPECT_EQ(map.bytes.i32(map.layout.TagIndexOffset + 12), static_cast<int32_t>(map.layout.tags.size()));

    std::filesystem::path where;
    {
        // The inner scope ends this object's life before the last check, which expects its
        // destructor to have removed the directory. The path is copied out first because it is
        // needed afterwards.
        fixture::TempDir dir;
        where = dir.path();
        platform::FolderItemPtr f = dir.write("fixture.map", map);
        EXPECT_TRUE(f->exists());
        EXPECT_EQ(fixture::TempDir::read(dir.path() / "fixture.map"), map.bytes);
    }
    EXPECT_FALSE(std::filesystem::exists(where));
}

TEST(MapFixture, FillPastTheMetaIsRefused) {
    fixture::MapBuilder b;
    fixture::TagSpec t;
    t.name = "small";
    t.meta = Bytes(8);
    // A 4-byte write at offset 8 needs bytes 8 to 11, but the meta has only 0 to 7; the last
    // offset that fits is 4.
    t.fills.push_back([](fixture::MetaContext& m) { m.u32(8, 1); });
    b.addTag(t);
    // The fill runs during build, not when the tag is added, so the exception is expected here.
    EXPECT_THROW(b.build(), std::logic_error);
}

}  // namespace
