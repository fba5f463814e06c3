// Expansion of one tag: the scan of its meta words, the structure-BSP path,
// the raw-data pieces, and a tag that cannot be expanded staying unchanged.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "map/bsp_scenario_data.h"
#include "map/map.h"
#include "map/map_index_header.h"
#include "map/meta.h"
#include "support/map_fixture.h"
#include "support/rebuilt_map_checker.h"
#include "platform/scripted_ui.h"
#include "support/rebuilt_map_check.h"

using fixture::Bytes;
using fixture::MapKind;

namespace {

// Every record of an expanded tag in list order: "R<offset>,<count>,<translation>",
// "D<offset>,<class>,<name>" and "L<offset>,<class>,<name>".
std::vector<std::string> records(const H1::Meta& tag) {
    std::vector<std::string> out;
    for (const auto& r : tag.data->reflexives)
        out.push_back("R" + std::to_string(r->offset) + "," + std::to_string(r->count) + "," +
                      std::to_string(r->translation));
    for (const auto& d : tag.data->dependencies)
        out.push_back("D" + std::to_string(d->offset) + "," + d->tag_class + "," + d->tag_name);
    for (const auto& l : tag.data->loneIDs)
        out.push_back("L" + std::to_string(l->offset) + "," + l->tag_class + "," + l->tag_name);
    return out;
}

uint32_t classWord(const char* stored) {
    return uint32_t(uint8_t(stored[0])) | uint32_t(uint8_t(stored[1])) << 8 | uint32_t(uint8_t(stored[2])) << 16 |
           uint32_t(uint8_t(stored[3])) << 24;
}

// A map made by hand around one tag under test: tag 0, an ordinary tag whose
// 256-byte meta lies at file offset B. Tag 5 is a bitmap named N. Further tags
// have IDs equal to the addresses the edge cases use as pointers, so a word
// wrongly looked up as a tag ID shows up as a lone ID.
struct ScanMap {
    static constexpr uint32_t M = 0x40400000u;
    static constexpr uint32_t B = 0x200;
    static constexpr uint32_t kSize = 256;
    static constexpr uint32_t kId5 = 0xE1740005u;
    static constexpr const char* N = "ui\\hud\\bitmaps\\n";

    fixture::TempDir dir;
    H1::Map map;
    Bytes file{B + kSize + 0x100};

    ScanMap() {
        map.magic = static_cast<int32_t>(M);
        map.cTagTypes = {{"bitm", "Bitmap"}, {"snd!", "Sound"}, {"scnr", "Scenario"}, {"sbsp", "Structure BSP"}};
        add("gat!", "test\\subject", 0xE1740000u, B, kSize);
        for (int k = 1; k <= 4; ++k) add("gat!", "test\\filler" + std::to_string(k), 0xE1740000u + k, 0, 0);
        add("mtib", N, kId5, 0, 0);
        for (uint32_t at : {64u, 256u, 16u, 20u}) add("gat!", "trap\\" + std::to_string(at), M + B + at, 0, 0);
        add("gat!", "trap\\before", M + B - 1, 0, 0);
    }

    H1::Meta& add(const std::string& class1, const std::string& name, uint32_t id, int32_t offset, int32_t size) {
        auto t = std::make_shared<H1::Meta>();
        t->class1 = class1;
        t->name = name;
        t->tagID = id;
        t->offset = offset;
        t->metasize = size;
        map.tagIDTable[id] = static_cast<int32_t>(map.tags.size());
        map.tags.push_back(t);
        return *t;
    }

    H1::Meta& subject() { return *map.tags[0]; }

