// Tag ID allocation and the single-tag add.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "import/tag_id_sequence.h"
#include "map/map.h"
#include "map/meta.h"
#include "map/v_folder.h"
#include "platform/scripted_ui.h"
#include "support/map_fixture.h"
#include "support/rebuilt_map_checker.h"

namespace {

// Value k of the ID sequence. Each step adds one to both 16-bit halves, so v(2) is 0xE1760002. The
// sum is formed in 64 bits and cut to 32, which makes the sequence wrap around.
uint32_t v(uint64_t k) { return static_cast<uint32_t>(0xE1740000u + k * 0x10001u); }

TEST(NewId, FirstFreeUsableValueOfTheSequence) {
    H1::Map map;
    EXPECT_EQ(map.new_ID(), 0xE1740000u);

    // A map written by this system with n tags carries v(0) .. v(n - 1).
    for (uint64_t k = 0; k < 5; ++k) map.tagIDTable[v(k)] = static_cast<int32_t>(k);
    EXPECT_EQ(map.new_ID(), v(5));
    EXPECT_EQ(map.new_ID(), v(5)) << "new_ID reserves nothing";
    map.tagIDTable[v(5)] = 5;
    EXPECT_EQ(map.new_ID(), v(6));

    // A gap is found; IDs off the sequence do not matter.
    H1::Map gap;
    gap.tagIDTable[0xE1740000u] = 0;
    gap.tagIDTable[0xE1760002u] = 1;
    gap.tagIDTable[0xE1740001u] = 2;
    gap.tagIDTable[0x12345678u] = 3;
    // v(0) and v(2) are taken, so the search stops at v(1) between them.
    EXPECT_EQ(gap.new_ID(), 0xE1750001u);
}

TEST(NewId, StepsOverTheValuesBelowTheUsableRange) {
    H1::Map map;
    for (uint64_t k = 0; k <= 7819; ++k) map.tagIDTable[v(k)] = static_cast<int32_t>(k);
    ASSERT_EQ(v(7819), 0xFFFF1E8Bu);
    // v(7820) wraps to 0x00001E8C, below the range that starts at 0xE1740000. The values climb
    // back into it only at v(65536), which is 0xE1750000; v(65535) is 0xE173FFFF, still one short.
    EXPECT_EQ(map.new_ID(), 0xE1750000u);
    // The next lap too.
    map.tagIDTable[0xE1750000u] = 0;
    EXPECT_EQ(map.new_ID(), v(65537));
}

TEST(NewId, TheSearchEndsAfterTheLastUsableValueOfTheSequence) {
    namespace ids = H1::tag_ids;
    // v(2^32 - 57716) = 0xFFFF1E8C is the last usable value; every later one lies below the range.
    std::unordered_map<uint32_t, int32_t> table;
    uint64_t k = ids::kLength - 57716;
    EXPECT_EQ(ids::nextFree(table, k), 0xFFFF1E8Cu);
    // A hit leaves k on the value found and not past it, so the same value comes back until it is
    // entered in the table.
    EXPECT_EQ(k, ids::kLength - 57716);
    table[0xFFFF1E8Cu] = 0;
    EXPECT_EQ(ids::nextFree(table, k), ids::kNone);
    // A failed search moves k to the end of the sequence, so a repeated call returns kNone again.
    EXPECT_EQ(k, ids::kLength);
    EXPECT_EQ(ids::nextFree(table, k), ids::kNone);
}

// One expanded tag of a small map, the map itself expanded.
struct AddTag : ::testing::Test {
    fixture::TempDir dir;
    // Collects the dialog texts, which lets a test check whether a refusal was reported or silent.
    platform::ScopedScriptedUi ui;
    std::shared_ptr<H1::Map> map;
    std::shared_ptr<H1::Map> source;

    void SetUp() override {
        map = fixture::readAndExpand(dir.write("to.map", fixture::realisticMap()));
        fixture::RealisticOptions other;
        // Only the source map gets the tag of unknown class, so adding it brings the target a
        // class it does not have yet.
        other.unknown_class = true;
        source = fixture::readAndExpand(dir.write("from.map", fixture::realisticMap(other)));
        ASSERT_TRUE(map && source);
    }
    H1::MetaPtr sourceTag(const std::string& name) {
        for (const auto& t : source->tags)
            if (t->name == name) return t;
        return nullptr;
    }
};

TEST_F(AddTag, ATakenKeyGetsPlusSignsAndTheCopyJoinsBothTables) {
    const H1::MetaPtr given = sourceTag(fixture::names::bitmap);
    // Since new_ID reserves nothing, asking beforehand gives the very ID that the first add will
    // take.
    const uint32_t id = map->new_ID();
    const size_t count = map->tags.size();
    ASSERT_TRUE(map->addTag(given));
    // By now the plain name and the one with a single plus are both taken, so this copy ends in
    // two.
    ASSERT_TRUE(map->addTag(given));

    ASSERT_EQ(map->tags.size(), count + 2);
    EXPECT_EQ(map->tags[count]->name, std::string(fixture::names::bitmap) + "+");
    EXPECT_EQ(map->tags[count + 1]->name, std::string(fixture::names::bitmap) + "++");
    EXPECT_EQ(map->tags[count]->tagID, id);
    EXPECT_EQ(map->tagIDTable.at(id), static_cast<int32_t>(count));
    EXPECT_EQ(map->tagClassNameTable.at(std::string("mtib:") + fixture::names::bitmap + "++"),
              static_cast<int32_t>(count + 1));
    EXPECT_EQ(given->name, fixture::names::bitmap);  // the given tag keeps its name and ID
    EXPECT_NE(given->tagID, id);
    // Folder items are tag indices, so the second copy is listed if some folder holds count + 1.
    bool listed = false;
    for (const auto& folder : map->meta_class_folders->child)
        for (int32_t item : folder->item) listed |= item == static_cast<int32_t>(count + 1);
    EXPECT_TRUE(listed);
}

TEST_F(AddTag, AnUnknownClassEntersTheClassTable) {
    ASSERT_EQ(map->cTagTypes.count("wxyz"), 0u);
    ASSERT_TRUE(map->addTag(sourceTag(fixture::names::unknown)));
    EXPECT_EQ(map->cTagTypes.at("wxyz"), "Unknown");
    // The folder of a new class is appended, so it is the last child.
    EXPECT_EQ(map->meta_class_folders->child.back()->name, "wxyz: Unknown");
}

TEST_F(AddTag, RefusesUnexpandedAndStructureBspTags) {
    // The flag is cleared on a copy, which keeps the source map's own tag expanded.
    H1::MetaPtr unexpanded = sourceTag(fixture::names::bitmap)->copy();
    unexpanded->expanded = false;
    const size_t count = map->tags.size();
    EXPECT_FALSE(map->addTag(unexpanded));
    // An unexpanded tag is refused silently, while the structure BSP below also brings up a
    // dialog.
    EXPECT_TRUE(ui->dialogExplanations().empty());

    EXPECT_FALSE(map->addTag(sourceTag(fixture::names::bsp(0))));
    EXPECT_EQ(ui->dialogExplanations(), std::vector<std::string>{"Error: Cannot import SBSP tags"});
    EXPECT_EQ(map->tags.size(), count);
}

}  // namespace
