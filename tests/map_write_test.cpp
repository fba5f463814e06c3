// The map rebuild writer: a read and expanded map written to a new file.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <memory>

#include "map/bsp_scenario_data.h"
#include "map/map.h"
#include "map/map_header.h"
#include "map/map_index_header.h"
#include "map/meta.h"
#include "map/v_folder.h"
#include "platform/binary_stream.h"
#include "platform/cooperative_thread.h"
#include "platform/scripted_ui.h"
#include "support/map_fixture.h"
#include "support/rebuilt_map_checker.h"
#include "write/map_rebuild_window.h"

namespace {

using fixture::BuiltMap;
using fixture::TempDir;

// The ID the rebuild gives the tag at an index. Both halves rise by one per tag: index 1 gives
// 0xE1750001 and index 5 gives 0xE1790005, so the low half is the index itself.
uint32_t idAt(int64_t index) { return static_cast<uint32_t>(0xE1740000u + static_cast<uint64_t>(index) * 0x10001u); }

// Files in the folder other than those named.
std::vector<std::string> strayFiles(const TempDir& dir, std::initializer_list<std::string> known) {
    // Directory order is unspecified, so callers compare the result only where at most one name is
    // expected.
    std::vector<std::string> stray;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) stray.push_back(name);
    }
    return stray;
}

// One rebuild from start to end: the constructor writes the built map to in.map, reads and expands
// it, and run() writes it to `output`. The tests then compare three things: the new file's bytes,
// the source layout the fixture recorded, and the fields of the map, which the write updates to
// the new file's offsets and IDs. A test may change `output` or the map's records between
// construction and run().
struct Rebuild {
    TempDir dir;
    platform::ScopedScriptedUi ui;
    BuiltMap source;
    platform::FolderItemPtr input;
    platform::FolderItemPtr output;
    std::shared_ptr<H1::Map> map;
    bool ok = false;

    explicit Rebuild(BuiltMap built) : source(std::move(built)) {
        input = dir.write("in.map", source);
        output = dir.item("out.map");
        // The result is null when the map can't be read or expanded, so tests check it before they
        // touch its tags.
        map = fixture::readAndExpand(input);
    }
    bool run(bool withWindow = true) {
        std::shared_ptr<Map_Rebuild_Window> window;
        // The window is made for this run alone and closed whether or not the write succeeds;
        // without it the writer gets a null pointer.
        if (withWindow) window = std::make_shared<Map_Rebuild_Window>();
        ok = map->write(output, window);
        if (window) window->close();
        return ok;
    }
    // The file is read again on each call, from whatever `output` names at that moment.
    fixture::Bytes out() const { return TempDir::read(output->path()); }
    std::vector<std::string> statusLines() { return ui->textsSet(Map_Rebuild_Window::kTitle, "StaticText2"); }
};

// The key must match exactly. A missing piece throws, so the test stops with the key in its
// message instead of going on with a wrong piece.
const H1::Meta_Raw& pieceOf(const H1::Meta& tag, const std::string& key) {
    for (const auto& piece : tag.raw_data)
        if (piece->str_info == key) return *piece;
    throw std::runtime_error("no piece " + key);
}