    void words(const std::vector<std::pair<int, uint32_t>>& words, uint32_t at = B) {
        for (const auto& [i, w] : words) file.putU32(at + 4 * static_cast<uint32_t>(i), w);
    }
    void write() { map.fs = dir.write("scan.map", file); }
};

struct ScanCase {
    const char* label;
    std::vector<std::pair<int, uint32_t>> words;
    std::vector<std::string> expected;
};

constexpr uint32_t M = ScanMap::M;
constexpr uint32_t B = ScanMap::B;
const std::string N = ScanMap::N;

const std::vector<ScanCase> kScanCases = {
    {"reflexive", {{4, 2}, {5, M + B + 64}, {6, 0}}, {"R16,2,64"}},
    {"reflexive_not_closed_by_zero", {{4, 2}, {5, M + B + 64}, {6, 7}}, {}},
    {"pointer_before_own_word_is_an_id", {{4, 2}, {5, M + B + 16}, {6, 0}}, {"L20,gat!,trap\\16"}},
    {"pointer_at_own_word_is_an_id", {{4, 2}, {5, M + B + 20}, {6, 0}}, {"L20,gat!,trap\\20"}},
    {"pointer_below_base_is_an_id", {{4, 2}, {5, M + B - 1}, {6, 0}}, {"L20,gat!,trap\\before"}},
    {"pointer_to_base_plus_size", {{4, 2}, {5, M + B + 256}, {6, 0}}, {"R16,2,256"}},
    {"candidate_at_last_word", {{62, 1}, {63, M + B + 256}}, {}},
    {"candidate_at_first_word", {{0, M + B + 64}, {1, 0}}, {}},
    {"negative_count", {{4, 0x80000000u}, {5, M + B + 64}, {6, 0}}, {}},
    {"filler_after_pointer", {{4, 2}, {5, M + B + 64}, {6, 0xCACACACAu}}, {}},
    {"dependency", {{8, classWord("mtib")}, {9, M + 0x40}, {10, 0}, {11, ScanMap::kId5}}, {"D32,mtib," + N}},
    {"dependency_takes_the_class_of_its_tag",
     {{8, classWord("!dns")}, {9, M + 0x40}, {10, 0}, {11, ScanMap::kId5}},
     {"D32,mtib," + N}},
    {"empty_reference", {{12, classWord("!dns")}, {15, 0xFFFFFFFFu}}, {"D48,!dns,nulled out"}},
    {"empty_reference_without_class_word", {{7, 3}, {10, 0xFFFFFFFFu}}, {}},
    {"empty_reference_in_words_0_to_2", {{0, 0xFFFFFFFFu}, {1, 0xFFFFFFFFu}, {2, 0xFFFFFFFFu}}, {}},
    {"lone_id", {{17, 3}, {20, ScanMap::kId5}}, {"L80,mtib," + N}},
    {"ids_in_words_0_to_2_are_lone", {{0, ScanMap::kId5}, {1, ScanMap::kId5}, {2, ScanMap::kId5}},
     {"L0,mtib," + N, "L4,mtib," + N, "L8,mtib," + N}},
    {"filler_and_zero_produce_nothing", {{3, 0xCACACACAu}, {30, 0xCACACACAu}}, {}},
    {"all_at_once",
     {{4, 2}, {5, M + B + 64}, {6, 0}, {8, classWord("mtib")}, {9, M + 0x40}, {10, 0}, {11, ScanMap::kId5},
      {12, classWord("!dns")}, {15, 0xFFFFFFFFu}, {17, 3}, {20, ScanMap::kId5}},
     {"R16,2,64", "D32,mtib," + N, "D48,!dns,nulled out", "L80,mtib," + N}},
};

class ExpandTagScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ExpandTagScan, RecordsWhatTheWordsSpell) {
    ScanMap s;
    s.words(GetParam().words);
    s.write();
    s.map.expandTag(0, true);
    const H1::Meta& t = s.subject();
    ASSERT_TRUE(t.expanded);
    EXPECT_EQ(records(t), GetParam().expected);
    EXPECT_EQ(t.magic, static_cast<int32_t>(M));
    EXPECT_EQ(t.data->size, 256);
    EXPECT_EQ(t.data->bin->toString(), s.file.string(B, 256));
    EXPECT_TRUE(t.raw_data.empty());
}

