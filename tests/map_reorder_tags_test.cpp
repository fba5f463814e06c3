// Tag reordering: the scenario's closure, the fixed roots' closures and the
// structure BSPs' closures first, then the rest (or nothing, with garbage
// collection); tables, folder trees and base_scnr follow the new positions.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "map/file_manip.h"
#include "map/map.h"
#include "map/map_header.h"
#include "map/meta.h"
#include "map/v_folder.h"
#include "platform/scripted_ui.h"
#include "support/dropped_tag_checks.h"
#include "support/map_fixture.h"
#include "support/rebuilt_map_checker.h"

namespace {

constexpr const char* kWindow = "Reorganizing Tags";

// 0 orphan1 | 1 background bitmap (root) | 2 BSP -> 6 | 3 globals (root) -> 7, 1 |
// 4 orphan2 -> 0 | 5 scenario -> 8, BSP 2 | 6 | 7 -> 8 | 8 | 9 multiplayer tag collection (root).
fixture::MapBuilder rootedMap(int16_t mapType) {
    fixture::MapBuilder b;
    b.header().MapType = mapType;
    const auto tag = [&](const std::string& cls, const std::string& name) {
        return b.addTag(fixture::TagSpec{.class1 = cls, .name = name, .meta = fixture::Bytes(0x40)});
    };
    tag("tcfe", "misc\\orphan1");
    b.addBitmap("ui\\shell\\bitmaps\\background", {fixture::ImageSpec{}});
    b.addBsp("levels\\a\\a_bsp", fixture::Bytes(64), 0x82A00000u, {[](fixture::MetaContext& m) { m.dependency(0x10, 6); }});
    tag("gtam", "globals\\globals");
    tag("tcfe", "misc\\orphan2");
    b.addScenario("levels\\a\\a", {fixture::BspRecordSpec{2, {}, {}}});
    tag("tcfe", "bsp\\thing");
    tag("tcfe", "glob\\thing");
    tag("tcfe", "scen\\thing");
    tag("cgat", "ui\\ui_tags_loaded_multiplayer_scenario_type");
    b.onMeta(3, [](fixture::MetaContext& m) {
        m.dependency(0x00, 7);
        m.dependency(0x10, 1);
    });
    b.onMeta(4, [](fixture::MetaContext& m) { m.dependency(0x00, 0); });
    b.onMeta(5, [](fixture::MetaContext& m) {
        m.dependency(0x10, 8);
        m.dependency(0x20, 2);
    });
    b.onMeta(7, [](fixture::MetaContext& m) { m.dependency(0x00, 8); });
    return b;
}

struct Reorder : ::testing::Test {
    fixture::TempDir dir;
    platform::ScopedScriptedUi ui;
    fixture::BuiltMap built;
    std::shared_ptr<H1::Map> map;
    std::vector<H1::MetaPtr> before;

    void load(int16_t mapType, bool expand) {
        built = rootedMap(mapType).build();
        const auto file = dir.write("a.map", built);
        if (expand) {
            map = fixture::readAndExpand(file);
        } else {
            map = std::make_shared<H1::Map>();
            if (!map->read(file)) map.reset();
        }
        ASSERT_TRUE(map);
        before = map->tags;
    }
    // The new order as old positions.
    std::vector<int> order() const {
        std::vector<int> result;
        for (const auto& tag : map->tags)
            for (size_t old = 0; old < before.size(); ++old)
                if (before[old] == tag) result.push_back(static_cast<int>(old));
        return result;
    }
    std::vector<int> percents() { return ui->valuesSet(kWindow, "ProgressBar1"); }