// The realistic map, tag by tag: 0 scenario, 1 BSP, 2 bitmap, 3 sound, 4 model, 5 shader, 6 effect.
TEST(MapWrite, RealisticMapLayoutIdsAndPatchedWords) {
    Rebuild r(fixture::realisticMap());
    ASSERT_TRUE(r.map);
    ASSERT_TRUE(r.run());
    const auto f = r.out();
    // After the write, the offsets, IDs and name offsets in `m` are those of the new file, while
    // `src` still says where the fixture had put things in the old one.
    const auto& src = r.source.layout;
    const H1::Map& m = *r.map;

    // Layout: header, BSP slot, bitmap, sound, vertex, index data, then the index.
    const int64_t bspSize = src.bsp_records.at(0).size;
    // The header takes the first 2048 bytes and the BSP slots follow it directly.
    EXPECT_EQ(m.bsp_data[0]->offset, 2048);
    const auto& bitmap = *m.tags[2];
    const auto& sound = *m.tags[3];
    const auto& model = *m.tags[4];
    EXPECT_EQ(bitmap.raw_data[0]->offset, 2048 + bspSize);
    EXPECT_EQ(bitmap.raw_data[1]->offset, bitmap.raw_data[0]->offset + bitmap.raw_data[0]->size);
    EXPECT_EQ(sound.raw_data[0]->offset, bitmap.raw_data[1]->offset + bitmap.raw_data[1]->size);
    // The sound's third piece is the last of the raw data, so the vertex data starts where it
    // ends.
    const int64_t vertStart = sound.raw_data[2]->offset + sound.raw_data[2]->size;
    // The header's word at 16 holds the file offset of the tag index.
    const int64_t indexStart = f.i32(16);
    EXPECT_EQ(f.i32(indexStart + 20), vertStart);  // vert_offset
    EXPECT_EQ(f.i32(indexStart + 16), 3);          // vertex pieces
    EXPECT_EQ(f.i32(indexStart + 24), 3);          // index pieces
    const int64_t vertSize = f.i32(indexStart + 28);
    EXPECT_EQ(pieceOf(model, "mod2:geometry:0:part:0:vert").offset, vertStart);
    // All vertex pieces come before all index pieces, so a part's two pieces do not lie side by
    // side; the first index piece starts where the vertex bytes end.
    EXPECT_EQ(pieceOf(model, "mod2:geometry:0:part:0:ind").offset, vertStart + vertSize);
    EXPECT_EQ(f.i32(indexStart + 32), indexStart - vertStart);  // ModelRawDataSize

    // Address constant: the first entry keeps the source's index_magic.
    EXPECT_EQ(f.u32(indexStart), src.index_magic);
    // An address is a file offset plus this constant. It is chosen so that the first entry, behind
    // the 40-byte index header, lands on index_magic again; the subtraction may wrap, which is
    // well defined for unsigned values.
    const uint32_t magic = src.index_magic - static_cast<uint32_t>(indexStart + 40);
    EXPECT_EQ(r.map->magic, static_cast<int32_t>(src.magic));  // the map's own magic is kept

    // New IDs, BaseTag, entries.
    EXPECT_EQ(f.u32(indexStart + 4), idAt(0));
    for (size_t k = 0; k < m.tags.size(); ++k) {
        // Entries are 32 bytes each, with the ID at +12, the name's address at +16 and the meta's
        // address at +20.
        const size_t e = static_cast<size_t>(indexStart) + 40 + 32 * k;
        EXPECT_EQ(m.tags[k]->tagID, idAt(static_cast<int64_t>(k)));
        EXPECT_EQ(f.u32(e + 12), idAt(static_cast<int64_t>(k)));
        EXPECT_EQ(f.u32(e + 16), static_cast<uint32_t>(m.tags[k]->nameoffset) + magic);
        // Tag 1 is the BSP. Its meta lies in the slot behind the header, and its entry holds a
        // zero address.
        const uint32_t metaAddress = k == 1 ? 0u : static_cast<uint32_t>(m.tags[k]->offset) + magic;
        EXPECT_EQ(f.u32(e + 20), metaAddress) << "tag " << k;
    }
    // The lookup table has to follow the new IDs too, or later lookups by ID would miss.
    EXPECT_EQ(m.tagIDTable.at(idAt(3)), 3);

    // The scenario: reflexive, dependencies, the null reference, lone IDs, BSP block.
    const size_t s = static_cast<size_t>(m.tags[0]->offset);
    // The scenario's BSP block starts at 0x5B0 and holds one record of 32 bytes, so the block of
    // the reflexive at 0x00 starts at 0x5D0.
    const uint32_t blockEnd = 0x5B0 + 32;
    EXPECT_EQ(f.u32(s + 0x00), 2u);
    EXPECT_EQ(f.u32(s + 0x04), static_cast<uint32_t>(s) + blockEnd + magic);
    EXPECT_EQ(f.string(s + 0x10, 4), m.tags[5]->class1);
    EXPECT_EQ(f.u32(s + 0x14), static_cast<uint32_t>(m.tags[5]->nameoffset) + magic);
    EXPECT_EQ(f.u32(s + 0x18), 0u);
    EXPECT_EQ(f.u32(s + 0x1C), idAt(5));
    // The dependency starts at 0x20 and its ID word is 12 bytes in, at 0x2C.
    EXPECT_EQ(f.u32(s + 0x2C), idAt(3));  // the sound dependency's ID
    EXPECT_EQ(f.string(s + 0x30, 4), "mtib");  // "nulled out": written empty, class word kept
    EXPECT_EQ(f.u32(s + 0x34), 0u);
    EXPECT_EQ(f.u32(s + 0x3C), 0xFFFFFFFFu);
    EXPECT_EQ(f.u32(s + 0x44), idAt(4));
    EXPECT_EQ(f.u32(s + blockEnd + 12), idAt(2));
    EXPECT_EQ(f.u32(s + blockEnd + 16), idAt(6));
    // The count of BSP records is at 0x5A4, the block's address at 0x5A8, and the first record at
    // 0x5B0.
    EXPECT_EQ(f.u32(s + 0x5A4), 1u);
    EXPECT_EQ(f.u32(s + 0x5A8), static_cast<uint32_t>(s) + 0x5B0 + magic);
    // Within a record, +0 is the slot's file offset, +4 its size, +8 its magic, +0x14 the address
    // of the tag's name and +0x1C its ID. Size and magic are the source's; the others are new.
    EXPECT_EQ(f.i32(s + 0x5B0), 2048);
    EXPECT_EQ(f.i32(s + 0x5B4), src.bsp_records[0].size);
    EXPECT_EQ(f.i32(s + 0x5B8), src.bsp_records[0].magic);
    EXPECT_EQ(f.u32(s + 0x5C4), static_cast<uint32_t>(m.tags[1]->nameoffset) + magic);
    EXPECT_EQ(f.u32(s + 0x5CC), idAt(1));

    // The BSP slot: pointers count from the record's own magic.
    EXPECT_EQ(f.u32(2048 + 0x00), 1u);
    // The slot's file offset does not enter here: the block 0x80 bytes into the slot is at magic +
    // 0x80, wherever the slot lies in the file.
    EXPECT_EQ(f.u32(2048 + 0x04), static_cast<uint32_t>(src.bsp_records[0].magic) + 0x80);
    EXPECT_EQ(f.u32(2048 + 0x1C), idAt(2));
    EXPECT_EQ(f.u32(2048 + 0x80), idAt(5));

    // Raw-data relocations: model parts, sound permutations, bitmap images.
    const auto element = [&](int tag, size_t i) {
        // A meta keeps its inner layout when it moves, so an element's distance from its meta's
        // start is taken from the source and added to the meta's new offset.
        return static_cast<size_t>(m.tags[tag]->offset) + (src.tag(tag).element_offsets.at(i) - src.tag(tag).meta_offset);
    };
    const char* parts[] = {"mod2:geometry:0:part:0", "mod2:geometry:1:part:0", "mod2:geometry:1:part:1"};
    for (size_t p = 0; p < 3; ++p) {
        const size_t at = element(4, p);
        const std::string key = parts[p];
        // Model parts hold offsets relative to their own region: vertex offsets count from the
        // first vertex byte, index offsets from the first index byte, and the latter stand in two
        // words, at +76 and +80.
        EXPECT_EQ(f.i32(at + 100), pieceOf(model, key + ":vert").offset - vertStart) << key;
        EXPECT_EQ(f.i32(at + 76), pieceOf(model, key + ":ind").offset - vertStart - vertSize) << key;
        EXPECT_EQ(f.i32(at + 80), pieceOf(model, key + ":ind").offset - vertStart - vertSize) << key;
    }
    for (size_t p = 0; p < 3; ++p) {
        // Sounds and bitmaps hold plain file offsets, unlike models. The byte at +68 is zero, and
        // in bitmaps the bit 0x100 at +14 is clear, for data that lies in the map itself.
        EXPECT_EQ(f.i32(element(3, p) + 72), sound.raw_data[p]->offset);
        EXPECT_EQ(f.u8(element(3, p) + 68), 0);
    }
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(f.i32(element(2, i) + 24), bitmap.raw_data[i]->offset);
        EXPECT_EQ(f.u16(element(2, i) + 14) & 0x100, 0);
    }

    // Progress.
    const std::vector<std::string> expected = {
        "Writing header: 0%", "Writing BSP padding: 6%", "Writing internalized bitmap data: 16%",
        "Writing internalized sound data: 21%", "Writing model vertex data: 26%", "Writing model index data: 31%",
        "Writing tag index data: 35%", "Writing tag index data: 37%", "Writing tag index data: 38%",
        "Writing tag index data: 39%", "Writing tag index data: 41%", "Writing tag index data: 42%",
        "Writing tag index data: 44%", "Writing tag name data: 45%", "Writing tag name data: 46%",
        "Writing tag name data: 47%", "Writing tag name data: 47%", "Writing tag name data: 48%",
        "Writing tag name data: 49%", "Writing tag name data: 49%", "Writing tag data: 50%", "Writing tag data: 57%",
        "Writing tag data: 63%", "Writing tag data: 69%", "Writing tag data: 76%", "Writing tag data: 82%",
        "Writing tag data: 89%", "Writing bsp index data: 96%", "Finishing up: 100%"};
    // The seven tags give seven lines each for index, name and tag data; the other phases have one
    // line each here, as there is one BSP, one bitmap, one sound and one model.
    EXPECT_EQ(r.statusLines(), expected);
    const auto bar = r.ui->valuesSet(Map_Rebuild_Window::kTitle, "ProgressBar1");
    ASSERT_FALSE(bar.empty());
    EXPECT_EQ(bar.back(), 100);

    // After a successful write the map object refers to the new file, not to the one it was read
    // from.
    EXPECT_TRUE(r.output->samePath(*r.map->fs));
    EXPECT_EQ(strayFiles(r.dir, {"in.map", "out.map"}), std::vector<std::string>{});
    EXPECT_TRUE(fixture::checkRebuiltMap(r.output, *r.map));
}