INSTANTIATE_TEST_SUITE_P(Words, ExpandTagScan, ::testing::ValuesIn(kScanCases),
                         [](const auto& info) { return std::string(info.param.label); });

// In a map with a tag of the all-zero class code, a zero word three words
// before an ID or an empty reference is still no class word: the ID is a lone
// one and the 0xFFFFFFFF nothing. (The rebuild writes an empty reference's name
// address as zero; the words after it must read back as they were written.)
TEST(ExpandTagScanZeroClass, AZeroWordIsNoClassWord) {
    ScanMap s;
    s.map.cTagTypes[std::string(4, '\0')] = "Unknown";
    s.words({{20, ScanMap::kId5}, {27, 0xFFFFFFFFu}});
    s.write();
    s.map.expandTag(0, true);
    ASSERT_TRUE(s.subject().expanded);
    EXPECT_EQ(records(s.subject()), std::vector<std::string>{"L80,mtib," + N});
}

TEST(ExpandTag, TestsOfTheScan) {
    H1::Map map;
    map.cTagTypes = {{"bitm", "Bitmap"}};
    EXPECT_TRUE(map.isTag(static_cast<int32_t>(classWord("mtib"))));
    EXPECT_FALSE(map.isTag(static_cast<int32_t>(classWord("bitm"))));
    EXPECT_FALSE(map.isTag(3));
    EXPECT_TRUE(map.isReflexiveOffset(100, 100, 50, 99));
    EXPECT_TRUE(map.isReflexiveOffset(150, 100, 50, 120));
    EXPECT_FALSE(map.isReflexiveOffset(151, 100, 50, 120));
    EXPECT_FALSE(map.isReflexiveOffset(120, 100, 50, 120));
    EXPECT_FALSE(map.isReflexiveOffset(99, 100, 50, 0));
}

TEST(ExpandTag, ReadsWholeWordsOnlyAndKeepsTheSize) {
    for (int32_t size : {0, 3, 10}) {
        ScanMap s;
        s.subject().metasize = size;
        s.words({{0, 0x11111111u}, {1, 0x22222222u}, {2, 0x33333333u}});
        s.write();
        s.map.expandTag(0, true);
        ASSERT_TRUE(s.subject().expanded) << size;
        EXPECT_EQ(s.subject().data->size, size);
        EXPECT_EQ(s.subject().data->bin->toString(), s.file.string(B, static_cast<size_t>(size / 4 * 4)));
    }
}

TEST(ExpandTag, ReflexivesOfATagAtOffsetZeroOnlyWithTheFlag) {
    for (bool flag : {false, true}) {
        ScanMap s;
        H1::Meta& t = s.subject();
        t.offset = 0;
        t.metasize = 0x100;
        s.words({{1, 2}, {2, M + 0x40}, {3, 0}}, 0);
        s.write();
        s.map.expandTag(0, flag);
        ASSERT_TRUE(t.expanded);
        EXPECT_EQ(records(t), flag ? std::vector<std::string>{"R4,2,64"} : std::vector<std::string>{}) << flag;
    }
}

