/*
 * Builds maps with known contents, writes them to a temporary directory, reads them back with
 * H1::Map::read and compares the outcome with the layout the builder recorded. One table runs
 * whole realistic maps of several kinds through a full comparison, and a second gives tags bare
 * offsets to pin down how their sizes are derived. The remaining tests cover BSP records that move
 * tags, duplicate keys, and reads that fail or follow an earlier read. Tag classes are stored with
 * their characters reversed, so the tests use "mtib" for an entry but "bitm" for the class table
 * and folder names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "map/bsp_scenario_data.h"
#include "map/file_manip.h"
#include "map/map.h"
#include "map/map_header.h"
#include "map/map_index_header.h"
#include "map/meta.h"
#include "map/v_folder.h"
#include "platform/text.h"
#include "support/map_fixture.h"

using fixture::BuiltMap;
using fixture::MapBuilder;
using fixture::MapKind;
using fixture::RealisticOptions;

namespace {

// The map reads from a file item, so the bytes go to disk first. Tests that read twice in one
// directory pass a second file name, which leaves the first file in place.
bool readBuilt(H1::Map& map, const fixture::TempDir& dir, const BuiltMap& built, const std::string& file = "m.map") {
    return map.read(dir.write(file, built));
}

// The folder of the name tree reached by the directory part of `name`, or null.
const H1::vFolder* nameFolder(const H1::Map& map, const std::string& name) {
    const H1::vFolder* current = map.meta_name_folders.get();
    const auto parts = platform::text::split(name, "\\");
    // Descends one folder for each part but the last, which is the tag's own name: "levels\a\bsp"
    // goes through "levels" and then "a". Comparing c + 1 with the size, instead of subtracting
    // from it, also holds for zero parts. A name without a backslash yields the root.
    for (std::size_t c = 0; current && c + 1 < parts.size(); ++c) {
        const H1::vFolder* next = nullptr;
        for (const auto& child : current->child)
            if (child->name == parts[c]) next = child.get();
        // Null when no child matched; the loop condition then stops the walk and the caller gets
        // null.
        current = next;
    }
    return current;
}

// Compares a map that was read with the builder's record of what it placed. It expects tag IDs and
// class and name pairs to be unique, since the lookups must lead back to the same index; the tests
// with duplicates do their own checks. A failed ASSERT leaves this helper only, and the calling
// test goes on.
void expectMatchesLayout(const H1::Map& map, const fixture::Layout& L) {
    // The builder keeps the magic unsigned and the map keeps it signed, so a magic above 2^31
    // compares as a negative number.
    EXPECT_EQ(map.magic, static_cast<int32_t>(L.magic));
    EXPECT_EQ(map.Header->version, L.version);
    EXPECT_EQ(map.Header->TagIndexOffset, static_cast<int32_t>(L.TagIndexOffset));
    EXPECT_EQ(map.Index_Header->BaseTag, L.BaseTag);
    EXPECT_EQ(map.Index_Header->vert_offset, static_cast<int32_t>(L.model_area_offset));
    EXPECT_EQ(map.base_scnr, L.scenario);
    ASSERT_EQ(map.tags.size(), L.tags.size());
    for (std::size_t i = 0; i < L.tags.size(); ++i) {
        const H1::Meta& t = *map.tags[i];
        const fixture::TagPlace& p = L.tags[i];
        // Adds the tag's name to each failure reported within this round of the loop.
        SCOPED_TRACE(p.name);
        EXPECT_EQ(t.class1, p.class1);
        EXPECT_EQ(t.class2, p.class2);
        EXPECT_EQ(t.class3, p.class3);
        EXPECT_EQ(t.name, p.name);
        EXPECT_EQ(t.tagID, p.tagID);
        EXPECT_EQ(t.CE_flag, p.CE_flag);
        EXPECT_EQ(t.zero, p.zero);
        EXPECT_EQ(t.nameoffset, static_cast<int32_t>(p.name_offset));
        EXPECT_EQ(t.offset, p.expected_offset);
        EXPECT_EQ(t.metasize, p.expected_metasize);
        EXPECT_EQ(t.map_version, L.version);
        EXPECT_EQ(t.map_name, map.Header->name);
        EXPECT_FALSE(t.expanded);
        // Both tables must lead back to the tag's index; at() throws if the key is missing, which
        // fails the test. The second key is the stored class, a colon and the name, as in
        // "rncs:levels\a\a".
        EXPECT_EQ(map.tagIDTable.at(p.tagID), static_cast<int32_t>(i));
        EXPECT_EQ(map.tagClassNameTable.at(p.class1 + ":" + p.name), static_cast<int32_t>(i));
        EXPECT_TRUE(map.cTagTypes.count(FileManip::reverse(p.class1)));
        // Its place in the name tree.
        const H1::vFolder* folder = nameFolder(map, p.name);
        ASSERT_NE(folder, nullptr);
        EXPECT_NE(std::find(folder->item.begin(), folder->item.end(), static_cast<int32_t>(i)), folder->item.end());
    }
    ASSERT_EQ(map.bsp_data.size(), L.bsp_records.size());
    for (std::size_t r = 0; r < L.bsp_records.size(); ++r) {
        const H1::bsp_scenario_data& b = *map.bsp_data[r];
        const fixture::BspRecordPlace& p = L.bsp_records[r];
        EXPECT_EQ(b.offset, p.offset);
        EXPECT_EQ(b.size, p.size);
        EXPECT_EQ(b.magic, p.magic);
        EXPECT_EQ(b.zero, p.zero);
        EXPECT_EQ(b.dep_class, p.dep_class);
        // The file stores the name's address, while the record read from it holds the file offset,
        // that is the address less the magic.
        EXPECT_EQ(b.dep_name_offset, static_cast<int32_t>(p.name_address - L.magic));
        EXPECT_EQ(b.dep_zero, p.dep_zero);
        EXPECT_EQ(b.tagID, p.tagID);
    }
    // The class tree: one folder per class in order of first occurrence.
    std::vector<std::string> classes;
    for (const auto& p : L.tags)
        if (std::find(classes.begin(), classes.end(), p.class1) == classes.end()) classes.push_back(p.class1);
    ASSERT_TRUE(map.meta_class_folders);
    ASSERT_EQ(map.meta_class_folders->child.size(), classes.size());
    for (std::size_t c = 0; c < classes.size(); ++c) {
        const H1::vFolder& folder = *map.meta_class_folders->child[c];
        // Only the first six characters are compared: the four of the class in reading order, the
        // colon and the space. The descriptive part after them is checked in
        // ClassTableAndFolderNames.
        EXPECT_EQ(folder.name.substr(0, 6), FileManip::reverse(classes[c]) + ": ");
        // Tag indices must appear in the folder in ascending index order, which the vector
        // comparison enforces along with the contents.
        std::vector<int32_t> items;
        for (std::size_t i = 0; i < L.tags.size(); ++i)
            if (L.tags[i].class1 == classes[c]) items.push_back(static_cast<int32_t>(i));
        EXPECT_EQ(folder.item, items);
    }
}

struct LayoutCase {
    const char* what;
    RealisticOptions options;
    H1::Map_Header::Layout headerLayout;
};

std::ostream& operator<<(std::ostream& out, const LayoutCase& c) { return out << c.what; }

}  // namespace

class MapReadLayouts : public ::testing::TestWithParam<LayoutCase> {};

// Reads one kind of map and checks the header layout that was recognised, then everything the
// builder recorded. The scenario index is asserted to be non-negative before it is used, because
// -1 stands for no scenario and would turn into a huge subscript.
TEST_P(MapReadLayouts, GivesTheFixturesTagsSizesRecordsAndTrees) {
    const LayoutCase& c = GetParam();
    const BuiltMap built = fixture::realisticMap(c.options);
    fixture::TempDir dir;
    H1::Map map;
    ASSERT_TRUE(readBuilt(map, dir, built));
    EXPECT_EQ(map.Header->layout, c.headerLayout);
    ASSERT_GE(map.base_scnr, 0);
    EXPECT_EQ(map.tags[static_cast<std::size_t>(map.base_scnr)]->name, fixture::names::scenario);
    expectMatchesLayout(map, built.layout);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MapReadLayouts,
    ::testing::Values(
        LayoutCase{"normal v7", {.kind = MapKind::Pc}, H1::Map_Header::Layout::Normal},
        LayoutCase{"normal v7, three BSPs, unknown class",
                   {.kind = MapKind::Pc, .bsp_count = 3, .unknown_class = true},
                   H1::Map_Header::Layout::Normal},
        LayoutCase{"normal v6", {.kind = MapKind::PcVersion6}, H1::Map_Header::Layout::Normal},
        LayoutCase{"demo", {.kind = MapKind::Demo, .bsp_count = 2}, H1::Map_Header::Layout::Demo},
        LayoutCase{"xbox, magic above 2^31", {.kind = MapKind::Xbox}, H1::Map_Header::Layout::Normal},
        LayoutCase{"xbox, magic below 2^31", {.kind = MapKind::Xbox, .magic = 0x40400000u},
                   H1::Map_Header::Layout::Normal},
        LayoutCase{"custom edition", {.kind = MapKind::CustomEdition}, H1::Map_Header::Layout::Normal}));

// With the magic at or above 0x80000000 the signed value is negative, so translating an address
// depends on the subtraction wrapping in 32 bits. The bitmap's offset shows that it still ends at
// the right place in the file.
TEST(MapRead, XboxMagicAboveTwoToTheThirtyOneTranslatesMetaAddresses) {
    const BuiltMap built = fixture::realisticMap({.kind = MapKind::Xbox});
    ASSERT_GE(built.layout.magic, 0x80000000u);
    fixture::TempDir dir;
    H1::Map map;
    ASSERT_TRUE(readBuilt(map, dir, built));
    // The magic is the index's own address word less the file offset 36 bytes past the start of
    // the index. The subtraction is done unsigned and cast last, so the wrap is well defined.
    EXPECT_EQ(map.magic, static_cast<int32_t>(built.layout.index_magic - (built.layout.TagIndexOffset + 36)));
    const int bitmap = built.layout.indexOf(fixture::names::bitmap);
    EXPECT_EQ(map.tags[static_cast<std::size_t>(bitmap)]->offset,
              static_cast<int32_t>(built.layout.tag(bitmap).meta_offset));
}

TEST(MapRead, ClassTableAndFolderNames) {
    const BuiltMap built = fixture::realisticMap({.kind = MapKind::Pc, .unknown_class = true});
    fixture::TempDir dir;
    H1::Map map;
    ASSERT_TRUE(readBuilt(map, dir, built));
    EXPECT_EQ(map.cTagTypes.at("bitm"), "Bitmap");
    EXPECT_EQ(map.cTagTypes.at("wxyz"), "Unknown");
    // The word has the first character in its highest byte: 0x77 is "w" and 0x7A is "z".
    EXPECT_TRUE(map.hasClassWord(0x7778797Au));  // "wxyz"
    EXPECT_EQ(map.meta_class_folders->child[0]->name, "scnr: Scenario");
    bool sawUnknown = false;
    for (const auto& folder : map.meta_class_folders->child) sawUnknown |= folder->name == "wxyz: Unknown";
    EXPECT_TRUE(sawUnknown);

    // A second read into the same map keeps no row of the first.
    ASSERT_TRUE(readBuilt(map, dir, fixture::realisticMap({.kind = MapKind::Pc}), "second.map"));
    EXPECT_EQ(map.cTagTypes.count("wxyz"), 0u);
    EXPECT_FALSE(map.hasClassWord(0x7778797Au));
}

// With no tags the read succeeds, finds no scenario and leaves both trees as bare roots. The class
// table still has its rows, as they do not depend on the tags present.
TEST(MapRead, NoTagsOrOneTag) {
    fixture::TempDir dir;
    {
        H1::Map map;
        ASSERT_TRUE(readBuilt(map, dir, fixture::realisticMap({.tags = RealisticOptions::Tags::None}), "none.map"));
        EXPECT_TRUE(map.tags.empty());
        EXPECT_TRUE(map.bsp_data.empty());
        EXPECT_EQ(map.base_scnr, -1);
        EXPECT_TRUE(map.meta_class_folders->child.empty());
        EXPECT_TRUE(map.meta_name_folders->child.empty());
        EXPECT_TRUE(map.meta_name_folders->item.empty());
        EXPECT_EQ(map.cTagTypes.size(), 83u);
    }
    {
        const BuiltMap one = fixture::realisticMap({.tags = RealisticOptions::Tags::One});
        H1::Map map;
        ASSERT_TRUE(readBuilt(map, dir, one, "one.map"));
        ASSERT_EQ(map.tags.size(), 1u);
        EXPECT_EQ(map.base_scnr, 0);
        EXPECT_TRUE(map.bsp_data.empty());
        // A lone tag has no following offset to end at, so its size runs from its meta to the end
        // of the file.
        EXPECT_EQ(map.tags[0]->metasize, static_cast<int32_t>(one.layout.file_size - one.layout.tag(0).meta_offset));
    }
}

// A refused header must leave the earlier contents in place, with one exception: fs already names
// the new file. The saved tags and class tree are pointers, so equality means the same objects and
// not rebuilt ones.
TEST(MapRead, HeaderInNeitherLayoutLeavesTheMapAsItWas) {
    fixture::TempDir dir;
    H1::Map map;
    const BuiltMap good = fixture::realisticMap({});
    ASSERT_TRUE(readBuilt(map, dir, good, "good.map"));
    const auto tags = map.tags;
    const auto classTree = map.meta_class_folders;
    const int32_t magic = map.magic;

    BuiltMap bad = good.withBytes(0, "xxxx").withU32(0x588, 7);
    auto file = dir.write("bad.map", bad);
    EXPECT_FALSE(map.read(file));
    EXPECT_EQ(map.fs, file);
    EXPECT_EQ(map.tags, tags);
    EXPECT_EQ(map.meta_class_folders, classTree);
    EXPECT_EQ(map.magic, magic);
    EXPECT_EQ(map.base_scnr, 0);
    EXPECT_EQ(map.bsp_data.size(), 1u);
    EXPECT_EQ(map.Header->version, 7);
}

// The fs member is set before the file is opened, so it names the missing file even though the
// read fails. A null item must be refused as well.
TEST(MapRead, FileThatCannotBeOpenedIsRefusedAfterFsIsSet) {
    fixture::TempDir dir;
    H1::Map map;
    auto missing = dir.item("missing.map");
    EXPECT_FALSE(map.read(missing));
    EXPECT_EQ(map.fs, missing);
    EXPECT_FALSE(map.read(nullptr));
}

TEST(MapRead, SecondReadResetsExpanded) {
    fixture::TempDir dir;
    H1::Map map;
    ASSERT_TRUE(readBuilt(map, dir, fixture::realisticMap({})));
    // Set by hand in place of a real expansion; the next successful read has to clear it, because
    // the newly read tags have not been expanded.
    map.expanded = true;
    ASSERT_TRUE(readBuilt(map, dir, fixture::realisticMap({.kind = MapKind::Demo}), "second.map"));
    EXPECT_FALSE(map.expanded);
}

// ---------------------------------------------------------------------------
// The tag size pass. Each tag is given its offset directly (no meta placed);
// sizes "to the end" are the file length less the offset.

namespace {

// The fields are filled by position in the table, so {100, 1, "!dns"} is offset, CE flag, class.
// Reordering them would change the meaning of the rows.
struct SizeTag {
    int32_t offset;
    int32_t ce = 0;
    std::string class1 = "gat!";
};
struct Size {
    bool toEnd;
    int32_t value;  // the size, or the offset it runs from to the end of the file
};
Size sz(int32_t v) { return {false, v}; }
// The file length is known only after the map is built, so the table stores the starting offset
// and the test does the subtraction.
Size toEnd(int32_t from) { return {true, from}; }

// The size in expected[i] belongs to tags[i]. The test indexes both lists together without
// comparing their lengths, so a new row needs as many sizes as tags.
struct SizeCase {
    const char* what;
    std::vector<SizeTag> tags;
    std::vector<Size> expected;
};

std::ostream& operator<<(std::ostream& out, const SizeCase& c) { return out << c.what; }

}  // namespace

class MapReadSizes : public ::testing::TestWithParam<SizeCase> {};

// Builds a map whose entries carry the row's offsets, reads it and compares the sizes. The offset
// is asserted first, since a size derived from a wrong offset would say nothing about the size
// rule.
TEST_P(MapReadSizes, FollowTheOffsets) {
    const SizeCase& c = GetParam();
    MapBuilder b(MapKind::Pc);
    const uint32_t magic = fixture::defaultMagic(MapKind::Pc);
    for (std::size_t i = 0; i < c.tags.size(); ++i) {
        fixture::TagSpec t;
        t.class1 = c.tags[i].class1;
        // The index in the name makes each tag recognisable, so the last check of the loop can
        // tell whether the tags are still in index order.
        t.name = "sizes\\tag" + std::to_string(i);
        t.CE_flag = c.tags[i].ce;
        t.place_meta = false;
        // A CE tag keeps its stored address (a CE sound excepted); any other is translated.
        const bool kept = c.tags[i].ce == 1 && c.tags[i].class1 != "!dns";
        // The sum is unsigned and may wrap: offset -8 is stored as the magic less 8 and comes back
        // as -8 after translation.
        t.stored_meta_address = static_cast<uint32_t>(c.tags[i].offset) + (kept ? 0u : magic);
        b.addTag(t);
    }
    const BuiltMap built = b.build();
    fixture::TempDir dir;
    H1::Map map;
    ASSERT_TRUE(readBuilt(map, dir, built));
    ASSERT_EQ(map.tags.size(), c.tags.size());
    const int64_t length = built.bytes.size();
    for (std::size_t i = 0; i < c.tags.size(); ++i) {
        ASSERT_EQ(map.tags[i]->offset, c.tags[i].offset) << i;
        const Size& e = c.expected[i];
        // The difference is taken in 64 bits and then cut to 32. For a file of 4096 bytes, offset
        // -16 gives 4112, and offset 0x7FFFFFF0 gives -2147479536: a tag past the end gets a
        // negative size.
        const int32_t want = e.toEnd ? static_cast<int32_t>(static_cast<uint32_t>(length - e.value)) : e.value;
        EXPECT_EQ(map.tags[i]->metasize, want) << c.what << ", tag " << i;
        EXPECT_EQ(map.tags[i]->name, "sizes\\tag" + std::to_string(i));  // back in index order
    }
}

// Sizes follow offset order, not index order: offsets 300, 100, 200 give the tag at 100 a size of
// 100, up to 200. Tags at one offset share a size, and the highest offset runs to the end of the
// file. Negative offsets do not bound each other, so -8 followed by -4 and 100 gives 108, not 4.
// CE tags get 0, and a CE tag last in its group passes that 0 to the others there.
INSTANTIATE_TEST_SUITE_P(
    Table, MapReadSizes,
    ::testing::Values(
        SizeCase{"span to the next offset", {{100}, {300}, {700}}, {sz(200), sz(400), toEnd(700)}},
        SizeCase{"lower in the file, later in the index", {{300}, {100}, {200}}, {toEnd(300), sz(100), sz(100)}},
        SizeCase{"three at one offset", {{300}, {100}, {100}, {100}}, {toEnd(300), sz(200), sz(200), sz(200)}},
        SizeCase{"three at zero", {{0}, {0}, {0}, {64}}, {sz(64), sz(64), sz(64), toEnd(64)}},
        SizeCase{"group whose last is a CE tag keeps 0",
                 {{100}, {100}, {100, 1}, {300}},
                 {sz(0), sz(0), sz(0), toEnd(300)}},
        SizeCase{"negative offsets", {{-8}, {-4}, {100}, {400}}, {sz(108), sz(104), sz(300), toEnd(400)}},
        SizeCase{"CE tag", {{100, 1}, {200}, {300}}, {sz(0), sz(100), toEnd(300)}},
        SizeCase{"CE sound", {{100, 1, "!dns"}, {200}}, {sz(0), toEnd(200)}},
        SizeCase{"psbs tag without a record keeps its span", {{100, 0, "psbs"}, {300}}, {sz(200), toEnd(300)}},
        SizeCase{"last tag CE", {{100}, {200, 1}}, {sz(100), sz(0)}},
        SizeCase{"tags sharing the highest offset take the last tag's size",
                 {{100}, {300}, {300}, {300}},
                 {sz(200), toEnd(300), toEnd(300), toEnd(300)}},
        SizeCase{"... but not when the last tag is a CE tag", {{100}, {300}, {300, 1}}, {sz(200), sz(0), sz(0)}},
        SizeCase{"last tag below zero: 64-bit length", {{-16}}, {toEnd(-16)}},
        SizeCase{"last tag past the end", {{0x7FFFFFF0}}, {toEnd(0x7FFFFFF0)}}));

// ---------------------------------------------------------------------------
// BSP records, duplicates.

TEST(MapRead, TwoRecordsForOneBspTagTheLaterWins) {
    MapBuilder b(MapKind::Pc);
    const int bsp = b.addBsp("levels\\a\\bsp", fixture::Bytes(256), 0x82A00000u);
    b.addBspArea("second", fixture::Bytes(512), 0x82B00000u);
    // Both records carry the same tag's ID, the first with the tag's own area of 256 bytes and the
    // second with the 512-byte area. Records are applied in order, so offset and size must both
    // come from the second.
    b.addScenario("levels\\a\\a", {{bsp, {}, {}}, {bsp, "second", {}}});
    const BuiltMap built = b.build();
    fixture::TempDir dir;
    H1::Map map;
    ASSERT_TRUE(readBuilt(map, dir, built));
    ASSERT_EQ(map.bsp_data.size(), 2u);
    const H1::Meta& tag = *map.tags[static_cast<std::size_t>(bsp)];
    EXPECT_EQ(tag.offset, static_cast<int32_t>(built.layout.blob("second").offset));
    EXPECT_EQ(tag.metasize, 512);
    EXPECT_EQ(map.bsp_data[1]->magic, static_cast<int32_t>(0x82B00000u));
}

// A record may name a tag that is not a BSP, or an ID that no tag has. The first moves the tag's
// offset to the area but leaves its size to the span rule, so the area's 128 bytes are not taken
// as the size. The second is kept in bsp_data and touches no tag.
TEST(MapRead, RecordNamingAnotherClassMovesOffsetOnlyAndUnknownIDChangesNothing) {
    MapBuilder b(MapKind::Pc);
    fixture::TagSpec shader;
    shader.class1 = "vnes";
    shader.name = "shaders\\s";
    shader.meta = fixture::Bytes(0x40);
    const int s = b.addTag(shader);
    b.addBspArea("area", fixture::Bytes(128), 0x82A00000u);
    const int scn = b.addScenario("levels\\a\\a", {{s, "area", {}}, {-1, "area", 0x12345678u}});
    const BuiltMap built = b.build();
    fixture::TempDir dir;
    H1::Map map;
    ASSERT_TRUE(readBuilt(map, dir, built));
    ASSERT_EQ(map.bsp_data.size(), 2u);
    EXPECT_EQ(map.bsp_data[1]->tagID, 0x12345678u);
    const H1::Meta& tag = *map.tags[static_cast<std::size_t>(s)];
    const int32_t area = static_cast<int32_t>(built.layout.blob("area").offset);
    EXPECT_EQ(tag.offset, area);
    // The span rule: up to the next higher offset, the first placed meta.
    EXPECT_EQ(tag.metasize, static_cast<int32_t>(built.layout.tag(scn).meta_offset) - area);
}

// Two ways to end up without BSP records. Either the scenario's block is empty, or the index's
// BaseTag matches no tag, in which case base_scnr is -1 and the record in the file is not read.
// Without a record to move it, the BSP tag stays at offset 0 in both.
TEST(MapRead, BlockCountZeroOrBaseTagOfNoTag) {
    fixture::TempDir dir;
    {
        MapBuilder b(MapKind::Pc);
        const int bsp = b.addBsp("levels\\a\\bsp", fixture::Bytes(256), 0x82A00000u);
        b.addScenario("levels\\a\\a", {});
        const BuiltMap built = b.build();
        H1::Map map;
        ASSERT_TRUE(readBuilt(map, dir, built, "zero.map"));
        EXPECT_TRUE(map.bsp_data.empty());
        EXPECT_EQ(map.tags[static_cast<std::size_t>(bsp)]->offset, 0);  // as the entry gives it
    }
    {
        MapBuilder b(MapKind::Pc);
        const int bsp = b.addBsp("levels\\a\\bsp", fixture::Bytes(256), 0x82A00000u);
        b.addScenario("levels\\a\\a", {{bsp, {}, {}}});
        b.index().BaseTag = 0x0BADF00Du;
        H1::Map map;
        ASSERT_TRUE(readBuilt(map, dir, b.build(), "nobase.map"));
        EXPECT_TRUE(map.bsp_data.empty());
        EXPECT_EQ(map.base_scnr, -1);
        EXPECT_EQ(map.tags[static_cast<std::size_t>(bsp)]->offset, 0);
    }
}

// Two scenarios share a name, a class and, once overwritten, an ID. Both tables keep the later
// index, and since the scenario is looked up by ID, its block is the one that is read.
TEST(MapRead, DuplicateIDsAndKeysTheLaterIndexWins) {
    MapBuilder b(MapKind::Pc);
    const int bsp = b.addBsp("levels\\a\\bsp", fixture::Bytes(256), 0x82A00000u);
    b.addBspArea("other", fixture::Bytes(64), 0x82C00000u);
    const int first = b.addScenario("levels\\a\\a", {{bsp, {}, {}}});
    const int second = b.addScenario("levels\\a\\a", {{bsp, "other", {}}});
    // Gives the second scenario the ID of the first, so a lookup of that ID has two candidates.
    b.tag(second).tagID = 0xE1740000u + static_cast<uint32_t>(first);
    const BuiltMap built = b.build();
    fixture::TempDir dir;
    H1::Map map;
    ASSERT_TRUE(readBuilt(map, dir, built));
    const uint32_t id = 0xE1740000u + static_cast<uint32_t>(first);
    EXPECT_EQ(map.tagIDTable.at(id), second);
    EXPECT_EQ(map.tagClassNameTable.at("rncs:levels\\a\\a"), second);
    EXPECT_EQ(map.base_scnr, second);
    ASSERT_EQ(map.bsp_data.size(), 1u);  // the later scenario's block
    // Offset and the size of 64 come from the area named by the second scenario; the 256 bytes
    // named by the first would show that the wrong block was used.
    EXPECT_EQ(map.tags[static_cast<std::size_t>(bsp)]->offset, static_cast<int32_t>(built.layout.blob("other").offset));
    EXPECT_EQ(map.tags[static_cast<std::size_t>(bsp)]->metasize, 64);
}