TEST(MapWrite, NullWindowShowsNoTicks) {
    Rebuild r(fixture::realisticMap());
    ASSERT_TRUE(r.run(false));
    // The scripted interface has been recording since before the map was read, so this also rules
    // out dialogs during reading and expanding.
    EXPECT_TRUE(r.ui->events.empty());
    EXPECT_TRUE(fixture::checkRebuiltMap(r.output, *r.map));
}

TEST(MapRebuildWindow, LayoutAndTick) {
    platform::ScopedScriptedUi ui;
    Map_Rebuild_Window window;
    const auto opened = ui->ofKind(platform::UiEvent::Kind::WindowOpened);
    ASSERT_EQ(opened.size(), 1u);
    const auto& spec = opened[0].windowSpec;
    EXPECT_EQ(spec.title, "Map Rebuilding");
    EXPECT_EQ(spec.width, 338);
    EXPECT_EQ(spec.height, 100);
    EXPECT_EQ(spec.kind, platform::WindowKind::MovableModal);
    EXPECT_FALSE(spec.closeBox);
    ASSERT_EQ(spec.controls.size(), 3u);
    EXPECT_EQ(spec.controls[0].text, "Stand By");
    EXPECT_TRUE(spec.controls[0].bold);
    EXPECT_EQ(spec.controls[1].text, "Rebuilding map:");
    EXPECT_EQ(spec.controls[2].maximum, 100);
    window.tick("Writing tag data", 37);
    // One tick sets both the status line, with the percentage appended to the text, and the bar.
    EXPECT_EQ(ui->textsSet("Map Rebuilding", "StaticText2").back(), "Writing tag data: 37%");
    EXPECT_EQ(ui->valuesSet("Map Rebuilding", "ProgressBar1").back(), 37);
    window.close();
    EXPECT_EQ(ui->windowsClosed(), std::vector<std::string>{"Map Rebuilding"});
}

// Variants of the realistic map that must rebuild and pass the checker.
struct Variant {
    // The name becomes the end of the test's name, so only letters, digits and underscores will
    // do.
    const char* name;
    fixture::RealisticOptions options;
};

class MapWriteVariant : public ::testing::TestWithParam<Variant> {};

// The variants have different layouts, so no offsets are spelled out here; the checker judges the
// new file against the map in memory.
TEST_P(MapWriteVariant, RebuildsAndPassesTheChecker) {
    Rebuild r(fixture::realisticMap(GetParam().options));
    ASSERT_TRUE(r.map);
    ASSERT_TRUE(r.run());
    EXPECT_TRUE(fixture::checkRebuiltMap(r.output, *r.map));
}