// A structure BSP: words from its record's region, positions from the start of
// its data, pointers translated with the record's magic.
TEST(ExpandTag, StructureBspUsesItsFirstRecord) {
    for (bool flag : {false, true}) {
        ScanMap s;
        constexpr uint32_t R = 0x300, Q = 0x82A00000u;
        H1::Meta& bsp = s.add("psbs", "levels\\a\\a_bsp0", 0xE1740100u, 0x300, 0);
        s.words({{1, 2}, {2, Q + 0x40}, {3, 0}, {8, classWord("mtib")}, {11, ScanMap::kId5}, {20, ScanMap::kId5}}, R);
        s.write();
        for (auto [offset, magic] : {std::pair{R, Q}, std::pair{0x100u, 0x1234u}}) {
            auto record = std::make_shared<H1::bsp_scenario_data>();
            record->tagID = bsp.tagID;
            record->offset = static_cast<int32_t>(offset);
            record->size = 0x60;
            record->magic = static_cast<int32_t>(magic);
            s.map.bsp_data.push_back(record);
        }
        s.map.expandTag(static_cast<int32_t>(s.map.tags.size() - 1), flag);
        ASSERT_TRUE(bsp.expanded);
        std::vector<std::string> expected = {"D32,mtib," + N, "L80,mtib," + N};
        if (flag) expected.insert(expected.begin(), "R4,2,64");
        EXPECT_EQ(records(bsp), expected) << flag;
        EXPECT_EQ(bsp.magic, static_cast<int32_t>(Q));
        EXPECT_EQ(bsp.data->size, 0x60);
        EXPECT_EQ(bsp.data->bin->toString(), s.file.string(R, 0x60));
    }
}

TEST(ExpandTag, StructureBspWithoutRecordIsExpandedEmpty) {
    ScanMap s;
    H1::Meta& bsp = s.add("psbs", "levels\\a\\a_bsp0", 0xE1740100u, B, 0x40);
    s.write();
    s.map.expandTag(static_cast<int32_t>(s.map.tags.size() - 1), true);
    ASSERT_TRUE(bsp.expanded);
    EXPECT_EQ(bsp.data->bin->size(), 0);
    EXPECT_EQ(bsp.data->size, 0);
    EXPECT_EQ(bsp.magic, static_cast<int32_t>(M));
}

TEST(ExpandTag, ExpandingTwiceDoublesTheLists) {
    ScanMap s;
    s.words({{4, 2}, {5, M + B + 64}, {6, 0}, {20, ScanMap::kId5}});
    s.write();
    s.map.expandTag(0, true);
    s.map.expandTag(0, true);
    EXPECT_EQ(records(s.subject()),
              (std::vector<std::string>{"R16,2,64", "R16,2,64", "L80,mtib," + N, "L80,mtib," + N}));
    EXPECT_EQ(s.subject().data->bin->size(), 256);
}

// Tags that are not expanded: nothing about them changes.
TEST(ExpandTag, TagsThatCannotBeExpandedStayUnchanged) {
    struct Case {
        const char* label;
        void (*spoil)(ScanMap&);
    };
    const Case cases[] = {
        {"ce_flag", [](ScanMap& s) { s.subject().CE_flag = 1; }},
        {"negative_size", [](ScanMap& s) { s.subject().metasize = -8; }},
        {"meta_past_the_end", [](ScanMap& s) { s.subject().metasize = static_cast<int32_t>(s.file.size()); }},
        {"meta_before_the_start", [](ScanMap& s) { s.subject().offset = -4; }},
        {"no_file", [](ScanMap& s) { s.map.fs = s.dir.item("missing.map"); }},
        {"bsp_region_past_the_end",
         [](ScanMap& s) {
             s.subject().class1 = "psbs";
             auto record = std::make_shared<H1::bsp_scenario_data>();
             record->tagID = s.subject().tagID;
             record->offset = 0x100;
             record->size = 0x7FFFFF00;
             s.map.bsp_data.push_back(record);
         }},
    };
    for (const Case& c : cases) {
        ScanMap s;
        s.words({{4, 2}, {5, M + B + 64}, {6, 0}, {20, ScanMap::kId5}});
        s.write();
        c.spoil(s);
        s.map.expandTag(0, true);
        const H1::Meta& t = s.subject();
        EXPECT_FALSE(t.expanded) << c.label;
        EXPECT_EQ(t.magic, -1) << c.label;
        EXPECT_EQ(t.data->bin->size(), 0) << c.label;
        EXPECT_TRUE(records(t).empty()) << c.label;
    }
}