    // Both tables and both trees describe the current positions.
    void expectConsistent() const {
        const auto& tags = map->tags;
        EXPECT_EQ(map->tagIDTable.size(), tags.size());
        EXPECT_EQ(map->tagClassNameTable.size(), tags.size());
        for (size_t i = 0; i < tags.size(); ++i) {
            EXPECT_EQ(map->tagIDTable.at(tags[i]->tagID), static_cast<int32_t>(i));
            EXPECT_EQ(map->tagClassNameTable.at(H1::Map::classNameKey(tags[i]->class1, tags[i]->name)),
                      static_cast<int32_t>(i));
        }
        std::multiset<int32_t> byClass, byName;
        for (const auto& folder : map->meta_class_folders->child) {
            for (const int32_t item : folder->item) {
                byClass.insert(item);
                EXPECT_EQ(FileManip::reverse(tags.at(static_cast<size_t>(item))->class1), folder->name.substr(0, 4));
            }
        }
        std::function<void(const H1::vFolder&)> walk = [&](const H1::vFolder& f) {
            byName.insert(f.item.begin(), f.item.end());
            for (const auto& c : f.child) walk(*c);
        };
        walk(*map->meta_name_folders);
        std::multiset<int32_t> all;
        for (size_t i = 0; i < tags.size(); ++i) all.insert(static_cast<int32_t>(i));
        EXPECT_EQ(byClass, all);
        EXPECT_EQ(byName, all);
    }
    // Expands what is not expanded yet, writes the map and checks the file.
    void expectWritesAWorkingMap() {
        for (size_t i = 0; i < map->tags.size(); ++i)
            if (!map->tags[i]->expanded) map->expandTag(static_cast<int32_t>(i), true);
        map->expanded = true;
        const auto output = dir.item("out.map");
        ASSERT_TRUE(map->write(output, nullptr));
        EXPECT_TRUE(fixture::checkRebuiltMap(output, *map));
    }
};

TEST_F(Reorder, ExpandedMapPutsScenarioRootsAndBspsFirst) {
    load(1, true);
    map->reorder_tags(false);
    // The BSP that the scenario's records name comes in through the BSP records.
    EXPECT_EQ(order(), (std::vector<int>{5, 8, 3, 7, 1, 9, 2, 6, 0, 4}));
    EXPECT_EQ(map->base_scnr, 0);
    EXPECT_EQ(map->tags[0]->name, "levels\\a\\a");
    // 0; ten roots (a missing one costs its tick too); two BSP values; the rest; 100.
    EXPECT_EQ(percents(), (std::vector<int>{0, 20, 50, 50, 50, 50, 50, 50, 50, 50, 50, 60, 70, 80, 100}));
    const auto texts = ui->textsSet(kWindow, "StaticText2");
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[1], "Resolving references: 20%");
    EXPECT_EQ(texts.back(), "Resolving references: 100%");
    EXPECT_EQ(ui->windowsClosed(), std::vector<std::string>{kWindow});
    expectConsistent();
    expectWritesAWorkingMap();
}

TEST_F(Reorder, UnexpandedMapIsFollowedThroughItsMetaWords) {
    load(1, false);
    map->reorder_tags(false);
    // The scan takes the BSP's ID from the scenario's words.
    EXPECT_EQ(order(), (std::vector<int>{5, 8, 2, 6, 3, 7, 1, 9, 0, 4}));
    EXPECT_EQ(map->base_scnr, 0);
    expectConsistent();
    expectWritesAWorkingMap();
}

TEST_F(Reorder, GarbageCollectionDropsWhatNothingReaches) {
    load(1, true);
    map->reorder_tags(true);
    EXPECT_EQ(order(), (std::vector<int>{5, 8, 3, 7, 1, 9, 2, 6}));
    for (const char* key : {"tcfe:misc\\orphan1", "tcfe:misc\\orphan2"}) EXPECT_EQ(map->tagClassNameTable.count(key), 0u);
    EXPECT_EQ(map->tagIDTable.count(before[0]->tagID), 0u);
    EXPECT_EQ(map->tagIDTable.count(before[4]->tagID), 0u);
    EXPECT_EQ(percents().size(), 14u);  // no tick for the rest
    expectConsistent();
    expectWritesAWorkingMap();
}

TEST_F(Reorder, MapTypeChoosesTheTenthRoot) {
    struct Case {
        int16_t mapType;
        std::vector<int> order;
        size_t ticks;
    };
    for (const Case& c : {Case{1, {5, 8, 3, 7, 1, 9, 2, 6, 0, 4}, 15}, Case{0, {5, 8, 3, 7, 1, 2, 6, 0, 4, 9}, 15},
                          Case{3, {5, 8, 3, 7, 1, 2, 6, 0, 4, 9}, 14}}) {
        ui->events.clear();
        load(c.mapType, true);
        map->reorder_tags(false);
        EXPECT_EQ(order(), c.order) << c.mapType;
        EXPECT_EQ(percents().size(), c.ticks) << c.mapType;
    }
}

TEST_F(Reorder, MapWithoutScenarioStartsWithTheFirstRoot) {
    load(1, true);
    map->base_scnr = -1;
    map->reorder_tags(false);
    EXPECT_EQ(order(), (std::vector<int>{3, 7, 1, 8, 9, 2, 6, 0, 4, 5}));
    EXPECT_EQ(map->base_scnr, -1);
    expectConsistent();
}

