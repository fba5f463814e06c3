// Rebuilding maps whose rebuilt form the reader would take differently: the
// rebuild refuses them and leaves no file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "map/bsp_scenario_data.h"
#include "map/map.h"
#include "map/meta.h"
#include "platform/cooperative_thread.h"
#include "platform/memory_block.h"
#include "platform/scripted_ui.h"
#include "support/map_fixture.h"

namespace {

std::vector<std::string> filesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

// A scenario (index 0) whose meta is only 0x100 bytes and lies at the end of
// the file, so its structure-BSP block lies past the end (no records); then a
// plain tag whose meta holds, where the rebuilt scenario's block would be, a
// count and an address, and a last tag sharing the scenario's meta.
fixture::BuiltMap shortScenarioMap() {
    auto make = [](uint32_t scenarioAddress) {
        fixture::MapBuilder b(fixture::MapKind::Pc);
        fixture::TagSpec scenario;
        scenario.class1 = "rncs";
        scenario.name = "levels\\a\\a";
        scenario.place_meta = false;
        scenario.stored_meta_address = scenarioAddress;
        b.addTag(scenario);
        fixture::TagSpec plain;
        plain.class1 = "gat!";
        plain.name = "tags\\plain";
        plain.meta = fixture::Bytes(0x600);
        plain.meta.putU32(0x5A4 - 0x100, 5);
        plain.meta.putU32(0x5A8 - 0x100, 0x12345678);
        b.addTag(plain);
        fixture::TagSpec last;
        last.class1 = "gat!";
        last.name = "tags\\last";
        last.meta = fixture::Bytes(0x100);
        b.addTag(last);
        return b.build();
    };
    const auto first = make(0);
    return make(first.layout.address(first.layout.tag(2).meta_offset));
}

TEST(MapWriteHostile, ScenarioMetaTooShortForItsBlockIsRefused) {
    platform::ScopedScriptedUi ui;
    fixture::TempDir dir;
    H1::Map map;
    ASSERT_TRUE(map.read(dir.write("in.map", shortScenarioMap())));
    ASSERT_EQ(map.tags.size(), 3u);
    ASSERT_EQ(map.base_scnr, 0);
    ASSERT_TRUE(map.bsp_data.empty());
    ASSERT_TRUE(map.expandMap());
    platform::Scheduler::instance().runUntilIdle();
    ASSERT_TRUE(map.expanded);

    // Rebuilt, the scenario's meta would come first and its block would lie in
    // the plain tag's meta, read back as 5 records at a wild address.
    EXPECT_FALSE(map.write(dir.item("out.map"), nullptr));
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"in.map"});
}

// Two BSP records naming one BSP tag: the rebuild gives each its own slot, so
// its tag index lies 0x400 bytes further into the file than the source's. With
// a magic just large enough for the source's meta addresses to lie above their
// entries, the rebuilt ones (same index_magic at the first entry) would not.
fixture::BuiltMap tightMagicMap() {
    auto make = [](std::optional<uint32_t> magic) {
        fixture::MapBuilder b(fixture::MapKind::Pc);
        if (magic) b.index().magic = *magic;
        b.addScenario("levels\\a\\a", {{1, {}, {}}, {1, {}, {}}});
        b.addBsp("levels\\a\\bsp0", fixture::Bytes(0x400), 0x82A00000u);
        fixture::TagSpec plain;
        plain.name = "tags\\plain";
        plain.meta = fixture::Bytes(0x40);
        b.addTag(plain);
        return b.build();
    };
    const auto first = make(std::nullopt);
    int64_t room = INT64_MAX;  // the least distance from a meta to its entry + 24
    for (const auto& tag : first.layout.tags)
        if (tag.meta_size > 0)
            room = std::min<int64_t>(room, int64_t{tag.meta_offset} - tag.entry_offset - 24);
    return make(static_cast<uint32_t>(-(room - 1)));
}

TEST(MapWriteHostile, RebuiltAddressesTheReaderWouldTakeAsOffsetsAreRefused) {
    platform::ScopedScriptedUi ui;
    fixture::TempDir dir;
    const auto built = tightMagicMap();
    H1::Map map;
    ASSERT_TRUE(map.read(dir.write("in.map", built)));
    for (size_t i = 0; i < map.tags.size(); ++i) {
        if (map.tags[i]->class1 == "psbs") continue;
        EXPECT_EQ(static_cast<uint32_t>(map.tags[i]->offset), built.layout.tag(static_cast<int>(i)).meta_offset);
    }
    ASSERT_EQ(map.bsp_data.size(), 2u);
    ASSERT_TRUE(map.expandMap());
    platform::Scheduler::instance().runUntilIdle();
    ASSERT_TRUE(map.expanded);

    EXPECT_FALSE(map.write(dir.item("out.map"), nullptr));
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"in.map"});
}