TEST(ExpandTag, IndexOutsideTagsDoesNothing) {
    ScanMap s;
    s.write();
    s.map.expandTag(-1, true);
    s.map.expandTag(static_cast<int32_t>(s.map.tags.size()), true);
    for (const auto& t : s.map.tags) EXPECT_FALSE(t->expanded);
}

// ---------------------------------------------------------------------------
// Maps from the fixture builder, read by the map reader.

struct ReadMap {
    fixture::TempDir dir;
    fixture::BuiltMap built;
    H1::Map map;
    explicit ReadMap(fixture::BuiltMap b) : built(std::move(b)) {
        EXPECT_TRUE(map.read(dir.write("fixture.map", built)));
    }
    int index(const std::string& name) const { return built.layout.indexOf(name); }
    H1::Meta& tag(const std::string& name) { return *map.tags.at(static_cast<size_t>(index(name))); }
};

void expectPieces(const H1::Meta& tag, const std::vector<fixture::Piece>& expected) {
    ASSERT_EQ(tag.raw_data.size(), expected.size()) << tag.name;
    for (size_t k = 0; k < expected.size(); ++k) {
        const H1::Meta_Raw& piece = *tag.raw_data[k];
        EXPECT_EQ(piece.str_info, expected[k].key) << tag.name;
        EXPECT_EQ(piece.offset, static_cast<int32_t>(expected[k].offset)) << piece.str_info;
        EXPECT_EQ(piece.size, static_cast<int32_t>(expected[k].size)) << piece.str_info;
        EXPECT_EQ(piece.bin->toString(), expected[k].bytes) << piece.str_info;
    }
}

const std::map<std::string, std::vector<std::string>>& realisticRecords() {
    using fixture::names::bitmap, fixture::names::sound, fixture::names::model, fixture::names::shader,
        fixture::names::effect;
    const std::string bmp = std::string("mtib,") + bitmap, snd = std::string("!dns,") + sound,
                      mdl = std::string("2dom,") + model, shd = std::string("vnes,") + shader,
                      eff = std::string("tcfe,") + effect;
    static const std::map<std::string, std::vector<std::string>> expected = {
        {fixture::names::scenario,
         {"R0,2,1488", "R1444,1,1456", "D16," + shd, "D32," + snd, "D48,mtib,nulled out",
          "D1472,psbs," + fixture::names::bsp(0), "D1488," + bmp, "L68," + mdl, "L1504," + eff}},
        {fixture::names::bsp(0), {"R0,1,128", "D16," + bmp, "L128," + shd}},
        {bitmap, {"R96,2,108"}},
        {sound, {"R152,2,164", "R224,2,308", "R296,1,556"}},
        {model, {"R208,2,232", "R268,1,328", "R316,2,460"}},
        {shader, {"R0,2,64", "D12," + bmp, "D28,mtib,nulled out", "D64," + bmp, "D80," + snd, "L44," + mdl}},
        {effect, {"R36,1,48", "D0," + snd, "D20," + mdl, "L16," + shd, "L48," + bmp}},
    };
    return expected;
}

class ExpandRealisticMap : public ::testing::TestWithParam<MapKind> {};