// The BSP list's values that the order list holds already still cost their
// tick and count in the share until repetitions go; the share never shows
// more than 100.
TEST_F(Reorder, BspValuesPlacedAlreadyStillTick) {
    fixture::MapBuilder b;
    b.header().MapType = 3;
    for (int i = 0; i < 4; ++i)
        b.addTag(fixture::TagSpec{.class1 = "tcfe", .name = "t" + std::to_string(i), .meta = fixture::Bytes(0x40)});
    const int bsp = b.addBsp("levels\\d\\d_bsp", fixture::Bytes(0x100), 0x82A00000u, {[](fixture::MetaContext& m) {
                                 for (int i = 0; i < 4; ++i) m.dependency(static_cast<uint32_t>(0x10 * (i + 1)), i);
                             }});
    const int scenario = b.addScenario("levels\\d\\d", {fixture::BspRecordSpec{bsp, {}, {}}});
    b.onMeta(scenario, [](fixture::MetaContext& m) {
        for (int i = 0; i < 4; ++i) m.dependency(static_cast<uint32_t>(0x10 * (i + 1)), i);
    });
    map = fixture::readAndExpand(dir.write("c.map", b.build()));
    ASSERT_TRUE(map);
    before = map->tags;

    map->reorder_tags(false);
    EXPECT_EQ(order(), (std::vector<int>{scenario, 0, 1, 2, 3, bsp}));
    // 0; nine roots at 5 of 6; the BSP list [bsp, 0, 1, 2, 3] at 5, 6, 7, 8 and 9
    // of 6; the rest at 6 of 6; 100.
    EXPECT_EQ(percents(), (std::vector<int>{0, 83, 83, 83, 83, 83, 83, 83, 83, 83, 83, 100, 100, 100, 100, 100, 100}));
    expectConsistent();
}

TEST_F(Reorder, MapWithoutTagsStaysEmpty) {
    built = fixture::realisticMap({.tags = fixture::RealisticOptions::Tags::None});
    map = std::make_shared<H1::Map>();
    ASSERT_TRUE(map->read(dir.write("a.map", built)));
    map->reorder_tags(true);
    EXPECT_TRUE(map->tags.empty());
    EXPECT_EQ(percents().front(), 0);
    EXPECT_EQ(percents().back(), 100);
}

TEST_F(Reorder, RealisticMapOfEveryLayoutStillWrites) {
    for (const auto kind : {fixture::MapKind::Pc, fixture::MapKind::Xbox, fixture::MapKind::Demo}) {
        auto m = fixture::readAndExpand(dir.write("r.map", fixture::realisticMap({.kind = kind, .bsp_count = 2})));
        ASSERT_TRUE(m);
        m->reorder_tags(true);
        EXPECT_EQ(m->base_scnr, 0);
        const auto output = dir.item("r_out.map");
        ASSERT_TRUE(m->write(output, nullptr));
        EXPECT_TRUE(fixture::checkRebuiltMap(output, *m));
    }
}

// A structure BSP that the scenario and a shader name but no BSP record places
// is dropped by the garbage collection: their references to it are written
// empty, in every layout, and the rebuilt map re-reads as it was written.
struct ReorderDroppedBsp : ::testing::TestWithParam<size_t> {
    fixture::TempDir dir;
    platform::ScopedScriptedUi ui;
};

TEST_P(ReorderDroppedBsp, ReferencesToItAreWrittenEmpty) {
    const fixture::LayoutMap layout = fixture::buildLayout(fixture::droppedTagLayouts()[GetParam()], {.droppedIsBsp = true});
    const auto map = fixture::readAndExpand(dir.write("a.map", layout.built));
    ASSERT_TRUE(map);
    const H1::MetaPtr dropped = map->tags.at(static_cast<size_t>(layout.dropped));
    const size_t before = map->tags.size();

    map->reorder_tags(true);
    ASSERT_EQ(map->tags.size(), before - 1);
    for (const auto& tag : map->tags) EXPECT_NE(tag, dropped);

    EXPECT_TRUE(fixture::rebuildsWithTheDroppedTagEmpty(*map, dir.item("out.map"), true, true));
}

INSTANTIATE_TEST_SUITE_P(Layouts, ReorderDroppedBsp, ::testing::Range<size_t>(0, fixture::droppedTagLayouts().size()),
                         [](const auto& info) { return fixture::layoutName(fixture::droppedTagLayouts()[info.param]); });

}  // namespace
