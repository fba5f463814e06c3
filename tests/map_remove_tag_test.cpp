// Tag removal: refusals, empty references, renumbered tables, folder trees
// and scenario position, and a map that still writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "map/bsp_scenario_data.h"
#include "map/map.h"
#include "map/meta.h"
#include "map/v_folder.h"
#include "platform/scripted_ui.h"
#include "support/dropped_tag_checks.h"
#include "support/edited_map_test.h"
#include "support/map_fixture.h"
#include "support/rebuilt_map_checker.h"

namespace {

namespace names = fixture::names;
const std::string kScnr = "Error: Cannot delete this SCNR tag";
const std::string kSbsp = "Error: Cannot delete this SBSP tag";

// Realistic map: 0 scenario, 1 BSP, 2 bitmap, 3 sound, 4 model, 5 shader, 6 effect.
constexpr int32_t kScenario = 0, kBsp = 1, kBitmap = 2, kEffect = 6;

struct RemoveTag : fixture::EditedMapTest {
    std::vector<std::string> listing() const {
        std::vector<std::string> rows;
        for (const auto& t : map->tags) rows.push_back(t->class1 + ":" + t->name);
        return rows;
    }
    void expectConsistent() const {
        const auto& tags = map->tags;
        EXPECT_EQ(map->tagIDTable.size(), tags.size());
        for (size_t i = 0; i < tags.size(); ++i) EXPECT_EQ(map->tagIDTable.at(tags[i]->tagID), static_cast<int32_t>(i));
        std::multiset<int32_t> byClass, byName, all;
        for (const auto& f : map->meta_class_folders->child) byClass.insert(f->item.begin(), f->item.end());
        std::function<void(const H1::vFolder&)> walk = [&](const H1::vFolder& f) {
            byName.insert(f.item.begin(), f.item.end());
            for (const auto& c : f.child) walk(*c);
        };
        walk(*map->meta_name_folders);
        for (size_t i = 0; i < tags.size(); ++i) all.insert(static_cast<int32_t>(i));
        EXPECT_EQ(byClass, all);
        EXPECT_EQ(byName, all);
        // Every BSP record still finds its tag.
        for (const auto& record : map->bsp_data) {
            const auto found = map->tagIDTable.find(record->tagID);
            if (found != map->tagIDTable.end()) {
                EXPECT_EQ(tags.at(static_cast<size_t>(found->second))->class1, "psbs");
            }
        }
    }
    void expectWritesAWorkingMap() {
        const auto output = dir.item("out.map");
        ASSERT_TRUE(map->write(output, nullptr));
        EXPECT_TRUE(fixture::checkRebuiltMap(output, *map));
    }
};

TEST_F(RemoveTag, RefusalsChangeNothing) {
    struct Case {
        const char* what;
        bool expanded;
        int32_t index;
        std::vector<std::string> messages;
    };
    const int32_t size = 7;
    for (const Case& c : {Case{"unexpanded map", false, kEffect, {}}, Case{"index -1", true, -1, {}},
                          Case{"index past the end", true, size, {}}, Case{"scenario", true, kScenario, {kScnr}},
                          Case{"BSP", true, kBsp, {kSbsp}}}) {
        ui->events.clear();
        map->expanded = c.expanded;
        const auto rows = listing();
        const auto refs = records();
        const auto ids = map->tagIDTable;
        const auto keys = map->tagClassNameTable;
        EXPECT_FALSE(map->remove_tag(c.index)) << c.what;
        EXPECT_EQ(ui->dialogExplanations(), c.messages) << c.what;
        EXPECT_EQ(listing(), rows) << c.what;
        EXPECT_EQ(records(), refs) << c.what;
        EXPECT_EQ(map->tagIDTable, ids) << c.what;
        EXPECT_EQ(map->tagClassNameTable, keys) << c.what;
        EXPECT_EQ(map->base_scnr, kScenario) << c.what;
    }
}

TEST_F(RemoveTag, ReferencedTagBecomesEmptyReferences) {
    const std::string key = std::string("mtib:") + names::bitmap;
    const uint32_t id = map->tags[kBitmap]->tagID;
    const auto effect = map->tags[kEffect];
    const int nulls = count(records(), "mtib:nulled out");

    ASSERT_TRUE(map->remove_tag(kBitmap));

    EXPECT_EQ(map->tags.size(), 6u);
    EXPECT_EQ(map->tags[kEffect - 1], effect);  // the tags behind moved forward
    EXPECT_EQ(count(records(), key), 0);
    EXPECT_EQ(count(records(), "mtib:nulled out"), nulls + 5);
    EXPECT_EQ(map->tagClassNameTable.count(key), 0u);
    EXPECT_EQ(map->tagIDTable.count(id), 0u);
    EXPECT_EQ(map->base_scnr, kScenario);
    EXPECT_TRUE(map->expanded);
    EXPECT_TRUE(ui->events.empty());
    expectConsistent();
    expectWritesAWorkingMap();
}

TEST_F(RemoveTag, TagBeforeTheScenarioLowersBaseScnr) {
    fixture::MapBuilder b;
    const int first = b.addTag(fixture::TagSpec{.class1 = "tcfe", .name = "a\\first", .meta = fixture::Bytes(0x20)});
    const int scenario = b.addScenario("levels\\b\\b", {});
    b.addTag(fixture::TagSpec{.class1 = "tcfe", .name = "a\\middle", .meta = fixture::Bytes(0x20)});
    b.addTag(fixture::TagSpec{.class1 = "tcfe", .name = "a\\last", .meta = fixture::Bytes(0x20)});
    b.onMeta(scenario, [=](fixture::MetaContext& m) { m.dependency(0x10, first); });
    load(b);
    ASSERT_EQ(map->base_scnr, 1);

    ASSERT_TRUE(map->remove_tag(first));
    EXPECT_EQ(map->base_scnr, 0);
    EXPECT_EQ(map->tags[0]->class1, "rncs");
    EXPECT_EQ(map->tags[0]->data->dependencies.front()->tag_name, "nulled out");
    EXPECT_EQ(map->tags[0]->data->dependencies.front()->tag_class, "tcfe");
    // The rebuilt map holds it as an empty reference: class kept, no name address, ID -1.
    {
        const auto output = dir.item("first.map");
        ASSERT_TRUE(map->write(output, nullptr));
        EXPECT_TRUE(fixture::checkRebuiltMap(output, *map));
        const fixture::Bytes file = fixture::TempDir::read(output->path());
        const size_t at = static_cast<size_t>(map->tags[0]->offset) + 0x10;
        EXPECT_EQ(file.string(at, 16), std::string("tcfe") + std::string(8, '\0') + std::string(4, '\xFF'));
    }
    EXPECT_FALSE(map->remove_tag(0));
    EXPECT_EQ(ui->dialogExplanations(), std::vector<std::string>{kScnr});

    // Behind the scenario, at the last position: nothing else moves.
    const auto middle = map->tags[1];
    ASSERT_TRUE(map->remove_tag(2));
    EXPECT_EQ(map->base_scnr, 0);
    EXPECT_EQ(map->tags.size(), 2u);
    EXPECT_EQ(map->tags[1], middle);
    EXPECT_EQ(map->tagClassNameTable.count("tcfe:a\\last"), 0u);
    expectConsistent();
    expectWritesAWorkingMap();
}

TEST_F(RemoveTag, BspRecordWithoutTagBlocksNothing) {
    fixture::MapBuilder b;
    b.addScenario("levels\\b\\b", {fixture::BspRecordSpec{1, {}, 0x12345678u}});
    b.addBsp("levels\\b\\b_bsp", fixture::Bytes(64), 0x82A00000u);
    load(b);
    EXPECT_TRUE(map->remove_tag(1));
    EXPECT_TRUE(ui->events.empty());
    map->base_scnr = -1;  // a map without scenario refuses nothing by that test
    EXPECT_TRUE(map->remove_tag(0));
    EXPECT_TRUE(map->tags.empty());
}

TEST_F(RemoveTag, RecordsOfAnotherClassOrAnotherBearerStay) {
    fixture::MapBuilder b = fixture::realisticMapBuilder();
    // A tag of another class with the bitmap's name, naming itself.
    const int twin = b.addTag(fixture::TagSpec{.class1 = "tcfe", .name = names::bitmap, .meta = fixture::Bytes(0x20)});
    b.onMeta(twin, [=](fixture::MetaContext& m) { m.dependency(0x00, twin); });
    // Two more bitmaps of the same name; the key leads to the last.
    const int second = b.addBitmap(names::bitmap, {fixture::ImageSpec{}});
    const int third = b.addBitmap(names::bitmap, {fixture::ImageSpec{}});
    load(b);
    const std::string key = std::string("mtib:") + names::bitmap;
    ASSERT_EQ(map->tagClassNameTable.at(key), third);

    const int nulls = count(records(), "mtib:nulled out");

    // The key leads to another bitmap: the records lead there and stay.
    ASSERT_TRUE(map->remove_tag(second));
    EXPECT_EQ(map->tagClassNameTable.at(key), third - 1);
    EXPECT_EQ(count(records(), key), 5);
    EXPECT_EQ(count(records(), "mtib:nulled out"), nulls);
    // The key leads to the removed bitmap: the records that name it are emptied,
    // although an earlier bitmap of the same name remains and now takes the key.
    ASSERT_TRUE(map->remove_tag(third - 1));
    EXPECT_EQ(map->tagClassNameTable.at(key), kBitmap);
    EXPECT_EQ(count(records(), key), 0);
    EXPECT_EQ(count(records(), "mtib:nulled out"), nulls + 5);
    EXPECT_EQ(count(records(), std::string("tcfe:") + names::bitmap), 1);
    EXPECT_EQ(map->tagClassNameTable.at(std::string("tcfe:") + names::bitmap), twin);
    expectConsistent();
    expectWritesAWorkingMap();
}

// The removed tag's references are written empty in every layout (the tag
// before, after and between the others), and the rebuilt map re-reads as it
// was written.
struct RemoveTagLayouts : ::testing::TestWithParam<size_t> {
    fixture::TempDir dir;
    platform::ScopedScriptedUi ui;
};

TEST_P(RemoveTagLayouts, ReferencesToTheRemovedTagAreWrittenEmpty) {
    const fixture::LayoutMap layout = fixture::buildLayout(fixture::droppedTagLayouts()[GetParam()]);
    const auto map = fixture::readAndExpand(dir.write("a.map", layout.built));
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->remove_tag(layout.dropped));

    EXPECT_TRUE(fixture::rebuildsWithTheDroppedTagEmpty(*map, dir.item("out.map"), true, true));
}

INSTANTIATE_TEST_SUITE_P(Layouts, RemoveTagLayouts, ::testing::Range<size_t>(0, fixture::droppedTagLayouts().size()),
                         [](const auto& info) { return fixture::layoutName(fixture::droppedTagLayouts()[info.param]); });

}  // namespace