TEST_P(ExpandRealisticMap, EveryTagAsBuilt) {
    ReadMap m(fixture::realisticMap({.kind = GetParam(), .ce_flag_tags = true}));
    const fixture::Layout& L = m.built.layout;
    for (size_t i = 0; i < m.map.tags.size(); ++i) m.map.expandTag(static_cast<int32_t>(i), true);

    for (const auto& [name, expected] : realisticRecords()) {
        const H1::Meta& t = m.tag(name);
        const fixture::TagPlace& place = L.tag(m.index(name));
        ASSERT_TRUE(t.expanded) << name;
        EXPECT_EQ(records(t), expected) << name;
        expectPieces(t, place.pieces);
        if (t.class1 == "psbs") {
            const fixture::BspRecordPlace& record = L.bsp_records.at(0);
            EXPECT_EQ(t.magic, record.magic);
            EXPECT_EQ(t.data->size, record.size);
            EXPECT_EQ(t.data->bin->toString(), m.built.bytes.string(static_cast<size_t>(record.offset), 256));
        } else {
            EXPECT_EQ(t.magic, static_cast<int32_t>(L.magic)) << name;
            EXPECT_EQ(t.data->size, static_cast<int32_t>(place.meta_size)) << name;
            EXPECT_EQ(t.data->bin->toString(), m.built.bytes.string(place.meta_offset, place.meta_size)) << name;
        }
    }
    for (const char* name : {fixture::names::ce_sound, fixture::names::ce_bitmap}) {
        EXPECT_FALSE(m.tag(name).expanded) << name;
        EXPECT_TRUE(m.tag(name).raw_data.empty()) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ExpandRealisticMap,
                         ::testing::Values(MapKind::Pc, MapKind::Xbox, MapKind::Demo, MapKind::PcVersion6));

// A class the fixed table lacks counts as known once the map has a tag of it.
TEST(ExpandTag, ClassOfTheMapCountsAsKnown) {
    fixture::MapBuilder b;
    b.addScenario("levels\\a\\a", {});
    fixture::TagSpec odd;
    odd.class1 = "zyxw";
    odd.name = "misc\\odd";
    odd.meta = Bytes(0x10);
    const int oddTag = b.addTag(odd);
    fixture::TagSpec user;
    user.name = "misc\\user";
    user.meta = Bytes(0x20);
    user.fills.push_back([oddTag](fixture::MetaContext& m) { m.dependency(0x00, oddTag); });
    const int userTag = b.addTag(user);
    ReadMap m(b.build());
    m.map.expandTag(userTag, true);
    EXPECT_EQ(records(*m.map.tags[static_cast<size_t>(userTag)]), std::vector<std::string>{"D0,zyxw,misc\\odd"});
}

// Pieces of sounds and bitmaps whose data lie partly in the shared files.
TEST(ExpandTagPieces, KeysKeepTheIndicesOfSkippedElements) {
    fixture::MapBuilder b;
    fixture::PermutationSpec in, out;
    out.internal = false;
    const int sound = b.addSound("sound\\mixed", {fixture::PitchSpec{{in, out, in}, 1}});
    fixture::ImageSpec shared, local;
    shared.internal = false;
    shared.flags = 0x0001;  // becomes 0x0101
    local.flags = 0x0001;
    const int bitmap = b.addBitmap("ui\\mixed", {shared, local});
    b.addScenario("levels\\a\\a", {});
    ReadMap m(b.build());
    m.map.expandTag(sound, true);
    m.map.expandTag(bitmap, true);
    const auto& sp = m.built.layout.tag(sound).pieces;
    ASSERT_EQ(sp.size(), 2u);
    EXPECT_EQ(sp[0].key, "snd!:pitch:0:permutation:0");
    EXPECT_EQ(sp[1].key, "snd!:pitch:0:permutation:2");
    expectPieces(*m.map.tags[static_cast<size_t>(sound)], sp);
    ASSERT_EQ(m.built.layout.tag(bitmap).pieces.size(), 1u);
    EXPECT_EQ(m.built.layout.tag(bitmap).pieces[0].key, "bitm:image_info:1");
    expectPieces(*m.map.tags[static_cast<size_t>(bitmap)], m.built.layout.tag(bitmap).pieces);
}

TEST(ExpandTagPieces, EmptyElementsStillGivePieces) {
    fixture::MapBuilder b;
    const int model = b.addModel("models\\empty", {fixture::GeometrySpec{{fixture::PartSpec{0, 0}}}});
    b.addScenario("levels\\a\\a", {});
    ReadMap m(b.build());
    m.map.expandTag(model, true);
    const H1::Meta& t = *m.map.tags[static_cast<size_t>(model)];
    ASSERT_TRUE(t.expanded);
    ASSERT_EQ(t.raw_data.size(), 2u);
    EXPECT_EQ(t.raw_data[0]->size, 4);  // ind_count 0: the index block is 4 bytes
    EXPECT_EQ(t.raw_data[1]->size, 0);
}

// A piece or reader that fails makes the tag fail, and the tag keeps nothing.
// So does a model, sound or bitmap structure that the rebuild would not carry
// with the tag's meta as it stands (a header running past the meta, a block
// lying outside it or reached through a word that is no reflexive, an element
// two blocks reach): it would be read from other bytes once the tags have moved.
TEST(ExpandTagPieces, FailingPiecesLeaveTheTagUnchanged) {
    const fixture::BuiltMap good = fixture::realisticMap();
    const fixture::Layout& L = good.layout;
    const auto& bmp = L.tag(L.indexOf(fixture::names::bitmap));
    const auto& snd = L.tag(L.indexOf(fixture::names::sound));
    const auto& mdl = L.tag(L.indexOf(fixture::names::model));
    const auto& scn = L.tag(L.scenario);
    // A model whose 64-byte meta is shorter than the model header; the words
    // after it (the next tag's, all zero) read as no geometry.
    fixture::MapBuilder shortModel;
    shortModel.addScenario("levels\\a\\a", {});
    shortModel.addTag(fixture::TagSpec{.class1 = "2dom", .name = "models\\short", .meta = fixture::Bytes(0x40)});
    shortModel.addTag(fixture::TagSpec{.class1 = "tcfe", .name = "effects\\zeros", .meta = fixture::Bytes(0x400)});
    struct Case {
        const char* label;
        fixture::BuiltMap map;
        const char* tag;
    };
    const Case cases[] = {
        {"image_past_the_end", good.withU32(bmp.element_offsets[1] + 24, L.file_size - 8), fixture::names::bitmap},
        {"image_negative_size", good.withU32(bmp.element_offsets[0] + 28, 0xFFFFFFF0u), fixture::names::bitmap},
        {"image_array_outside", good.withU32(bmp.meta_offset + 96, 0x01000000u), fixture::names::bitmap},
        {"samples_before_the_start", good.withU32(snd.element_offsets[2] + 72, 0xFFFFFF00u), fixture::names::sound},
        {"samples_huge", good.withU32(snd.element_offsets[0] + 64, 0x7FFFFFFFu), fixture::names::sound},
        {"vertices_huge", good.withU32(mdl.element_offsets[0] + 88, 0x40000000u), fixture::names::model},
        {"indices_negative", good.withU32(mdl.element_offsets[1] + 72, 0xFFFFFFF0u), fixture::names::model},
        {"parts_outside", good.withU32(mdl.meta_offset + 232 + 36, 0x00FFFFFFu), fixture::names::model},
        // Structures the rebuild would not carry. The image block's third word
        // is not 0, so the scan takes no reflexive there.
        {"image_block_no_reflexive", good.withU32(bmp.meta_offset + 104, 1), fixture::names::bitmap},
        // Two image records of zeros in the scenario's meta.
        {"images_in_another_meta", good.withU32(bmp.meta_offset + 100, L.address(scn.meta_offset + 0x100)),
         fixture::names::bitmap},
        {"permutation_block_no_reflexive", good.withU32(snd.meta_offset + 164 + 68, 7), fixture::names::sound},
        // Pitch 0 given three permutations: the third is pitch 1's first.
        {"permutation_of_two_pitches", good.withU32(snd.meta_offset + 164 + 60, 3), fixture::names::sound},
        {"model_header_past_the_meta", shortModel.build(), "models\\short"},
    };
    for (const Case& c : cases) {
        ReadMap m(c.map);
        H1::Meta& t = m.tag(c.tag);
        m.map.expandTag(m.index(c.tag), true);
        EXPECT_FALSE(t.expanded) << c.label;
        EXPECT_TRUE(t.raw_data.empty()) << c.label;
        EXPECT_EQ(t.data->bin->size(), 0) << c.label;
        EXPECT_TRUE(records(t).empty()) << c.label;
    }
}

// A tag ID or an empty reference's 0xFFFFFFFF over a bitmap's first image
// record (its format and flags; both have the external flag, so no piece) is
// a field of the record, not a reference. The record begins with "bitm", a
// class word three words before, so the scan takes the word for a dependency's
// ID; of an empty one the rebuild would write the name address over the
// image's width and height. The scan's record goes, and the rebuild keeps the
// words as they are.
TEST(ExpandTagPieces, WordsOfTheStructureAreNoReferences) {
    const fixture::BuiltMap good = fixture::realisticMap();
    const auto& bmp = good.layout.tag(good.layout.indexOf(fixture::names::bitmap));
    const uint32_t at = bmp.element_offsets[0] + 12;
    for (const uint32_t word : {0xE1740000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(word);
        platform::ScopedScriptedUi ui;
        ReadMap m(good.withU32(at, word));
        for (size_t i = 0; i < m.map.tags.size(); ++i) m.map.expandTag(static_cast<int32_t>(i), true);
        m.map.expanded = true;
        const H1::Meta& t = m.tag(fixture::names::bitmap);
        ASSERT_TRUE(t.expanded);
        EXPECT_EQ(records(t), std::vector<std::string>{"R96,2,108"});
        ASSERT_EQ(t.raw_data.size(), 1u);
        EXPECT_EQ(t.raw_data[0]->str_info, "bitm:image_info:1");

        const auto out = m.dir.item("out.map");
        ASSERT_TRUE(m.map.write(out, nullptr));
        const auto reread = fixture::readAndExpand(out);
        ASSERT_TRUE(reread);
        const H1::Meta& r = *reread->tags.at(static_cast<size_t>(m.index(fixture::names::bitmap)));
        for (const int64_t w : {int64_t{at} - 8, int64_t{at}})
            EXPECT_EQ(r.data->bin->stringValue(w - bmp.meta_offset, 4), t.data->bin->stringValue(w - bmp.meta_offset, 4));
        EXPECT_EQ(records(r), records(t));
    }
}

// A sound permutation's offset field read as the count of a reflexive (the
// words after it an address in the meta and a zero): the rebuild relocates
// the field, so the scan's reflexive is none and goes, the others stay, and
// the rebuilt map reads back whole.
TEST(ExpandTagPieces, AReflexiveCountOverAPieceFieldIsNoReference) {
    const fixture::BuiltMap good = fixture::realisticMap();
    const auto& snd = good.layout.tag(good.layout.indexOf(fixture::names::sound));
    ASSERT_FALSE(snd.element_offsets.empty());
    const uint32_t at = snd.element_offsets[0] + 72;  // the permutation's data offset
    const fixture::BuiltMap odd =
        good.withU32(at + 4, good.layout.address(snd.meta_offset + 556)).withU32(at + 8, 0);
    platform::ScopedScriptedUi ui;
    ReadMap plain(good), m(odd);
    for (ReadMap* r : {&plain, &m}) {
        for (size_t i = 0; i < r->map.tags.size(); ++i) r->map.expandTag(static_cast<int32_t>(i), true);
        r->map.expanded = true;
    }
    const H1::Meta& t = m.tag(fixture::names::sound);
    ASSERT_TRUE(t.expanded);
    EXPECT_EQ(records(t), records(plain.tag(fixture::names::sound)));

    const auto out = m.dir.item("out.map");
    ASSERT_TRUE(m.map.write(out, nullptr));
    EXPECT_TRUE(fixture::checkRebuiltMap(out, m.map));
}

}  // namespace