// Reads the map and expands it on the expander thread, as the program does.
::testing::AssertionResult readAndExpandMap(H1::Map& map, const platform::FolderItemPtr& file) {
    if (!map.read(file)) return ::testing::AssertionFailure() << "the map cannot be read";
    if (!map.expandMap()) return ::testing::AssertionFailure() << "the map is refused";
    platform::Scheduler::instance().runUntilIdle();
    if (!map.expanded) return ::testing::AssertionFailure() << "the map does not expand";
    return ::testing::AssertionSuccess();
}

// The rebuild refuses the map and leaves nothing beside its input.
void expectRefused(H1::Map& map, const fixture::TempDir& dir) {
    EXPECT_FALSE(map.write(dir.item("out.map"), nullptr));
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"in.map"});
}

// The scenario's BSP record names a shader, not a structure BSP: the reader
// takes the record's slot as the shader's meta, while the rebuild would write
// the shader among the metas and its slot apart, so that the rebuilt map would
// read the shader from the slot, and its neighbour's meta would run on to the next.
TEST(MapWriteHostile, BspRecordNamingATagOfAnotherClassIsRefused) {
    platform::ScopedScriptedUi ui;
    fixture::TempDir dir;
    // 0 scenario, 1 BSP, 2 shader (named by the record), 3 effect.
    constexpr int kShader = 2;
    fixture::MapBuilder b(fixture::MapKind::Pc);
    b.addScenario("levels\\a\\a", {fixture::BspRecordSpec{1, {}, 0xE1740000u + kShader}});
    b.addBsp("levels\\a\\a_bsp", fixture::Bytes(64), 0x82A00000u);
    b.addTag(fixture::TagSpec{.class1 = "vnes", .name = "shaders\\a", .meta = fixture::Bytes(0x40)});
    b.addTag(fixture::TagSpec{.class1 = "tcfe", .name = "effects\\a", .meta = fixture::Bytes(0x20)});
    H1::Map map;
    ASSERT_TRUE(readAndExpandMap(map, dir.write("in.map", b.build())));
    ASSERT_EQ(map.bsp_data.size(), 1u);
    ASSERT_EQ(map.tagIDTable.at(map.bsp_data[0]->tagID), kShader);
    expectRefused(map, dir);
}

// The tag whose ID the index header names as the scenario is of another class
// than "rncs": the reader takes its BSP records, but the rebuild would write
// no scenario ID and so no records, and the rebuilt map would lose its BSP.
TEST(MapWriteHostile, BspRecordsWithoutAScenarioToHoldThemAreRefused) {
    platform::ScopedScriptedUi ui;
    fixture::TempDir dir;
    fixture::MapBuilder b(fixture::MapKind::Pc);
    const int scenario = b.addScenario("levels\\a\\a", {fixture::BspRecordSpec{1, {}, {}}});
    b.addBsp("levels\\a\\a_bsp", fixture::Bytes(64), 0x82A00000u);
    b.tag(scenario).class1 = "xncs";
    b.index().BaseTag = 0xE1740000u + static_cast<uint32_t>(scenario);
    H1::Map map;
    ASSERT_TRUE(readAndExpandMap(map, dir.write("in.map", b.build())));
    ASSERT_EQ(map.base_scnr, scenario);
    ASSERT_EQ(map.bsp_data.size(), 1u);
    expectRefused(map, dir);
}

// An ordinary tag whose expanded meta is empty, with another ordinary tag's
// meta right behind it: rebuilt, both would start at the same offset, and the
// reader would give the empty one the other's bytes.
TEST(MapWriteHostile, AnEmptyMetaBeforeAnotherIsRefused) {
    platform::ScopedScriptedUi ui;
    fixture::TempDir dir;
    H1::Map map;
    ASSERT_TRUE(readAndExpandMap(map, dir.write("in.map", fixture::realisticMap())));
    // The shader, followed by the effect.
    H1::Meta& shader = *map.tags.at(5);
    ASSERT_EQ(shader.name, fixture::names::shader);
    shader.data->bin->setSize(0);
    shader.data->size = 0;
    shader.data->reflexives.clear();
    shader.data->dependencies.clear();
    shader.data->loneIDs.clear();
    expectRefused(map, dir);
}

}  // namespace