// Options that a variant does not name keep their defaults. The last two cover the small ends: an
// index of one tag and an index of none.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MapWriteVariant,
    ::testing::Values(Variant{"Xbox", {.kind = fixture::MapKind::Xbox}},
                      Variant{"Demo", {.kind = fixture::MapKind::Demo}},
                      Variant{"PcVersion6", {.kind = fixture::MapKind::PcVersion6}},
                      Variant{"ThreeBsps", {.bsp_count = 3}},
                      Variant{"UnknownClass", {.unknown_class = true}},
                      Variant{"ScenarioOnly", {.tags = fixture::RealisticOptions::Tags::One}},
                      Variant{"NoTags", {.tags = fixture::RealisticOptions::Tags::None}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MapWrite, Version5Has36ByteIndexHeader) {
    Rebuild r(fixture::realisticMap({.kind = fixture::MapKind::Xbox}));
    ASSERT_TRUE(r.run());
    const auto f = r.out();
    const int64_t indexStart = f.i32(16);
    // The first entry follows a header four bytes shorter than the 40 used elsewhere, so the
    // constant subtracts 36.
    const uint32_t magic = r.source.layout.index_magic - static_cast<uint32_t>(indexStart + 36);
    EXPECT_EQ(f.u32(indexStart + 36 + 16), static_cast<uint32_t>(r.map->tags[0]->nameoffset) + magic);
    // The names begin right behind the entries. Seven tags would put the first name 36 + 32 * 7 =
    // 260 bytes past the start of the index.
    EXPECT_EQ(r.map->tags[0]->nameoffset, indexStart + 36 + 32 * static_cast<int64_t>(r.map->tags.size()));
}

TEST(MapWrite, DemoHeaderLayout) {
    Rebuild r(fixture::realisticMap({.kind = fixture::MapKind::Demo}));
    ASSERT_TRUE(r.run());
    const auto f = r.out();
    // This layout has its fields elsewhere: the checks look at 0x588 and 0x5E8, and the bytes
    // below 0x2C0 must stay the source's. The index start can therefore not be read from 16, as
    // other tests do.
    EXPECT_EQ(f.i32(0x588), 6);
    EXPECT_EQ(f.i32(0x5E8), static_cast<int32_t>(f.size()));  // decomp_len
    EXPECT_EQ(f.string(0x2C0, 4), r.source.bytes.string(0x2C0, 4));
    EXPECT_EQ(f.string(0, 0x2C0), r.source.bytes.string(0, 0x2C0));  // the layout's other bytes kept
}

TEST(MapWrite, NoBspRecordsMeansBitmapDataAt2048) {
    Rebuild r(fixture::realisticMap({.tags = fixture::RealisticOptions::Tags::One}));
    ASSERT_TRUE(r.run());
    EXPECT_TRUE(r.map->bsp_data.empty());
    // A phase without work shows no line at all.
    for (const auto& line : r.statusLines()) {
        EXPECT_EQ(line.find("Writing BSP padding"), std::string::npos);
        EXPECT_EQ(line.find("Writing bsp index data"), std::string::npos);
    }
    // With no BSP slot and no raw data, the empty regions all collapse onto the end of the header.
    EXPECT_EQ(r.map->Index_Header->vert_offset, 2048);
}

// Two BSPs with their own magics, and a third record naming the first BSP's tag
// through another area with a third magic: three slots, each with its record's base.
TEST(MapWrite, TwoBspsAndTwoRecordsNamingOneTag) {
    fixture::MapBuilder b;
    // A reflexive at 0x00 whose block is at 0x40 makes word 4 of each slot show that slot's base:
    // base + 0x40.
    const auto bspFill = [](fixture::MetaContext& m) { m.reflexive(0x00, 1, 0x40); };
    // The first value of each record is the index of the BSP tag it names, so the first and third
    // both name tag 1.
    b.addScenario("levels\\a\\a", {{1, {}, {}}, {2, {}, {}}, {1, "bsp:extra", {}}});
    b.addBsp("levels\\a\\bsp0", fixture::Bytes(128), 0x82A00000u, {bspFill});
    b.addBsp("levels\\a\\bsp1", fixture::Bytes(128), 0x82B00000u, {bspFill});
    b.addBspArea("bsp:extra", fixture::Bytes(128), 0x82C00000u, {bspFill});
    b.onMeta(0, [](fixture::MetaContext& m) { m.loneId(0x10, 2); });
    Rebuild r(b.build());
    ASSERT_TRUE(r.map);
    ASSERT_TRUE(r.run());
    const auto f = r.out();
    ASSERT_EQ(r.map->bsp_data.size(), 3u);
    EXPECT_EQ(r.map->bsp_data[0]->offset, 2048);
    // Slots follow one another in record order, 128 bytes each: 2048, 2176 and 2304.
    EXPECT_EQ(r.map->bsp_data[1]->offset, 2048 + 128);
    EXPECT_EQ(r.map->bsp_data[2]->offset, 2048 + 256);
    // One tag has two slots here, so a tag ID alone does not tell which slot is meant; only the
    // record does.
    EXPECT_EQ(r.map->bsp_data[2]->tagID, r.map->bsp_data[0]->tagID);
    EXPECT_EQ(f.u32(2048 + 4), 0x82A00040u);
    EXPECT_EQ(f.u32(2048 + 128 + 4), 0x82B00040u);
    EXPECT_EQ(f.u32(2048 + 256 + 4), 0x82C00040u);
    // In order: the header, three BSP slots, three index entries, three names, three tags, three
    // BSP records, and the final line, 17 in all.
    EXPECT_EQ(r.statusLines().size(), 1u + 3 + 3 + 3 + 3 + 3 + 1);  // no raw data, no models
    EXPECT_TRUE(fixture::checkRebuiltMap(r.output, *r.map));
}

TEST(MapWrite, NoModelsGivesAnEmptyModelRegion) {
    fixture::MapBuilder b;
    b.addScenario("levels\\a\\a", {});
    b.addBitmap("ui\\a", {fixture::ImageSpec{}});
    Rebuild r(b.build());
    ASSERT_TRUE(r.run());
    const auto& index = *r.map->Index_Header;
    // The one image takes 64 bytes behind the header. The model region still gets its place there,
    // although it is empty.
    EXPECT_EQ(index.vert_offset, 2048 + 64);
    EXPECT_EQ(index.vert_count, 0);
    EXPECT_EQ(index.ind_count, 0);
    EXPECT_EQ(index.ind_offset, 0);
    EXPECT_EQ(index.ModelRawDataSize, 0);
    for (const auto& line : r.statusLines()) EXPECT_EQ(line.find("model"), std::string::npos) << line;
    EXPECT_TRUE(fixture::checkRebuiltMap(r.output, *r.map));
}

// Model tags 3 and 7: tag 3 with two parts, tag 7 with one.
TEST(MapWrite, SeveralModelsInFolderAndPieceOrder) {
    fixture::MapBuilder b;
    b.addScenario("levels\\a\\a", {});
    // The plain tags only take up indices, so that the models land on 3 and 7 with a gap between
    // them.
    b.addTag({.name = "a"});
    b.addTag({.name = "b"});
    b.addModel("models\\first", {fixture::GeometrySpec{{fixture::PartSpec{1, 3}, fixture::PartSpec{2, 9}}}});
    b.addTag({.name = "c"});
    b.addTag({.name = "d"});
    b.addTag({.name = "e"});
    b.addModel("models\\second", {fixture::GeometrySpec{{fixture::PartSpec{1, 0}}}});
    Rebuild r(b.build());
    ASSERT_TRUE(r.run());
    const auto& first = *r.map->tags[3];
    const auto& second = *r.map->tags[7];
    const int32_t start = r.map->Index_Header->vert_offset;
    EXPECT_EQ(start, 2048);
    // Vertex data runs through the parts of the first model, then those of the second. One vertex
    // takes 68 bytes, so the parts take 68, 136 and 68, which puts the second model at 68 + 136 =
    // 204.
    EXPECT_EQ(pieceOf(first, "mod2:geometry:0:part:0:vert").offset, start);
    EXPECT_EQ(pieceOf(first, "mod2:geometry:0:part:1:vert").offset, start + 68);
    EXPECT_EQ(pieceOf(second, "mod2:geometry:0:part:0:vert").offset, start + 204);
    // This offset counts from the start of the vertex data, not of the file: 68 + 136 + 68 = 272.
    EXPECT_EQ(r.map->Index_Header->ind_offset, 272);
    EXPECT_EQ(pieceOf(first, "mod2:geometry:0:part:0:ind").offset, start + 272);
    // The index pieces here take 2 * n + 4 bytes for a part built with n: 10 for 3, 22 for 9 and 4
    // for 0. So they start at 272, 282 and 304, and end at 308, the size of the whole region.
    EXPECT_EQ(pieceOf(first, "mod2:geometry:0:part:1:ind").offset, start + 282);
    EXPECT_EQ(pieceOf(second, "mod2:geometry:0:part:0:ind").offset, start + 304);
    EXPECT_EQ(r.map->Index_Header->ModelRawDataSize, 308);
    // The counts are of pieces, one per part over both models, not of vertices or indices.
    EXPECT_EQ(r.map->Index_Header->vert_count, 3);
    EXPECT_EQ(r.map->Index_Header->ind_count, 3);
    EXPECT_TRUE(fixture::checkRebuiltMap(r.output, *r.map));
}

TEST(MapWrite, ExternalImagesAndPermutationsKeepTheirReferences) {
    fixture::MapBuilder b;
    b.addScenario("levels\\a\\a", {});
    fixture::ImageSpec outside;
    outside.internal = false;
    outside.external_offset = 0x4321;
    const int bitmap = b.addBitmap("ui\\mixed", {fixture::ImageSpec{}, outside, fixture::ImageSpec{}});
    fixture::PermutationSpec elsewhere;
    elsewhere.internal = false;
    elsewhere.external_offset = 0x5678;
    const int sound = b.addSound("sound\\mixed", {fixture::PitchSpec{{elsewhere, fixture::PermutationSpec{}}, 1}});
    Rebuild r(b.build());
    ASSERT_TRUE(r.run());
    const auto f = r.out();
    const auto& src = r.source.layout;
    const auto element = [&](int tag, size_t i) {
        return static_cast<size_t>(r.map->tags[tag]->offset) +
               (src.tag(tag).element_offsets.at(i) - src.tag(tag).meta_offset);
    };
    const auto& images = r.map->tags[bitmap]->raw_data;
    // Only images inside the map have a piece, so piece numbers and image numbers part ways: the
    // third image owns the second piece.
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(f.i32(element(bitmap, 0) + 24), images[0]->offset);
    // The offset of data kept outside the map does not depend on this file's layout, so it has to
    // come through unchanged, with its flag.
    EXPECT_EQ(f.u32(element(bitmap, 1) + 24), 0x4321u);
    EXPECT_NE(f.u16(element(bitmap, 1) + 14) & 0x100, 0);
    EXPECT_EQ(f.i32(element(bitmap, 2) + 24), images[1]->offset);
    const auto& perms = r.map->tags[sound]->raw_data;
    ASSERT_EQ(perms.size(), 1u);
    EXPECT_EQ(f.u32(element(sound, 0) + 72), 0x5678u);
    EXPECT_EQ(f.u8(element(sound, 0) + 68), 1);
    // The same shift as with the images: the only piece belongs to the second permutation.
    EXPECT_EQ(f.i32(element(sound, 1) + 72), perms[0]->offset);
    EXPECT_EQ(f.u8(element(sound, 1) + 68), 0);
    EXPECT_TRUE(fixture::checkRebuiltMap(r.output, *r.map));
}

TEST(MapWrite, ReferencesToTagsTheMapLacksBecomeNull) {
    Rebuild r(fixture::realisticMap());
    ASSERT_TRUE(r.map);
    // The shader's dependency on the bitmap and its lone ID of the model now name tags the map lacks.
    auto& shader = *r.map->tags[5]->data;
    // The expanded records are changed and the file is not, so the names fail to resolve only when
    // the write looks them up.
    for (auto& record : shader.dependencies)
        if (record->offset == 0x0C) record->tag_name = "ui\\missing";
    for (auto& record : shader.loneIDs)
        if (record->offset == 0x2C) record->tag_name = "models\\missing";
    // Taken before the run, as the values that the file must repeat.
    const auto classWord = shader.bin->stringValue(0x0C, 4);
    const auto zeroWord = shader.bin->stringValue(0x14, 4);
    ASSERT_TRUE(r.run());
    const auto f = r.out();
    const size_t at = static_cast<size_t>(r.map->tags[5]->offset);
    // An empty dependency: its class and zero words kept, no name address, no ID.
    EXPECT_EQ(f.string(at + 0x0C, 4), classWord);
    EXPECT_EQ(f.u32(at + 0x10), 0u);
    EXPECT_EQ(f.string(at + 0x14, 4), zeroWord);
    EXPECT_EQ(f.u32(at + 0x18), 0xFFFFFFFFu);
    EXPECT_EQ(f.u32(at + 0x2C), 0xFFFFFFFFu);
    // This reference starts at 0x40 and has its ID at 0x4C. It shows that a failed lookup affects
    // its own record and no other.
    EXPECT_EQ(f.u32(at + 0x4C), idAt(2));  // the other dependency on the bitmap still resolves
    EXPECT_TRUE(fixture::checkRebuiltMap(r.output, *r.map));
}

TEST(MapWrite, OutputMayBeTheInput) {
    Rebuild r(fixture::realisticMap());
    r.output = r.input;
    ASSERT_TRUE(r.run());
    EXPECT_EQ(strayFiles(r.dir, {"in.map"}), std::vector<std::string>{});
    EXPECT_TRUE(fixture::checkRebuiltMap(r.input, *r.map));
}

// Hostile cases: write fails, the target keeps its bytes and no temporary file is left.
struct Hostile {
    const char* name;
    // Changes the expanded map in memory just before the write; the input file stays valid, so it
    // is the writer that has to notice.
    std::function<void(H1::Map&)> spoil;
};

class MapWriteFails : public ::testing::TestWithParam<Hostile> {};

TEST_P(MapWriteFails, LeavesTheTargetUntouched) {
    // Two BSPs shift the tags behind them by one against the default map: 3 is the bitmap, 4 the
    // sound, 5 the model, 6 the shader and 7 the effect. The cases below count on these indices.
    Rebuild r(fixture::realisticMap({.bsp_count = 2}));
    ASSERT_TRUE(r.map);
    // The old content makes a damaged target visible; without it, an untouched target and a
    // missing one would look alike.
    ASSERT_TRUE(fixture::writeFile(r.output->path(), {'o', 'l', 'd'}));
    GetParam().spoil(*r.map);
    EXPECT_FALSE(r.run());
    EXPECT_EQ(r.out().toString(), "old");
    EXPECT_EQ(strayFiles(r.dir, {"in.map", "out.map"}), std::vector<std::string>{});
}

// Returns the scenario's own record, the one at 0x5A4, so what a case changes through it is
// changed in the map. It throws when the record is missing, which keeps a case from passing
// without having spoiled anything.
H1::reflexive& bspBlock(H1::Map& m) {
    for (auto& record : m.tags[0]->data->reflexives)
        if (record->offset == 0x5A4) return *record;
    throw std::runtime_error("no BSP block");
}

// Each case breaks one rule. A size of 0x5A8 cuts the scenario between the count and the address
// of its BSP block. 0x7FFFF000 is 4096 bytes short of 2^31, which the header and the other tags
// use up. A reference 8 bytes before the end has only half of its 16 bytes inside.
INSTANTIATE_TEST_SUITE_P(
    Checks, MapWriteFails,
    ::testing::Values(
        Hostile{"NotExpanded", [](H1::Map& m) { m.expanded = false; }},
        Hostile{"BspRecordWithoutTag", [](H1::Map& m) { m.bsp_data[1]->tagID = 0x12345678u; }},
        Hostile{"BspBlockTooSmall", [](H1::Map& m) { bspBlock(m).count = 1; }},
        Hostile{"BspBlockOutsideScenario",
                [](H1::Map& m) { bspBlock(m).translation = m.tags[0]->data->size - 32; }},
        Hostile{"BspBlockNotTranslated",
                [](H1::Map& m) {
                    // The block's bytes stay in the scenario's meta, but no record is left to say
                    // where the block lies.
                    auto& list = m.tags[0]->data->reflexives;
                    std::erase_if(list, [](const auto& record) { return record->offset == 0x5A4; });
                }},
        Hostile{"ScenarioTooShort", [](H1::Map& m) { m.tags[0]->data->size = 0x5A8; }},
        Hostile{"TooManyTags",
                [](H1::Map& m) {
                    // Stops at 65537 tags. The last index, 65536, no longer fits the low 16 bits
                    // of an ID, which would be 0 again as for the first tag.
                    while (m.tags.size() <= 65536) {
                        auto tag = std::make_shared<H1::Meta>();
                        tag->class1 = "gat!";
                        // Marked as expanded so that a tag that isn't expanded can't be the reason
                        // for the refusal.
                        tag->expanded = true;
                        m.tags.push_back(tag);
                    }
                }},
        Hostile{"TagNotExpanded", [](H1::Map& m) { m.tags[5]->expanded = false; }},
        Hostile{"PastTwoGigabytes", [](H1::Map& m) { m.tags[6]->data->size = 0x7FFFF000; }},
        Hostile{"ReferenceOutsideMeta",
                [](H1::Map& m) { m.tags[6]->data->dependencies[0]->offset = m.tags[6]->data->size - 8; }},
        Hostile{"ReflexiveOutsideMeta", [](H1::Map& m) { m.tags[6]->data->reflexives[0]->offset = -4; }},
        Hostile{"ModelPieceOfNoKind", [](H1::Map& m) { m.tags[5]->raw_data[1]->str_info += "x"; }},
        Hostile{"ModelPieceOfNoPart",
                [](H1::Map& m) { m.tags[5]->raw_data[1]->str_info = "mod2:geometry:7:part:0:vert"; }},
        Hostile{"SoundPieceOfNoPermutation",
                [](H1::Map& m) { m.tags[4]->raw_data[0]->str_info = "snd!:pitch:0:permutation:9"; }},
        Hostile{"BitmapPieceNotPlaced",
                [](H1::Map& m) {
                    // The bitmap keeps its pieces, but no folder item leads to it any more, so its
                    // data would never get an offset.
                    for (auto& folder : m.meta_class_folders->child)
                        if (folder->name.rfind("bitm", 0) == 0) folder->item.clear();
                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MapWrite, DiskThatFillsFailsCleanly) {
    // The budgets stop the write at different depths: before the first byte, inside the header,
    // exactly at its end, and twice further on.
    for (const int64_t budget : {0, 100, 2048, 5000, 9000}) {
        Rebuild r(fixture::realisticMap());
        // Has to come before the budget is set, so that the limit applies to the rebuild alone.
        ASSERT_TRUE(fixture::writeFile(r.output->path(), {'o', 'l', 'd'}));
        platform::BinaryStream::setFileWriteBudgetForTesting(budget);
        const bool ok = r.run();
        // The budget is set through a static function and outlives this rebuild, so it is lifted
        // before any check can end the test.
        platform::BinaryStream::setFileWriteBudgetForTesting(-1);
        EXPECT_FALSE(ok) << budget;
        EXPECT_EQ(r.out().toString(), "old") << budget;
        EXPECT_EQ(strayFiles(r.dir, {"in.map", "out.map"}), std::vector<std::string>{}) << budget;
    }
}

TEST(MapWrite, FailedWriteOverTheInputKeepsTheInput) {
    Rebuild r(fixture::realisticMap());
    r.output = r.input;
    platform::BinaryStream::setFileWriteBudgetForTesting(4096);
    const bool ok = r.run();
    platform::BinaryStream::setFileWriteBudgetForTesting(-1);
    EXPECT_FALSE(ok);
    // The whole input is compared, since output and input are the same file here and a partial
    // overwrite would lose the only copy.
    EXPECT_EQ(TempDir::read(r.input->path()), r.source.bytes);
    EXPECT_EQ(strayFiles(r.dir, {"in.map"}), std::vector<std::string>{});
}

TEST(MapWrite, MissingFolderFailsCleanly) {
    Rebuild r(fixture::realisticMap());
    r.output = r.dir.item("nowhere/out.map");
    EXPECT_FALSE(r.run());
    // The writer must not create the missing folder either.
    EXPECT_FALSE(std::filesystem::exists(r.dir.path() / "nowhere"));
    EXPECT_EQ(strayFiles(r.dir, {"in.map"}), std::vector<std::string>{});
}

// The checker itself: a rebuilt map with one byte moved or changed is caught.
TEST(RebuiltMapChecker, CatchesAChangedPieceOrPointer) {
    Rebuild r(fixture::realisticMap());
    ASSERT_TRUE(r.run());
    const auto good = r.out();
    // Three kinds of damage: a byte in the middle of a sound piece, the pointer of the scenario's
    // first reflexive moved by 4, and a file 8 bytes short. The map in memory keeps describing the
    // good file.
    const size_t pieceByte = static_cast<size_t>(r.map->tags[3]->raw_data[0]->offset) + 3;
    const size_t pointer = static_cast<size_t>(r.map->tags[0]->offset) + 4;
    const size_t length = good.size() - 8;
    fixture::Bytes changedPiece = good, changedPointer = good, shorter = good;
    // Flipping all bits changes the byte whatever its value was.
    changedPiece.putU8(pieceByte, static_cast<uint8_t>(good.u8(pieceByte) ^ 0xFF));
    changedPointer.putU32(pointer, good.u32(pointer) + 4);
    shorter.resize(length);
    for (const auto& bad : {changedPiece, changedPointer, shorter}) {
        ASSERT_TRUE(fixture::writeFile(r.output->path(), bad.vec()));
        EXPECT_FALSE(fixture::checkRebuiltMap(r.output, *r.map));
    }
}

// A map large enough that its rebuild outlasts one time slice.
fixture::BuiltMap largeMap() {
    fixture::MapBuilder b;
    b.addScenario("levels\\a\\a", {{1, {}, {}}});
    // 64 MiB of BSP meta, 67108864 bytes, gives the writer enough to copy that it should have to
    // pause on the way.
    b.addBsp("levels\\a\\bsp", fixture::Bytes(64u << 20), 0x82A00000u);
    return b.build();
}

// The rebuild of `r` started on a thread of its own and run for one time slice.
std::shared_ptr<platform::CooperativeThread> writeForOneSlice(Rebuild& r) {
    struct Writer : platform::CooperativeThread {
        // A plain pointer: the Rebuild must outlive the writer's thread.
        Rebuild* rebuild = nullptr;
        void body() override { rebuild->run(false); }
    };
    auto writer = std::make_shared<Writer>();
    writer->rebuild = &r;
    writer->Run();
    // One round only. Afterwards the writer has either finished or is paused inside write with its
    // file still open, so callers have to allow for both.
    platform::Scheduler::instance().runRound();
    return writer;
}

// A writer whose thread is dropped mid-write (its stack unwound) leaves no temporary file.
TEST(MapWrite, UnwoundWriterRemovesTheTemporaryFile) {
    Rebuild r(largeMap());
    ASSERT_TRUE(r.map);
    const auto writer = writeForOneSlice(r);
    if (writer->finished()) GTEST_SKIP() << "the write ended within one time slice";
    EXPECT_EQ(strayFiles(r.dir, {"in.map"}).size(), 1u);  // the temporary file, mid-write
    // Ends the paused thread by unwinding its stack, so the cleanup has to come from destructors
    // inside the write.
    platform::Scheduler::instance().abandonAll();
    // out.map is not among the known names, so this also shows that no target appeared.
    EXPECT_EQ(strayFiles(r.dir, {"in.map"}), std::vector<std::string>{});
}

// A rebuild killed mid-write leaves its temporary beside the target; the next
// rebuild of that target removes it, as its writer is gone, and leaves alone
// one whose writer still runs (here this very process).
TEST(MapWrite, NextRebuildRemovesTheTemporaryOfAKilledRebuild) {
    Rebuild r(largeMap());
    ASSERT_TRUE(r.map);
    // The child gets its own copy of the expanded map but shares the folder on disk, so what it
    // leaves there is visible to the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        // The kill that follows runs no destructors. The temporary file stays, and so does the
        // folder, which a normal exit could have removed under the parent.
        writeForOneSlice(r);
        ::raise(SIGKILL);
    }
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const auto leftovers = strayFiles(r.dir, {"in.map"});
    if (leftovers.empty()) GTEST_SKIP() << "the write ended within one time slice";
    ASSERT_EQ(leftovers.size(), 1u);
    // The temporary's name carries the process ID of its writer between two dashes, which is how a
    // later rebuild can tell whose it is.
    EXPECT_NE(leftovers[0].find("-" + std::to_string(child) + "-"), std::string::npos) << leftovers[0];
    // Named like a temporary of this very process, which is certainly still running.
    const std::string live = ".out.map.rebuild-" + std::to_string(::getpid()) + "-00c0ffee.tmp";
    ASSERT_TRUE(fixture::writeFile(r.dir.path() / live, {1}));

    ASSERT_TRUE(r.run(false));
    // The child's file is gone and the target is there; the only extra file is the one whose
    // writer lives.
    EXPECT_EQ(strayFiles(r.dir, {"in.map", "out.map"}), std::vector<std::string>{live});
    EXPECT_TRUE(fixture::checkRebuiltMap(r.output, *r.map));
}

// A target name as long as the folder takes (255 bytes here) is rebuilt like
// any other: the temporary beside it gets a shortened name.
TEST(MapWrite, TargetNameOfTheLongestLengthIsRebuilt) {
    for (const size_t length : {233u, 234u, 255u}) {
        SCOPED_TRACE(length);
        Rebuild r(fixture::realisticMap());
        // The extension is part of the length: 251 letters and ".map" make 255.
        const std::string name = std::string(length - 4, 'x') + ".map";
        r.output = r.dir.item(name);
        ASSERT_TRUE(r.run());
        EXPECT_EQ(strayFiles(r.dir, {"in.map", name}), std::vector<std::string>{});
        EXPECT_TRUE(fixture::checkRebuiltMap(r.output, *r.map));
    }
}

TEST(MapWrite, ReadOnlyFolderFailsCleanly) {
    // Root may write into the folder whatever its permissions say, so the write would succeed.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    Rebuild r(fixture::realisticMap());
    const auto folder = r.dir.path() / "locked";
    std::filesystem::create_directory(folder);
    // The old target has to be written while the folder can still take new files.
    ASSERT_TRUE(fixture::writeFile(folder / "out.map", {'o', 'l', 'd'}));
    // Without write permission no file can be created beside the target; read and execute stay, so
    // that the folder can still be listed and entered.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    r.output = platform::FolderItem::fromPath(folder / "out.map");
    EXPECT_FALSE(r.run());
    // Restored before the checks, since the temporary folder can only be emptied at the end if
    // this one is writable.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    EXPECT_EQ(TempDir::read(folder / "out.map").toString(), "old");
    // One entry means the old target and nothing else.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

}  // namespace

namespace {

// Keeps the lines of one phase in their order. The colon belongs to the prefix, so a label that
// merely begins another label does not match it.
std::vector<std::string> linesStarting(const std::vector<std::string>& lines, const std::string& label) {
    std::vector<std::string> out;
    for (const auto& line : lines)
        if (line.rfind(label + ": ", 0) == 0) out.push_back(line);
    return out;
}

// The ticks of one phase: tags without pieces count in n and j; a raw-data
// tag without pieces shows no tick, a model tag without pieces still does.
struct PhaseTicks {
    const char* name;
    // A function and not a built map, so the map is made only when its test runs.
    std::function<fixture::BuiltMap()> build;
    const char* label;
    std::vector<std::string> expected;
};

class MapWritePhaseTicks : public ::testing::TestWithParam<PhaseTicks> {};

TEST_P(MapWritePhaseTicks, ShowTheirPercents) {
    Rebuild r(GetParam().build());
    ASSERT_TRUE(r.map);
    ASSERT_TRUE(r.run());
    EXPECT_EQ(linesStarting(r.statusLines(), GetParam().label), GetParam().expected);
    EXPECT_TRUE(fixture::checkRebuiltMap(r.output, *r.map));
}

fixture::BuiltMap fourBitmapsOnlyTheLastInternal() {
    fixture::MapBuilder b;
    b.addScenario("levels\\a\\a", {});
    fixture::ImageSpec outside;
    outside.internal = false;
    // Each of these three has one image and no piece. They give no line, but they count as steps:
    // the last bitmap shows 19%, where the only bitmap of the realistic map shows 16%.
    for (int i = 0; i < 3; ++i) b.addBitmap("ui\\outside" + std::to_string(i), {outside});
    b.addBitmap("ui\\inside", {fixture::ImageSpec{}});
    return b.build();
}

fixture::BuiltMap threeModelsTheMiddleWithoutParts() {
    fixture::MapBuilder b;
    b.addScenario("levels\\a\\a", {});
    b.addModel("models\\a", {fixture::GeometrySpec{{fixture::PartSpec{}}}});
    // A model without parts has nothing to write but still gets its line, so both model phases
    // expect three lines.
    b.addModel("models\\b", {});
    b.addModel("models\\c", {fixture::GeometrySpec{{fixture::PartSpec{}}}});
    return b.build();
}

INSTANTIATE_TEST_SUITE_P(
    Phases, MapWritePhaseTicks,
    ::testing::Values(
        PhaseTicks{"BitmapsOnlyTheLastWithPieces", fourBitmapsOnlyTheLastInternal,
                   "Writing internalized bitmap data", {"Writing internalized bitmap data: 19%"}},
        PhaseTicks{"VertexDataOfThreeModels", threeModelsTheMiddleWithoutParts, "Writing model vertex data",
                   {"Writing model vertex data: 25%", "Writing model vertex data: 27%", "Writing model vertex data: 29%"}},
        PhaseTicks{"IndexDataOfThreeModels", threeModelsTheMiddleWithoutParts, "Writing model index data",
                   {"Writing model index data: 30%", "Writing model index data: 32%", "Writing model index data: 34%"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The scenario the rebuild takes: base_scnr's "rncs" tag, else the first one.
TEST(MapWrite, ScenarioIsBaseScnrOrTheFirstScenarioTag) {
    for (const bool second : {false, true}) {
        fixture::MapBuilder b;
        // Takes index 0, so a rebuild that simply took the first tag as the scenario would be
        // noticed.
        b.addTag({.class1 = "vnes", .name = "pad", .meta = fixture::Bytes(0x20)});
        b.addScenario("levels\\a\\a", {});
        const int other = b.addScenario("levels\\b\\b", {});
        // With `second`, the header names tag 2 and the new BaseTag is 0xE1760002. Otherwise its
        // ID belongs to no tag, base_scnr stays -1, and the first scenario, tag 1, is taken:
        // 0xE1750001.
        if (second) b.index().BaseTag = 0xE1740000u + static_cast<uint32_t>(other);
        else b.index().BaseTag = 0x12345678u;
        Rebuild r(b.build());
        ASSERT_TRUE(r.map);
        ASSERT_EQ(r.map->base_scnr, second ? other : -1);
        ASSERT_TRUE(r.run());
        // BaseTag is the second word of the index, whose start the header gives at 16.
        EXPECT_EQ(r.out().u32(static_cast<size_t>(r.out().i32(16)) + 4), idAt(second ? 2 : 1)) << second;
        EXPECT_TRUE(fixture::checkRebuiltMap(r.output, *r.map));
    }
}

// A block whose count is larger than the records: the count word becomes the
// number of records, the rest of the block keeps its copied bytes.
TEST(MapWrite, LargerBspBlockCountBecomesTheRecordCount) {
    fixture::MapBuilder b;
    const int scenario = b.addScenario("levels\\a\\a", {{1, {}, {}}}, 64);
    b.addBsp("levels\\a\\bsp", fixture::Bytes(64), 0x82A00000u);
    Rebuild r(b.build());
    ASSERT_TRUE(r.map);
    ASSERT_EQ(r.map->bsp_data.size(), 1u);
    auto& scn = *r.map->tags[static_cast<size_t>(scenario)]->data;
    for (auto& record : scn.reflexives)
        if (record->offset == 0x5A4) record->count = 3;
    // A marker right behind the first record, at 0x5D0, where a second one would start.
    scn.bin->setByte(0x5B0 + 32, 0x5C);
    ASSERT_TRUE(r.run());
    const auto f = r.out();
    const size_t s = static_cast<size_t>(r.map->tags[static_cast<size_t>(scenario)]->offset);
    EXPECT_EQ(f.u32(s + 0x5A4), 1u);
    EXPECT_EQ(f.i32(s + 0x5B0), 2048);
    EXPECT_EQ(f.u8(s + 0x5B0 + 32), 0x5C);
    // The file's block now counts one record, as the re-read finds.
    for (auto& record : scn.reflexives)
        if (record->offset == 0x5A4) record->count = 1;
    EXPECT_TRUE(fixture::checkRebuiltMap(r.output, *r.map));
}

// Without BSP records a non-zero count word becomes 0 and no record is written.
TEST(MapWrite, NoBspRecordsZeroTheBlockCount) {
    fixture::MapBuilder b;
    const int scenario = b.addScenario("levels\\a\\a", {}, 32);
    // A marker where the first BSP record would be; it shows whether the writer touches the block.
    b.onMeta(scenario, [](fixture::MetaContext& m) { m.u32(0x5B0, 0x5C5C5C5Cu); });
    Rebuild r(b.build());
    ASSERT_TRUE(r.map);
    ASSERT_TRUE(r.map->bsp_data.empty());
    // Sets the low byte of the count word in the buffer only. In the file the count would be read
    // as two BSP records, and bsp_data would not be empty.
    r.map->tags[static_cast<size_t>(scenario)]->data->bin->setByte(0x5A4, 2);
    ASSERT_TRUE(r.run());
    const auto f = r.out();
    const size_t s = static_cast<size_t>(r.map->tags[static_cast<size_t>(scenario)]->offset);
    EXPECT_EQ(f.u32(s + 0x5A4), 0u);
    EXPECT_EQ(f.u32(s + 0x5B0), 0x5C5C5C5Cu);
    EXPECT_TRUE(fixture::checkRebuiltMap(r.output, *r.map));
}

}  // namespace
